// What a batch of set-ups needs beyond the checks: the addresses a range
// hands out (setup_address_range) and the one rule for a device showing
// the settings asked for (setup_confirmed).  No scan, nothing sent.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "devlink.h"

namespace {

// Gives the address as a number with the first octet in the top byte, so adding 1 is the next
// address. A text that does not parse fails the test by name but does not stop it.
uint32_t Ip(const char *text)
{
    uint32_t address = 0;
    EXPECT_EQ(0, ipv4_from_text(text, &address)) << text;
    return address;
}

// Turns numbers back into text, so that a failed comparison prints readable addresses.
std::vector<std::string> Texts(const std::vector<uint32_t> &addresses)
{
    std::vector<std::string> texts;
    for (uint32_t a : addresses) {
        char text[16];
        snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF,
                 a & 0xFF);
        texts.push_back(text);
    }
    return texts;
}

// ---- Address ranges -----------------------------------------------------------

struct RangeCase {
    const char *name;
    const char *start;
    const char *mask;
    // Needs no order and may hold addresses outside the subnet.
    std::vector<const char *> used;
    int count;
    // The count handed out, or -1 when the range is refused or ends too early.
    int result;
    std::vector<std::string> addresses; // written, also when the range ends first
    // Empty on success, which means the function has to clear the buffer itself.
    std::string reason;
};

const RangeCase kRangeCases[] = {
    {"in order from the start", "198.18.0.40", "255.255.255.0", {}, 3, 3,
     {"198.18.0.40", "198.18.0.41", "198.18.0.42"}, ""},
    {"past the addresses in use, in any order", "198.18.0.40", "255.255.255.0",
     {"198.18.0.43", "198.18.0.41", "10.0.0.1"}, 3, 3,
     {"198.18.0.40", "198.18.0.42", "198.18.0.44"}, ""},
    {"the start itself in use", "198.18.0.40", "255.255.255.0", {"198.18.0.40"}, 1, 1,
     {"198.18.0.41"}, ""},
    {"the network address skipped", "198.18.0.0", "255.255.255.0", {}, 2, 2,
     {"198.18.0.1", "198.18.0.2"}, ""},
    {"a mask of 0.0.0.0 is /24", "198.18.0.254", "0.0.0.0", {}, 1, 1, {"198.18.0.254"}, ""},
    {"the subnet ends at its broadcast address", "198.18.0.252", "255.255.255.0",
     {"198.18.0.253"}, 5, -1, {"198.18.0.252", "198.18.0.254"},
     "198.18.0.0/24 ends after 2 free addresses from 198.18.0.252: 5 are needed"},
    {"one address short", "198.18.0.254", "255.255.255.0", {}, 2, -1, {"198.18.0.254"},
     "198.18.0.0/24 ends after 1 free address from 198.18.0.254: 2 are needed"},
    {"/30: two hosts", "198.18.0.4", "255.255.255.252", {}, 2, 2, {"198.18.0.5", "198.18.0.6"},
     ""},
    {"/31: both addresses are hosts", "198.18.0.4", "255.255.255.254", {}, 2, 2,
     {"198.18.0.4", "198.18.0.5"}, ""},
    {"/32: one host", "198.18.0.9", "255.255.255.255", {}, 1, 1, {"198.18.0.9"}, ""},
    {"/32 ends after it", "198.18.0.9", "255.255.255.255", {}, 2, -1, {"198.18.0.9"},
     "198.18.0.9/32 ends after 1 free address from 198.18.0.9: 2 are needed"},
    {"a wider subnet goes on past .255", "198.18.0.254", "255.255.0.0", {}, 3, 3,
     {"198.18.0.254", "198.18.0.255", "198.18.1.0"}, ""},
    {"nothing asked", "198.18.0.40", "255.255.255.0", {}, 0, 0, {}, ""},
    {"the end of the address space", "255.255.255.254", "255.255.255.254", {}, 1, -1, {},
     "255.255.255.254 is a reserved address: the device would not be reachable"},
    {"loopback", "127.0.0.1", "255.0.0.0", {}, 1, -1, {},
     "127.0.0.1 is a loopback address: the device would not be reachable"},
    {"not a mask", "198.18.0.40", "255.0.255.0", {}, 1, -1, {},
     "255.0.255.0 is not a network mask: its one-bits must come first"},
};

TEST(SetupAddressRange, TableOfRanges)
{
    for (const RangeCase &c : kRangeCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> used;
        for (const char *u : c.used)
            used.push_back(Ip(u));
        // One entry more than asked for, each holding a marker value that no row expects. The
        // extra entry shows a write past the end, and it also keeps data() valid when the count is
        // 0.
        std::vector<uint32_t> addresses(c.count + 1, 0xA5A5A5A5u);
        char reason[SETUP_RANGE_TEXT_LEN];
        // Filled so that a success which leaves the reason alone does not pass for an empty one.
        memset(reason, 'x', sizeof reason);
        EXPECT_EQ(c.result, setup_address_range(Ip(c.start), Ip(c.mask), used.data(),
                                                (int)used.size(), addresses.data(), c.count,
                                                reason, sizeof reason));
        EXPECT_EQ(c.reason, reason);
        std::vector<uint32_t> written;
        // Entries that still hold the marker were not written. This is how the addresses handed
        // out before a -1 are found, since the result does not count them.
        for (uint32_t a : addresses)
            if (a != 0xA5A5A5A5u)
                written.push_back(a);
        EXPECT_EQ(c.addresses, Texts(written));
        EXPECT_EQ(0xA5A5A5A5u, addresses[c.count]) << "written past the range";
    }
}

// Two hundred and fifty devices from .2 of a /16 whose first addresses
// are all taken: the range jumps over them, without a gap or a repeat.
TEST(SetupAddressRange, ManyAddressesPastManyInUse)
{
    std::vector<uint32_t> used;
    // The list runs downwards, so a search that expects it sorted upwards would miss entries.
    for (uint32_t i = 0; i < 300; i++)
        used.push_back(Ip("198.18.0.0") + 300 - i); // .1.44 down to .0.1
    std::vector<uint32_t> addresses(250);
    char reason[SETUP_RANGE_TEXT_LEN];
    // Stops the test on failure, as the loop below would then only compare addresses that were not
    // handed out.
    ASSERT_EQ(250, setup_address_range(Ip("198.18.0.2"), Ip("255.255.0.0"), used.data(),
                                       (int)used.size(), addresses.data(), 250, reason,
                                       sizeof reason));
    for (int i = 0; i < 250; i++)
        EXPECT_EQ(Ip("198.18.1.45") + (uint32_t)i, addresses[i]) << i;
}

TEST(SetupAddressRange, Arguments)
{
    uint32_t address = 0;
    char reason[8];
    const uint32_t used = Ip("198.18.0.1");
    // Three refusals in turn: no output array for one address, no list although one entry is
    // announced, and a negative count. The mask of 0 is not the cause, since it stands for /24.
    EXPECT_EQ(-1, setup_address_range(Ip("198.18.0.1"), 0, nullptr, 0, nullptr, 1, reason, 8));
    EXPECT_EQ(-1, setup_address_range(Ip("198.18.0.1"), 0, nullptr, 1, &address, 1, reason, 8));
    EXPECT_EQ(-1, setup_address_range(Ip("198.18.0.1"), 0, &used, 1, &address, -1, reason, 8));
    // The reason is cut to its buffer, and none is needed.
    EXPECT_EQ(-1, setup_address_range(Ip("127.0.0.1"), 0, nullptr, 0, &address, 1, reason, 8));
    // Eight bytes leave seven characters and the terminator.
    EXPECT_STREQ("127.0.0", reason);
    // The start is itself in use, so the result is .2. A null reason of size 0 is accepted.
    EXPECT_EQ(1, setup_address_range(Ip("198.18.0.1"), 0, &used, 1, &address, 1, nullptr, 0));
    EXPECT_EQ(Ip("198.18.0.2"), address);
}

// ---- Confirmed ------------------------------------------------------------------

device_info Record(int dhcp, const char *ip, const char *mask, const char *bcast)
{
    // The product stays empty here, as the comparison of settings does not need it.
    device_info d;
    memset(&d, 0, sizeof d);
    snprintf(d.serial, sizeof d.serial, "0012ABCD");
    snprintf(d.mac, sizeof d.mac, "02:00:5e:10:00:0a");
    d.dhcp = dhcp;
    snprintf(d.ip, sizeof d.ip, "%s", ip);
    snprintf(d.netmask, sizeof d.netmask, "%s", mask);
    snprintf(d.broadcast, sizeof d.broadcast, "%s", bcast);
    return d;
}

struct ConfirmCase {
    const char *name;
    device_info request;
    device_info device;
    // 1 when every setting shows, 0 when one differs, -1 when either record cannot be read.
    int confirmed;
};

const ConfirmCase kConfirmCases[] = {
    {"static applied", Record(0, "198.18.0.77", "255.255.255.128", ""),
     Record(0, "198.18.0.77", "255.255.255.128", "198.18.0.127"), 1},
    {"old address", Record(0, "198.18.0.77", "255.255.255.128", ""),
     Record(0, "198.18.0.10", "255.255.255.128", "198.18.0.127"), 0},
    {"old mask", Record(0, "198.18.0.77", "255.255.255.128", ""),
     Record(0, "198.18.0.77", "255.255.255.0", "198.18.0.127"), 0},
    {"other broadcast than the derived one", Record(0, "198.18.0.77", "255.255.255.128", ""),
     Record(0, "198.18.0.77", "255.255.255.128", "198.18.0.255"), 0},
    {"the broadcast asked for", Record(0, "10.1.2.3", "255.255.255.0", "10.1.2.127"),
     Record(0, "10.1.2.3", "255.255.255.0", "10.1.2.127"), 1},
    {"a mask of 0.0.0.0 is sent as /24", Record(0, "10.1.2.3", "0.0.0.0", ""),
     Record(0, "10.1.2.3", "255.255.255.0", "10.1.2.255"), 1},
    {"the broadcast derived from a /8", Record(0, "10.1.2.3", "255.0.0.0", ""),
     Record(0, "10.1.2.3", "255.0.0.0", "10.255.255.255"), 1},
    {"still DHCP", Record(0, "198.18.0.77", "255.255.255.128", ""),
     Record(1, "198.18.0.77", "255.255.255.128", "198.18.0.127"), 0},
    {"DHCP applied, whatever the addresses", Record(1, "198.18.0.10", "255.255.255.0", ""),
     Record(1, "198.18.0.99", "255.255.0.0", "198.18.255.255"), 1},
    {"DHCP not applied", Record(1, "198.18.0.10", "255.255.255.0", ""),
     Record(0, "198.18.0.10", "255.255.255.0", "198.18.0.255"), 0},
    {"a request that cannot be read", Record(0, "198.018.0.77", "255.255.255.0", ""),
     Record(0, "198.18.0.77", "255.255.255.0", "198.18.0.255"), -1},
    {"a record that cannot be read", Record(0, "198.18.0.77", "255.255.255.0", ""),
     Record(0, "198.18.0.77", "255.255.255.0", "garbage"), -1},
};

TEST(SetupConfirmed, TheDeviceMustShowEverySettingSent)
{
    for (const ConfirmCase &c : kConfirmCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.confirmed, setup_confirmed(&c.request, &c.device));
    }
    // A DHCP record would be readable on either side, so the -1 comes from the null alone.
    const device_info any = Record(1, "0.0.0.0", "0.0.0.0", "");
    EXPECT_EQ(-1, setup_confirmed(nullptr, &any));
    EXPECT_EQ(-1, setup_confirmed(&any, nullptr));
}

} // namespace
