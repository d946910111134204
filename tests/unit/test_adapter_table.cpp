// The adapter table's rules that need no adapter: the usable test and the
// wait's time-out conversion.
#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include "adapter.h"

namespace {

struct UsableCase {
    const char *what;
    uint8_t mac[ETH_ALEN];
    uint32_t ip;
    int has_ipv4;
    uint32_t broadcast;
    int usable;
    int named = 0;  // chosen by name in the scan's options
};

static const UsableCase kUsableCases[] = {
    {"complete", {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, 0xC6120001u, 1, 0xC61200FFu, 1},
    {"MAC all zero", {0, 0, 0, 0, 0, 0}, 0xC6120001u, 1, 0xC61200FFu, 0},
    {"only the last MAC byte set", {0, 0, 0, 0, 0, 1}, 0xC6120001u, 1, 0xC61200FFu, 1},
    {"only the first MAC byte set", {1, 0, 0, 0, 0, 0}, 0xC6120001u, 1, 0xC61200FFu, 1},
    {"no IPv4 entry", {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, 0, 0, 0xC61200FFu, 0},
    {"IPv4 entry 0.0.0.0", {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, 0, 1, 0xFFFFFFFFu, 1},
    {"address without the entry flag", {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, 0xC6120001u, 0,
     0xC61200FFu, 1},
    {"broadcast 0", {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, 0xC6120001u, 1, 0, 0},
    // An adapter named for the scan needs no IPv4 address, but still a MAC.
    {"named, no IPv4 entry", {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, 0, 0, 0, 1, 1},
    {"named, MAC all zero", {0, 0, 0, 0, 0, 0}, 0, 0, 0, 0, 1},
    {"named, IPv4 without broadcast", {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, 0xC6120001u, 1, 0, 0,
     1},
    {"named, complete", {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, 0xC6120001u, 1, 0xC61200FFu, 1, 1},
};

TEST(AdapterUsable, FollowsTheMacAddressAndBroadcastRule)
{
    for (const UsableCase &c : kUsableCases) {
        struct net_iface iface;
        memset(&iface, 0, sizeof iface);
        memcpy(iface.mac, c.mac, ETH_ALEN);
        iface.ip = c.ip;
        iface.has_ipv4 = c.has_ipv4;
        iface.broadcast = c.broadcast;
        iface.named = c.named;
        EXPECT_EQ(c.usable, iface_is_usable(&iface)) << c.what;
    }
}

struct TimeoutCase {
    long seconds;
    long microseconds;
    int ms;
};

static const TimeoutCase kTimeoutCases[] = {
    {0, 0, 0},
    {5, 0, 5000},
    {0, 999, 0},          // truncated, not rounded
    {0, 1000, 1},
    {0, 1999, 1},
    {1, 999999, 1999},
    {2, 500000, 2500},
    {-1, 0, 0},           // a negative time-out never waits forever
    {0, -1000, 0},
    {3000000, 0, INT_MAX},  // held to what the wait can take
};

// The capture filter: PPPoE Discovery frames for the adapter's own MAC
// address, or for every station; no Session frames.
TEST(AdapterFilter, DiscoveryFramesForTheAdapterOrForAll)
{
    struct net_iface iface;
    memset(&iface, 0, sizeof iface);
    const uint8_t mac[ETH_ALEN] = {0x02, 0x00, 0x5e, 0x10, 0xab, 0xff};
    memcpy(iface.mac, mac, sizeof mac);
    char filter[CAPTURE_FILTER_LEN];
    capture_filter(&iface, filter, sizeof filter);
    EXPECT_STREQ("ether proto 0x8863 and (ether dst 02:00:5e:10:ab:ff or ether broadcast)", filter);
}

TEST(AdapterTimeout, ConvertsToWholeMilliseconds)
{
    for (const TimeoutCase &c : kTimeoutCases) {
        struct timeval timeout;
        timeout.tv_sec = c.seconds;
        timeout.tv_usec = c.microseconds;
        EXPECT_EQ(c.ms, timeout_to_ms(&timeout)) << c.seconds << " s " << c.microseconds << " us";
    }
}

TEST(AdapterTimeout, NullMeansNoWait)
{
    EXPECT_EQ(0, timeout_to_ms(nullptr));
}

}  // namespace
