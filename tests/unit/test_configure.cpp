// configure_device before anything is sent: how the record's texts are read,
// validated and completed, and which offer is chosen.  Frames on the wire
// are checked against the simulator in the segment tests.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "devlink.h"
#include "message_log.h"
#include "offers.h"

namespace {

using testutil::g_messages;
using testutil::Message;
const auto RecordingSink = testutil::RecordMessage;

// Copies text into a record field, cut to fit and terminated.
template <size_t N> void SetText(char (&field)[N], const char *text)
{
    snprintf(field, N, "%s", text);
}

device_info Record(const char *serial, int dhcp, const char *ip, const char *mask,
                   const char *bcast, const char *mac = "")
{
    device_info d;
    memset(&d, 0, sizeof d);
    SetText(d.serial, serial);
    SetText(d.mac, mac);
    d.dhcp = dhcp;
    SetText(d.ip, ip);
    SetText(d.netmask, mask);
    SetText(d.broadcast, bcast);
    return d;
}

// Offers are added to the library's store for a test and freed after it.
class ConfigureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_messages.clear();
        set_log_callback(RecordingSink);
    }
    void TearDown() override
    {
        free_offers();
        set_log_callback(nullptr);
    }
    device_offer *PushOffer(uint32_t serial, const uint8_t (&mac)[6])
    {
        disc_payload payload;
        memset(&payload, 0, sizeof payload);
        payload.serial = serial;
        memcpy(payload.mac, mac, 6);
        return add_offer(nullptr, &payload);
    }
};

struct RequestCase {
    const char *serial;
    int dhcp;
    const char *ip;
    const char *mask;
    const char *bcast;
    int level;               // of the one message expected
    const char *message;
};

// No offer is known, so every case ends at the latest at the lookup: what
// the request would carry shows in its level-1 line.
const RequestCase kRequestCases[] = {
    {"", 0, "10.0.0.1", "255.0.0.0", "", -1, "Invalid serial number\n"},
    {"xyz", 0, "10.0.0.1", "255.0.0.0", "", -1, "Invalid serial number\n"},
    {"0012ABCD", 1, "", "0.0.0.0", "", -1, "Invalid IP\n"},
    {"0012ABCD", 0, "10.0.0", "255.0.0.0", "", -1, "Invalid IP\n"},
    {"0012ABCD", 0, "10.0.0.256", "255.0.0.0", "", -1, "Invalid IP\n"},
    {"0012ABCD", 0, "-1.0.0.1", "255.0.0.0", "", -1, "Invalid IP\n"},
    {"0012ABCD", 0, "10.0.0.1", "255.0.0", "", -1, "Invalid netmask\n"},
    {"0012ABCD", 0, "10.0.0.1", "255.255.255.300", "", -1, "Invalid netmask\n"},
    {"0012ABCD", 0, "10.0.0.1", "255.0.0.0", "10.255", -1, "Invalid broadcast\n"},
    {"0012ABCD", 0, "10.0.0.1", "255.0.0.0", "10.255.255.256", -1, "Invalid broadcast\n"},
    // The set-up's own reading: a leading zero taken, a prefix read over.
    {"0012ABCD", 0, "010.1.2.3/24", "255.0.0.0", "", 1,
     "Request to set ip to 10.1.2.3 nm 255.0.0.0 bcst 10.255.255.255\n"},
    {"0012ABCD", 0, "10.1.2", "255.0.0.0", "", -1, "Invalid IP\n"},
    {"0012ABCD", 0, "192.168.1.10/24", "255.255.0.0", "", 1,
     "Request to set ip to 192.168.1.10 nm 255.255.0.0 bcst 192.168.255.255\n"},
    {"0012ABCD", 0, "192.168.1.10", "0.0.0.0", "", 1,
     "Request to set ip to 192.168.1.10 nm 255.255.255.0 bcst 192.168.1.255\n"},
    {"0012ABCD", 0, "10.1.2.3", "255.0.0.0", "", 1,
     "Request to set ip to 10.1.2.3 nm 255.0.0.0 bcst 10.255.255.255\n"},
    {"0012ABCD", 0, "10.1.2.3", "255.0.0.0", "0.0.0.0", 1,
     "Request to set ip to 10.1.2.3 nm 255.0.0.0 bcst 10.255.255.255\n"},
    {"0012ABCD", 0, "10.1.2.3", "255.0.0.0", "10.1.2.255", 1,
     "Request to set ip to 10.1.2.3 nm 255.0.0.0 bcst 10.1.2.255\n"},
    {"0012ABCD", 0, "0.0.0.0", "255.0.0.0", "", 1,
     "Request to set ip to 0.0.0.0 nm 255.0.0.0 bcst 0.255.255.255\n"},
    {"0012ABCD", 1, "0.0.0.0", "0.0.0.0", "", 1, "Request to set DHCP\n"},
    {"0012ABCD", 7, "0.0.0.0", "0.0.0.0", "", 1, "Request to set DHCP\n"},
};

// The defaults a program shows or confirms are the ones configure_device
// sends (the level-1 lines above).
TEST(RequestDefaults, EmptyMaskAndBroadcastAreCompletedAsSent)
{
    EXPECT_EQ(0xFFFFFF00u, setup_netmask(0));
    EXPECT_EQ(0xFFFF0000u, setup_netmask(0xFFFF0000u));
    EXPECT_EQ(0x0affffffu, setup_broadcast(0x0a010203u, 0xff000000u, 0));
    EXPECT_EQ(0xc612007fu, setup_broadcast(0xc612004du, 0xffffff80u, 0));
    EXPECT_EQ(0x0a0102ffu, setup_broadcast(0x0a010203u, 0xff000000u, 0x0a0102ffu));
}

TEST_F(ConfigureTest, ReadsValidatesAndCompletesTheRequest)
{
    for (const RequestCase &c : kRequestCases) {
        SCOPED_TRACE(std::string(c.serial) + " " + c.ip + " " + c.mask + " '" + c.bcast + "'");
        g_messages.clear();
        device_info d = Record(c.serial, c.dhcp, c.ip, c.mask, c.bcast);
        EXPECT_EQ(-1, configure_device(&d));
        ASSERT_EQ(1u, g_messages.size());
        EXPECT_EQ(c.level, g_messages[0].level);
        EXPECT_EQ(c.message, g_messages[0].text);
    }
}

TEST_F(ConfigureTest, NullRecordFailsQuietly)
{
    EXPECT_EQ(-1, configure_device(nullptr));
    EXPECT_TRUE(g_messages.empty());
}

const uint8_t kMacA[6] = {0x02, 0x00, 0x5e, 0x00, 0x00, 0x0a};
const uint8_t kMacB[6] = {0x02, 0x00, 0x5e, 0x00, 0x00, 0x0b};

TEST_F(ConfigureTest, LookupTakesTheMacIntoAccount)
{
    device_offer *a = PushOffer(0x0012ABCD, kMacA);
    device_offer *b = PushOffer(0x0012ABCD, kMacB); // newest: head of the list
    PushOffer(0x00000001, kMacA);

    EXPECT_EQ(a, find_offer_by_serial(0x0012ABCD, kMacA));
    EXPECT_EQ(b, find_offer_by_serial(0x0012ABCD, kMacB));
    EXPECT_EQ(b, find_offer_by_serial(0x0012ABCD, nullptr));
    const uint8_t other[6] = {0x02, 0, 0, 0, 0, 0x0c};
    EXPECT_EQ(nullptr, find_offer_by_serial(0x0012ABCD, other));
    EXPECT_EQ(nullptr, find_offer_by_serial(0x0012ABCE, nullptr));
}

// A record naming a serial the scan saw, but with a MAC it did not, reaches
// no device: nothing is sent (the offer has no adapter that could send).
TEST_F(ConfigureTest, KnownSerialWithUnknownMacSendsNothing)
{
    PushOffer(0x0012ABCD, kMacA);
    device_info d = Record("0012abcd", 0, "10.0.0.2", "255.0.0.0", "", "02:00:5e:00:00:0b");
    EXPECT_EQ(-1, configure_device(&d));
    ASSERT_EQ(1u, g_messages.size());
    EXPECT_EQ(1, g_messages[0].level); // the request line, nothing after it
}

} // namespace
