// The checks before a set-up (check_setup), on offers and an adapter made
// by hand: the table of rules, their words, and the adapter each device
// answered on.  Nothing is sent.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "adapter.h"
#include "devlink.h"
#include "message_log.h"
#include "offers.h"

namespace {

using testutil::g_messages;

template <size_t N> void SetText(char (&field)[N], const char *text)
{
    snprintf(field, N, "%s", text);
}

// ---- The rules ----------------------------------------------------------------

const uint8_t kMacTarget[6] = {0x02, 0x00, 0x5e, 0x10, 0x00, 0x0a};
const uint8_t kMacOther[6] = {0x02, 0x00, 0x5e, 0x10, 0x00, 0x0b};
const uint8_t kMacFar[6] = {0x02, 0x00, 0x5e, 0x10, 0x00, 0x0c};
const uint8_t kMacTwin[6] = {0x02, 0x00, 0x5e, 0x10, 0x00, 0x0d};

// Offers pushed on the library's list, all heard on one adapter,
// zmeth0 198.18.0.1/24, and freed after each test.
class SetupCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_messages.clear();
        set_log_callback(testutil::RecordMessage);
        memset(&iface_, 0, sizeof iface_);
        SetText(iface_.name, "zmeth0");
        const uint8_t mac[6] = {0x02, 0, 0, 0, 0x01, 0x00};
        memcpy(iface_.mac, mac, 6);
        iface_.ip = 0xC6120001u;
        iface_.netmask = 0xFFFFFF00u;
        iface_.broadcast = 0xC61200FFu;
        iface_.has_ipv4 = 1;
        // Oldest first: the list is newest first.
        Push(0x0012ABCE, kMacOther, "FAR CHANT4", 0xC612000Bu);  // 198.18.0.11
        Push(0x00000001, kMacFar, "TEMPO", 0xC6130005u);         // 198.19.0.5
        Push(0x0012ABCD, kMacTwin, "ONSET", 0xC6120063u);        // same serial, 198.18.0.99
        Push(0x0012ABCD, kMacTarget, "ONSET", 0xC612000Au);      // 198.18.0.10
    }
    void TearDown() override
    {
        free_offers();
        set_log_callback(nullptr);
    }
    device_offer *Push(uint32_t serial, const uint8_t (&mac)[6], const char *product, uint32_t ip)
    {
        disc_payload payload;
        memset(&payload, 0, sizeof payload);
        payload.serial = serial;
        memcpy(payload.mac, mac, 6);
        memcpy(payload.product, product, strnlen(product, sizeof payload.product));
        payload.ip = ip;
        payload.netmask = 0xFFFFFF00u;
        payload.broadcast = ip | 0xFFu;
        return add_offer(&iface_, &payload);
    }
    // The target device's record with new static settings.
    static device_info Request(const char *ip, const char *mask, const char *bcast = "")
    {
        device_info d;
        memset(&d, 0, sizeof d);
        SetText(d.product, "ONSET");
        SetText(d.serial, "0012ABCD");
        SetText(d.mac, "02:00:5e:10:00:0a");
        SetText(d.ip, ip);
        SetText(d.netmask, mask);
        SetText(d.broadcast, bcast);
        return d;
    }

    net_iface iface_;
};

const char kOther[] = "is already used by FAR CHANT4, serial 0012ABCE, MAC 02:00:5e:10:00:0b";
const char kUnreachable[] = ": the device would not be reachable";
const char kOutside[] = ", the subnet of zmeth0 on which the device answered: the device will not "
                        "be reachable by IP from this workstation";
// The workstation (198.18.0.1) outside the device's new subnet.
const char kLeftOut[] = "198.18.0.1, the address of this workstation on zmeth0, is outside ";
const char kNewSubnet[] = ", the device's new subnet: the device will not reach this workstation by IP";

struct RuleCase {
    const char *ip;
    const char *mask;
    int verdict;
    std::string message;
};

const RuleCase kRuleCases[] = {
    // A plain free address of the adapter's subnet.
    {"198.18.0.20", "255.255.255.0", SETUP_OK, ""},
    {"198.18.0.10", "255.255.255.0", SETUP_OK, ""},  // the device's own address
    {"198.18.0.20", "0.0.0.0", SETUP_OK, ""},        // read as /24, as configure_device does
    // /24: network and broadcast address of the mask.
    {"198.18.0.0", "255.255.255.0", SETUP_REFUSED,
     std::string("198.18.0.0 is the network address of 198.18.0.0/24") + kUnreachable},
    {"198.18.0.255", "255.255.255.0", SETUP_REFUSED,
     std::string("198.18.0.255 is the broadcast address of 198.18.0.0/24") + kUnreachable},
    {"198.18.0.255", "0.0.0.0", SETUP_REFUSED,
     std::string("198.18.0.255 is the broadcast address of 198.18.0.0/24") + kUnreachable},
    // Wider masks: inside the adapter's /24, but the mask's own ends.
    {"198.18.0.0", "255.255.0.0", SETUP_REFUSED,
     std::string("198.18.0.0 is the network address of 198.18.0.0/16") + kUnreachable},
    {"198.18.0.255", "255.255.0.0", SETUP_OK, ""},  // a host of the /16
    // /30: two host addresses between network and broadcast, neither of
    // them with the workstation in its subnet.
    {"198.18.0.4", "255.255.255.252", SETUP_REFUSED,
     std::string("198.18.0.4 is the network address of 198.18.0.4/30") + kUnreachable},
    {"198.18.0.5", "255.255.255.252", SETUP_WARNING,
     std::string(kLeftOut) + "198.18.0.4/30" + kNewSubnet},
    {"198.18.0.6", "255.255.255.252", SETUP_WARNING,
     std::string(kLeftOut) + "198.18.0.4/30" + kNewSubnet},
    {"198.18.0.7", "255.255.255.252", SETUP_REFUSED,
     std::string("198.18.0.7 is the broadcast address of 198.18.0.4/30") + kUnreachable},
    {"198.18.0.2", "255.255.255.252", SETUP_OK, ""}, // .1 and .2 in one /30
    // /31 and /32: every address is a host's, but the workstation is
    // left out of the device's subnet.
    {"198.18.0.4", "255.255.255.254", SETUP_WARNING,
     std::string(kLeftOut) + "198.18.0.4/31" + kNewSubnet},
    {"198.18.0.5", "255.255.255.254", SETUP_WARNING,
     std::string(kLeftOut) + "198.18.0.4/31" + kNewSubnet},
    {"198.18.0.30", "255.255.255.255", SETUP_WARNING,
     std::string(kLeftOut) + "198.18.0.30/32" + kNewSubnet},
    // A mask narrower than the workstation's /24 that leaves it out, or
    // that keeps it in.
    {"198.18.0.20", "255.255.255.240", SETUP_WARNING,
     std::string(kLeftOut) + "198.18.0.16/28" + kNewSubnet},
    {"198.18.0.2", "255.255.255.254", SETUP_WARNING,
     std::string(kLeftOut) + "198.18.0.2/31" + kNewSubnet},
    {"198.18.0.0", "255.255.255.254", SETUP_OK, ""}, // with .1 in one /31
    {"198.18.0.14", "255.255.255.240", SETUP_OK, ""},
    {"198.18.0.100", "255.255.255.128", SETUP_OK, ""},
    {"198.18.0.200", "255.255.255.128", SETUP_WARNING,
     std::string(kLeftOut) + "198.18.0.128/25" + kNewSubnet},
    // Addresses no device can use, whatever the mask.
    {"0.0.0.0", "255.255.255.0", SETUP_REFUSED, "0.0.0.0 is not a device address"},
    {"0.1.2.3", "255.0.0.0", SETUP_REFUSED,
     std::string("0.1.2.3 is an address of 0.0.0.0/8") + kUnreachable},
    {"127.0.0.5", "255.0.0.0", SETUP_REFUSED,
     std::string("127.0.0.5 is a loopback address") + kUnreachable},
    {"224.0.0.5", "255.255.255.255", SETUP_REFUSED,
     std::string("224.0.0.5 is a multicast address") + kUnreachable},
    {"240.0.0.1", "255.255.255.255", SETUP_REFUSED,
     std::string("240.0.0.1 is a reserved address") + kUnreachable},
    {"255.255.255.255", "255.255.255.255", SETUP_REFUSED,
     std::string("255.255.255.255 is a reserved address") + kUnreachable},
    // Texts that cannot be read.
    {"198.018.0.1", "255.255.255.0", SETUP_REFUSED,
     "'198.018.0.1' is not an IPv4 address: four numbers from 0 to 255 without leading zeros, "
     "joined by dots"},
    {"198.18.0.1/24", "255.255.255.0", SETUP_REFUSED,
     "'198.18.0.1/24' is not an IPv4 address: four numbers from 0 to 255 without leading zeros, "
     "joined by dots"},
    {"198.18.0.20", "255.255.255.00", SETUP_REFUSED,
     "'255.255.255.00' is not a network mask: four numbers from 0 to 255 without leading zeros, "
     "joined by dots"},
    {"198.18.0.20", "255.0.255.0", SETUP_REFUSED,
     "255.0.255.0 is not a network mask: its one-bits must come first"},
    // Another device of the scan, or the workstation itself.
    {"198.18.0.11", "255.255.255.0", SETUP_CONFLICT, std::string("198.18.0.11 ") + kOther},
    {"198.18.0.99", "255.255.255.0", SETUP_CONFLICT,
     "198.18.0.99 is already used by ONSET, serial 0012ABCD, MAC 02:00:5e:10:00:0d"},
    {"198.18.0.1", "255.255.255.0", SETUP_CONFLICT,
     "198.18.0.1 is the address of this workstation on zmeth0"},
    // Outside the adapter's subnet: a warning, also with a matching mask.
    {"198.18.5.7", "255.255.255.0", SETUP_WARNING,
     std::string("198.18.5.7 is outside 198.18.0.0/24") + kOutside},
    {"198.18.1.7", "255.255.0.0", SETUP_WARNING,
     std::string("198.18.1.7 is outside 198.18.0.0/24") + kOutside},
    // A conflict and a warning: both said, the conflict first and in charge.
    {"198.19.0.5", "255.255.0.0", SETUP_CONFLICT,
     "198.19.0.5 is already used by TEMPO, serial 00000001, MAC 02:00:5e:10:00:0c\n"
     "198.19.0.5 is outside 198.18.0.0/24" + std::string(kOutside)},
};

TEST_F(SetupCheck, TableOfRules)
{
    for (const RuleCase &c : kRuleCases) {
        SCOPED_TRACE(std::string(c.ip) + " / " + c.mask);
        device_info request = Request(c.ip, c.mask);
        setup_check check;
        memset(&check, 0x5A, sizeof check);
        EXPECT_EQ(c.verdict, check_setup(&request, &check));
        EXPECT_EQ(c.verdict, check.verdict);
        EXPECT_EQ(c.message, check.message);
        // The adapter the device answered on, whatever the verdict.
        EXPECT_STREQ("zmeth0", check.adapter.name);
        EXPECT_STREQ("198.18.0.1", check.adapter.ip);
        EXPECT_EQ(24, check.adapter.prefix_len);
    }
    EXPECT_TRUE(g_messages.empty()) << "checking logs nothing: " << g_messages[0].text;
}

// check_setup_texts gives check_setup's refusals of texts, in its words,
// and nothing else: run with no device known at all, since it needs none.
TEST_F(SetupCheck, TextsAloneGiveTheSameRefusalsWithoutAScan)
{
    free_offers(); // no device known: check_setup itself would refuse each
    for (const RuleCase &c : kRuleCases) {
        SCOPED_TRACE(std::string(c.ip) + " / " + c.mask);
        const bool textRefusal = c.message.rfind("'", 0) == 0 ||
                                 c.message.find("is not a network mask") != std::string::npos;
        device_info request = Request(c.ip, c.mask);
        setup_check check;
        memset(&check, 0x5A, sizeof check);
        EXPECT_EQ(textRefusal ? SETUP_REFUSED : SETUP_OK, check_setup_texts(&request, &check));
        EXPECT_EQ(textRefusal ? c.message : std::string(), check.message);
        EXPECT_STREQ("", check.adapter.name);
        EXPECT_STREQ("", check.other.serial);
    }
    // An unreadable broadcast, and DHCP, which check_setup does not read.
    device_info request = Request("198.18.0.20", "255.255.255.0", "198.18.0.0255");
    setup_check check;
    EXPECT_EQ(SETUP_REFUSED, check_setup_texts(&request, &check));
    EXPECT_STREQ("'198.18.0.0255' is not an IPv4 address: four numbers from 0 to 255 without "
                 "leading zeros, joined by dots",
                 check.message);
    request = Request("198.18.0.011", "garbage");
    request.dhcp = 1;
    EXPECT_EQ(SETUP_OK, check_setup_texts(&request, &check));
    EXPECT_STREQ("", check.message);
    EXPECT_EQ(-1, check_setup_texts(nullptr, &check));
    EXPECT_EQ(-1, check_setup_texts(&request, nullptr));
    EXPECT_TRUE(g_messages.empty()) << g_messages[0].text;
}

// A broadcast address given with the request is checked against its
// address and mask: a warning when it is not theirs.
TEST_F(SetupCheck, BroadcastMustBeTheOneOfTheSubnet)
{
    const std::string kNotReached = ": the device's broadcasts would not reach its subnet";
    struct Case {
        const char *ip;
        const char *mask;
        const char *broadcast;
        int verdict;
        std::string message;
    };
    const Case kCases[] = {
        {"198.18.0.20", "255.255.255.0", "198.18.0.255", SETUP_OK, ""},
        {"198.18.0.20", "255.255.255.0", "0.0.0.0", SETUP_OK, ""}, // derived, as if empty
        {"198.18.0.20", "0.0.0.0", "198.18.0.255", SETUP_OK, ""}, // the mask read as /24
        {"198.18.0.20", "255.255.255.0", "198.18.1.255", SETUP_WARNING,
         "198.18.1.255 is not the broadcast address of 198.18.0.0/24, which is 198.18.0.255" +
             kNotReached},
        {"198.18.0.20", "255.255.0.0", "198.18.0.255", SETUP_WARNING,
         "198.18.0.255 is not the broadcast address of 198.18.0.0/16, which is 198.18.255.255" +
             kNotReached},
        {"198.18.0.20", "255.255.255.0", "255.255.255.255", SETUP_WARNING,
         "255.255.255.255 is not the broadcast address of 198.18.0.0/24, which is 198.18.0.255" +
             kNotReached},
        // With other findings: the conflict first, then the broadcast, then
        // the subnets.
        {"198.18.0.11", "255.255.255.0", "198.18.0.127", SETUP_CONFLICT,
         std::string("198.18.0.11 ") + kOther +
             "\n198.18.0.127 is not the broadcast address of 198.18.0.0/24, which is "
             "198.18.0.255" + kNotReached},
        {"198.18.0.20", "255.255.255.240", "198.18.0.255", SETUP_WARNING,
         "198.18.0.255 is not the broadcast address of 198.18.0.16/28, which is 198.18.0.31" +
             kNotReached + "\n" + kLeftOut + "198.18.0.16/28" + kNewSubnet},
        {"198.18.0.20", "255.255.255.240", "198.18.0.31", SETUP_WARNING,
         std::string(kLeftOut) + "198.18.0.16/28" + kNewSubnet},
        // An unreadable one is refused as before.
        {"198.18.0.20", "255.255.255.0", "198.18.0.0255", SETUP_REFUSED,
         "'198.18.0.0255' is not an IPv4 address: four numbers from 0 to 255 without leading "
         "zeros, joined by dots"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(std::string(c.ip) + " / " + c.mask + " / " + c.broadcast);
        device_info request = Request(c.ip, c.mask, c.broadcast);
        setup_check check;
        EXPECT_EQ(c.verdict, check_setup(&request, &check));
        EXPECT_EQ(c.message, check.message);
    }
}

// With an adapter without IPv4 the broadcast is still checked, and the
// adapter's note stays the last line.
TEST_F(SetupCheck, BroadcastWarningComesBeforeTheAdaptersNote)
{
    iface_.ip = 0;
    iface_.netmask = 0;
    iface_.broadcast = 0;
    iface_.has_ipv4 = 0;
    iface_.named = 1;
    device_info request = Request("10.20.30.40", "255.255.255.0", "10.20.30.127");
    setup_check check;
    EXPECT_EQ(SETUP_WARNING, check_setup(&request, &check));
    EXPECT_EQ("10.20.30.127 is not the broadcast address of 10.20.30.0/24, which is 10.20.30.255: "
              "the device's broadcasts would not reach its subnet\n"
              "zmeth0, on which the device answered, has no IPv4 address: whether the device will "
              "be reachable by IP from this workstation is not checked",
              std::string(check.message));
}

TEST_F(SetupCheck, ConflictNamesTheOtherDeviceInTheRecord)
{
    device_info request = Request("198.18.0.11", "255.255.255.0");
    setup_check check;
    ASSERT_EQ(SETUP_CONFLICT, check_setup(&request, &check));
    EXPECT_STREQ("FAR CHANT4", check.other.product);
    EXPECT_STREQ("0012ABCE", check.other.serial);
    EXPECT_STREQ("02:00:5e:10:00:0b", check.other.mac);
    EXPECT_STREQ("198.18.0.11", check.other.ip);

    // A conflict with the workstation alone names no device.
    request = Request("198.18.0.1", "255.255.255.0");
    ASSERT_EQ(SETUP_CONFLICT, check_setup(&request, &check));
    EXPECT_STREQ("", check.other.serial);
    EXPECT_STREQ("", check.other.mac);
}

TEST_F(SetupCheck, TheTwinWithTheSameSerialIsAnotherDevice)
{
    // Asking for the twin's record: the target's own address is now "other".
    device_info request = Request("198.18.0.10", "255.255.255.0");
    SetText(request.mac, "02:00:5E:10:00:0D");  // either case, as configure_device reads it
    setup_check check;
    EXPECT_EQ(SETUP_CONFLICT, check_setup(&request, &check));
    EXPECT_EQ("198.18.0.10 is already used by ONSET, serial 0012ABCD, MAC 02:00:5e:10:00:0a",
              std::string(check.message));
}

TEST_F(SetupCheck, DhcpIsNotCheckedForAddresses)
{
    device_info request = Request("198.18.0.11", "garbage");
    request.dhcp = 1;
    setup_check check;
    EXPECT_EQ(SETUP_OK, check_setup(&request, &check));
    EXPECT_STREQ("", check.message);
    EXPECT_STREQ("zmeth0", check.adapter.name);
}

TEST_F(SetupCheck, UnknownDeviceIsRefused)
{
    device_info request = Request("198.18.0.20", "255.255.255.0");
    SetText(request.mac, "02:00:5e:10:00:0f");
    setup_check check;
    EXPECT_EQ(SETUP_REFUSED, check_setup(&request, &check));
    EXPECT_STREQ("device 0012ABCD (02:00:5e:10:00:0f) did not answer the last scan", check.message);
    EXPECT_STREQ("", check.adapter.name);

    request = Request("198.18.0.20", "255.255.255.0");
    SetText(request.mac, "");  // the MAC is needed: a serial may name several devices
    EXPECT_EQ(SETUP_REFUSED, check_setup(&request, &check));
    request = Request("198.18.0.20", "255.255.255.0");
    request.dhcp = 1;
    SetText(request.serial, "0012ABCF");
    EXPECT_EQ(SETUP_REFUSED, check_setup(&request, &check));
}

TEST_F(SetupCheck, AdapterWithoutIpv4GivesANoteAndNoWarning)
{
    iface_.ip = 0;
    iface_.netmask = 0;
    iface_.broadcast = 0;
    iface_.has_ipv4 = 0;
    iface_.named = 1;
    setup_check check;
    device_info request = Request("10.20.30.40", "255.255.255.0");
    EXPECT_EQ(SETUP_OK, check_setup(&request, &check));
    EXPECT_STREQ("zmeth0, on which the device answered, has no IPv4 address: whether the device "
                 "will be reachable by IP from this workstation is not checked",
                 check.message);
    EXPECT_EQ(0, check.adapter.has_ipv4);
    EXPECT_STREQ("", check.adapter.ip);
    char text[64];
    ASSERT_EQ(0, adapter_text(&check.adapter, text, sizeof text));
    EXPECT_STREQ("zmeth0, no IPv4 address", text);

    // Refusals and conflicts stand as before.
    request = Request("10.20.30.255", "255.255.255.0");
    EXPECT_EQ(SETUP_REFUSED, check_setup(&request, &check));
    request = Request("198.18.0.11", "255.255.255.0");
    EXPECT_EQ(SETUP_CONFLICT, check_setup(&request, &check));
    EXPECT_EQ(std::string("198.18.0.11 ") + kOther + "\nzmeth0, on which the device answered, has "
              "no IPv4 address: whether the device will be reachable by IP from this workstation "
              "is not checked",
              check.message);
}

TEST_F(SetupCheck, WireBytesInProductNamesArePrintable)
{
    Push(0x00000002, kMacTwin, "\x1b[2J\x9b", 0xC6120042u);  // 198.18.0.66
    device_info request = Request("198.18.0.66", "255.255.255.0");
    setup_check check;
    ASSERT_EQ(SETUP_CONFLICT, check_setup(&request, &check));
    EXPECT_STREQ("198.18.0.66 is already used by ?[2J?, serial 00000002, MAC 02:00:5e:10:00:0d",
                 check.message);
}

TEST_F(SetupCheck, ManyDevicesOnTheAddressAreCounted)
{
    for (uint32_t i = 0; i < 500; i++) {
        const uint8_t mac[6] = {0x02, 0x01, 0, 0, (uint8_t)(i >> 8), (uint8_t)i};
        Push(0x10000000u + i, mac, "KX2", 0xC6120050u);  // 198.18.0.80
    }
    device_info request = Request("198.18.0.80", "255.255.255.0");
    setup_check check;
    ASSERT_EQ(SETUP_CONFLICT, check_setup(&request, &check));
    EXPECT_EQ("198.18.0.80 is already used by KX2, serial 100001F3, MAC 02:01:00:00:01:f3\n"
              "198.18.0.80 is already used by KX2, serial 100001F2, MAC 02:01:00:00:01:f2\n"
              "198.18.0.80 is already used by KX2, serial 100001F1, MAC 02:01:00:00:01:f1\n"
              "198.18.0.80 is also used by 497 more devices",
              std::string(check.message));
    EXPECT_STREQ("100001F3", check.other.serial);
}

TEST_F(SetupCheck, NullArguments)
{
    setup_check check;
    device_info request = Request("198.18.0.20", "255.255.255.0");
    EXPECT_EQ(-1, check_setup(nullptr, &check));
    EXPECT_EQ(-1, check_setup(&request, nullptr));
}

// configure_device refuses on its own what no device can use, whoever
// calls it without checking first; conflicts and warnings are not its
// business.
TEST_F(SetupCheck, ConfigureDeviceNeverSendsARefusedAddress)
{
    struct Case {
        const char *ip;
        const char *mask;
        const char *refusal;  // null: passes to the lookup
    };
    static const Case kCases[] = {
        {"198.18.0.255", "255.255.255.0",
         "198.18.0.255 is the broadcast address of 198.18.0.0/24: the device would not be "
         "reachable\n"},
        {"198.18.0.4", "255.255.255.252",
         "198.18.0.4 is the network address of 198.18.0.4/30: the device would not be "
         "reachable\n"},
        {"127.0.0.1", "255.0.0.0",
         "127.0.0.1 is a loopback address: the device would not be reachable\n"},
        {"198.18.0.4", "255.255.255.254", nullptr},
    };
    // A device the scan did not see: a request that passes the refusals
    // ends at the lookup, and nothing is sent either way.
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.ip);
        g_messages.clear();
        device_info request = Request(c.ip, c.mask);
        SetText(request.serial, "0012ABCF");
        EXPECT_EQ(-1, configure_device(&request));
        ASSERT_EQ(c.refusal ? 2u : 1u, g_messages.size());
        EXPECT_EQ(1, g_messages[0].level);  // the request line
        if (c.refusal) {
            EXPECT_EQ(-1, g_messages[1].level);
            EXPECT_EQ(c.refusal, g_messages[1].text);
        }
    }
}

// ---- The adapter each device answered on ---------------------------------

TEST_F(SetupCheck, DeviceAdapterNamesTheAdapterOfTheOffer)
{
    net_iface second;
    memset(&second, 0, sizeof second);
    SetText(second.name, "zmeth1");
    second.mac[5] = 1;
    second.ip = 0xC6130001u;         // 198.19.0.1
    second.netmask = 0xFFFF8000u;    // /17
    second.has_ipv4 = 1;
    for (device_offer *o = offer_list; o != nullptr; o = o->next)
        if (o->payload.serial == 0x00000001)
            o->iface = &second;

    device_info far;
    memset(&far, 0, sizeof far);
    SetText(far.serial, "00000001");
    SetText(far.mac, "02:00:5e:10:00:0c");
    adapter_info adapter;
    ASSERT_EQ(0, device_adapter(&far, &adapter));
    EXPECT_STREQ("zmeth1", adapter.name);
    EXPECT_STREQ("00:00:00:00:00:01", adapter.mac);
    EXPECT_EQ(1, adapter.has_ipv4);
    EXPECT_STREQ("198.19.0.1", adapter.ip);
    EXPECT_STREQ("255.255.128.0", adapter.netmask);
    EXPECT_EQ(17, adapter.prefix_len);
    EXPECT_EQ(ADAPTER_USED, adapter.use);
    char text[64];
    ASSERT_EQ(0, adapter_text(&adapter, text, sizeof text));
    EXPECT_STREQ("zmeth1, 198.19.0.1/17", text);

    device_info target = Request("0.0.0.0", "0.0.0.0");
    ASSERT_EQ(0, device_adapter(&target, &adapter));
    EXPECT_STREQ("zmeth0", adapter.name);

    SetText(far.mac, "02:00:5e:10:00:0e");  // no such device
    memset(&adapter, 0x5A, sizeof adapter);
    EXPECT_EQ(-1, device_adapter(&far, &adapter));
    EXPECT_STREQ("", adapter.name);
    EXPECT_EQ(-1, device_adapter(nullptr, &adapter));
    EXPECT_EQ(-1, device_adapter(&far, nullptr));
}

// A device that answered on another adapter of the workstation still holds
// its address: the conflict is found whichever adapter each device
// answered on.
TEST_F(SetupCheck, ConflictWithADeviceOnAnotherAdapter)
{
    net_iface second;
    memset(&second, 0, sizeof second);
    SetText(second.name, "zmeth1");
    second.ip = 0xC6120101u; // 198.18.1.1/16: the target's address lies in both
    second.netmask = 0xFFFF0000u;
    second.has_ipv4 = 1;
    for (device_offer *o = offer_list; o != nullptr; o = o->next)
        if (o->payload.serial == 0x0012ABCE)
            o->iface = &second; // the FAR CHANT4 at 198.18.0.11

    device_info request = Request("198.18.0.11", "255.255.255.0");
    setup_check check;
    ASSERT_EQ(SETUP_CONFLICT, check_setup(&request, &check));
    EXPECT_EQ(std::string("198.18.0.11 ") + kOther, check.message);
    EXPECT_STREQ("0012ABCE", check.other.serial);
    EXPECT_STREQ("zmeth0", check.adapter.name) << "the adapter the target answered on";
}

// ---- Batches ----------------------------------------------------------------

// One request of a batch: which device (by its MAC's last byte among the
// fixture's), and the static address, or DHCP.
struct BatchRow {
    uint8_t mac;    // 0x0a target, 0x0b FAR CHANT4, 0x0c TEMPO, 0x0d the twin, 0x0f unknown
    const char *ip; // null: DHCP
    int verdict;
    std::string message;
};

struct BatchCase {
    const char *name;
    std::vector<BatchRow> rows;
    int verdict; // the batch's
};

const char kTargetName[] = "ONSET, serial 0012ABCD, MAC 02:00:5e:10:00:0a";
const char kFarName[] = "FAR CHANT4, serial 0012ABCE, MAC 02:00:5e:10:00:0b";

const BatchCase kBatchCases[] = {
    {"one address for two devices of the batch",
     {{0x0a, "198.18.0.40", SETUP_CONFLICT,
       std::string("198.18.0.40 is also given to ") + kFarName + " in this batch"},
      {0x0b, "198.18.0.40", SETUP_CONFLICT,
       std::string("198.18.0.40 is also given to ") + kTargetName + " in this batch"},
      {0x0c, "198.18.0.41", SETUP_OK, ""}},
     SETUP_CONFLICT},
    {"two devices swap their addresses: each leaves its own",
     {{0x0a, "198.18.0.11", SETUP_OK, ""}, {0x0b, "198.18.0.10", SETUP_OK, ""}},
     SETUP_OK},
    {"a device outside the batch keeps its address",
     {{0x0a, "198.18.0.99", SETUP_CONFLICT,
       "198.18.0.99 is already used by ONSET, serial 0012ABCD, MAC 02:00:5e:10:00:0d"},
      {0x0b, "198.18.0.41", SETUP_OK, ""}},
     SETUP_CONFLICT},
    {"a device switched to DHCP leaves its address too",
     {{0x0b, nullptr, SETUP_OK, ""}, {0x0a, "198.18.0.11", SETUP_OK, ""}},
     SETUP_OK},
    {"a device named twice is refused in both requests",
     {{0x0a, "198.18.0.40", SETUP_REFUSED,
       "device 0012ABCD (02:00:5e:10:00:0a) is named twice in this batch"},
      {0x0b, "198.18.0.41", SETUP_OK, ""},
      {0x0a, nullptr, SETUP_REFUSED,
       "device 0012ABCD (02:00:5e:10:00:0a) is named twice in this batch"}},
     SETUP_REFUSED},
    {"an unknown device is refused and takes no address from the others",
     {{0x0f, "198.18.0.40", SETUP_REFUSED,
       "device 0012ABCD (02:00:5e:10:00:0f) did not answer the last scan"},
      {0x0a, "198.18.0.40", SETUP_OK, ""}},
     SETUP_REFUSED},
    {"a refused address is no address for the others to avoid",
     {{0x0a, "198.18.0.255", SETUP_REFUSED,
       "198.18.0.255 is the broadcast address of 198.18.0.0/24: the device would not be "
       "reachable"},
      {0x0b, "198.18.0.40", SETUP_OK, ""}},
     SETUP_REFUSED},
    {"the workstation and the subnet are checked for every request",
     {{0x0a, "198.18.0.1", SETUP_CONFLICT,
       "198.18.0.1 is the address of this workstation on zmeth0"},
      {0x0b, "198.18.5.1", SETUP_WARNING,
       std::string("198.18.5.1 is outside 198.18.0.0/24") + kOutside}},
     SETUP_CONFLICT},
    {"an empty batch", {}, SETUP_OK},
};

TEST_F(SetupCheck, BatchesAreCheckedTogether)
{
    for (const BatchCase &c : kBatchCases) {
        SCOPED_TRACE(c.name);
        std::vector<device_info> requests;
        for (const BatchRow &row : c.rows) {
            device_info request = Request(row.ip != nullptr ? row.ip : "198.18.0.10", "255.255.255.0");
            request.dhcp = row.ip == nullptr;
            SetText(request.serial, row.mac == 0x0b ? "0012ABCE" : row.mac == 0x0c ? "00000001"
                                                                                 : "0012ABCD");
            snprintf(request.mac, sizeof request.mac, "02:00:5e:10:00:%02x", row.mac);
            requests.push_back(request);
        }
        std::vector<setup_check> checks(c.rows.size() + 1);
        memset(checks.data(), 0x5A, checks.size() * sizeof checks[0]);
        EXPECT_EQ(c.verdict, check_setup_batch(requests.data(), (int)requests.size(),
                                               checks.data()));
        for (size_t i = 0; i < c.rows.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.rows[i].verdict, checks[i].verdict);
            EXPECT_EQ(c.rows[i].message, checks[i].message);
            EXPECT_STREQ(c.rows[i].mac == 0x0f ? "" : "zmeth0", checks[i].adapter.name);
        }
        EXPECT_EQ(0x5A5A5A5A, checks.back().verdict) << "written past the batch";
    }
    EXPECT_TRUE(g_messages.empty()) << "checking logs nothing: " << g_messages[0].text;
}

TEST_F(SetupCheck, ABatchConflictNamesTheOtherDevice)
{
    device_info requests[2] = {Request("198.18.0.40", "255.255.255.0"),
                               Request("198.18.0.40", "255.255.255.0")};
    SetText(requests[1].serial, "0012ABCE");
    SetText(requests[1].mac, "02:00:5e:10:00:0b");
    setup_check checks[2];
    ASSERT_EQ(SETUP_CONFLICT, check_setup_batch(requests, 2, checks));
    EXPECT_STREQ("0012ABCE", checks[0].other.serial);
    EXPECT_STREQ("02:00:5e:10:00:0b", checks[0].other.mac);
    EXPECT_STREQ("0012ABCD", checks[1].other.serial);
    EXPECT_STREQ("02:00:5e:10:00:0a", checks[1].other.mac);
}

// Many devices of the batch at one address: three named, the rest counted,
// as for devices outside it.
TEST_F(SetupCheck, ManyDevicesOfTheBatchOnTheAddressAreCounted)
{
    std::vector<device_info> requests;
    for (uint32_t i = 0; i < 6; i++) {
        const uint8_t mac[6] = {0x02, 0x01, 0, 0, 0, (uint8_t)i};
        Push(0x20000000u + i, mac, "KX2", 0xC6120060u + i);
        device_info request = Request("198.18.0.50", "255.255.255.0");
        snprintf(request.serial, sizeof request.serial, "%08X", 0x20000000u + i);
        snprintf(request.mac, sizeof request.mac, "02:01:00:00:00:%02x", i);
        requests.push_back(request);
    }
    std::vector<setup_check> checks(requests.size());
    ASSERT_EQ(SETUP_CONFLICT, check_setup_batch(requests.data(), 6, checks.data()));
    EXPECT_EQ("198.18.0.50 is also given to KX2, serial 20000001, MAC 02:01:00:00:00:01 in this "
              "batch\n"
              "198.18.0.50 is also given to KX2, serial 20000002, MAC 02:01:00:00:00:02 in this "
              "batch\n"
              "198.18.0.50 is also given to KX2, serial 20000003, MAC 02:01:00:00:00:03 in this "
              "batch\n"
              "198.18.0.50 is also given to 2 more devices in this batch",
              std::string(checks[0].message));
}

TEST_F(SetupCheck, BatchArguments)
{
    device_info request = Request("198.18.0.20", "255.255.255.0");
    setup_check check;
    EXPECT_EQ(-1, check_setup_batch(&request, -1, &check));
    EXPECT_EQ(-1, check_setup_batch(nullptr, 1, &check));
    EXPECT_EQ(-1, check_setup_batch(&request, 1, nullptr));
    EXPECT_EQ(SETUP_OK, check_setup_batch(nullptr, 0, nullptr));
    int sent = 7;
    EXPECT_EQ(-1, configure_device_batch(&request, 1, 0, &check, nullptr));
    EXPECT_EQ(-1, configure_device_batch(&request, -1, 0, &check, &sent));
    EXPECT_EQ(0, configure_device_batch(nullptr, 0, 0, nullptr, nullptr));
}

// A batch goes whole or not at all: one request that may not be sent
// keeps every other one back, and nothing reaches configure_device (whose
// request line would be logged).
TEST_F(SetupCheck, ConfigureDeviceBatchSendsNothingUnlessEveryRequestMayGo)
{
    device_info requests[2] = {Request("198.18.0.40", "255.255.255.0"),
                               Request("198.18.5.41", "255.255.255.0")};
    SetText(requests[1].serial, "0012ABCE");
    SetText(requests[1].mac, "02:00:5e:10:00:0b");
    setup_check checks[2];
    int sent[2] = {5, 5};
    EXPECT_EQ(-1, configure_device_batch(requests, 2, 0, checks, sent));
    EXPECT_EQ(SETUP_OK, checks[0].verdict);
    EXPECT_EQ(SETUP_WARNING, checks[1].verdict);
    EXPECT_EQ(0, sent[0]);
    EXPECT_EQ(0, sent[1]);

    SetText(requests[1].ip, "198.18.0.255"); // refused: not even when insisted on
    EXPECT_EQ(-1, configure_device_batch(requests, 2, 1, checks, sent));
    EXPECT_EQ(SETUP_REFUSED, checks[1].verdict);
    EXPECT_TRUE(g_messages.empty()) << "something was handed to configure_device: "
                                    << g_messages[0].text;
}

// One request through the checks to the adapter: what may not go never
// reaches configure_device (whose request line would be logged), what may
// go is handed to it; here no adapter is open, so its frame cannot leave.
TEST_F(SetupCheck, ConfigureCheckedSendsOnlyWhatMayGo)
{
    struct Case {
        const char *name;
        const char *ip;
        int despite;
        int sending;
        int verdict;
    };
    static const Case kCases[] = {
        {"allowed", "198.18.0.40", 0, SETUP_SEND_FAILED, SETUP_OK},
        {"a conflict, not insisted on", "198.18.0.11", 0, SETUP_KEPT_BACK, SETUP_CONFLICT},
        {"a conflict, insisted on", "198.18.0.11", 1, SETUP_SEND_FAILED, SETUP_CONFLICT},
        {"a warning, not insisted on", "198.18.5.41", 0, SETUP_KEPT_BACK, SETUP_WARNING},
        {"refused, insisted on", "198.18.0.255", 1, SETUP_NOT_ALLOWED, SETUP_REFUSED},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        g_messages.clear();
        const device_info request = Request(c.ip, "255.255.255.0");
        setup_check check;
        device_info sent;
        memset(&sent, 0x55, sizeof sent);
        EXPECT_EQ(c.sending, configure_checked(&request, c.despite, &check, &sent));
        EXPECT_EQ(c.verdict, check.verdict) << check.message;
        EXPECT_EQ(0, memcmp(&request, &sent, sizeof sent)) << "nothing sent: the request";
        bool handed_over = false;
        for (const testutil::Message &m : g_messages)
            handed_over = handed_over || m.text.rfind("Request to set", 0) == 0;
        EXPECT_EQ(c.sending == SETUP_SEND_FAILED, handed_over);
    }
    setup_check check;
    EXPECT_EQ(SETUP_NOT_ALLOWED, configure_checked(nullptr, 1, &check, nullptr));
    const device_info request = Request("198.18.0.40", "255.255.255.0");
    EXPECT_EQ(SETUP_NOT_ALLOWED, configure_checked(&request, 1, nullptr, nullptr));
}

// The one rule of what may be sent, which every program asks.
TEST(SetupMayBeSent, WhatMayBeSent)
{
    struct Case {
        int verdict;
        int alone;   // sent without the user's word
        int despite; // sent when the user chose to
    };
    const Case kCases[] = {
        {SETUP_OK, 1, 1},       {SETUP_WARNING, 0, 1}, {SETUP_CONFLICT, 0, 1},
        {SETUP_REFUSED, 0, 0},  {-1, 0, 0},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.verdict);
        EXPECT_EQ(c.alone, setup_may_be_sent(c.verdict, 0));
        EXPECT_EQ(c.despite, setup_may_be_sent(c.verdict, 1));
        // What becomes of it: sent, kept back for the caller's word, never.
        const int never = !c.alone && !c.despite;
        EXPECT_EQ(c.alone ? SETUP_SENT : never ? SETUP_NOT_ALLOWED : SETUP_KEPT_BACK,
                  setup_sending(c.verdict, 0));
        EXPECT_EQ(c.despite ? SETUP_SENT : SETUP_NOT_ALLOWED, setup_sending(c.verdict, 1));
    }
}

// Where the system names the adapter for people (Windows), the text and
// the shown name use that name, with the description when there is one.
TEST(AdapterText, NamesTheAdapterAsPeopleKnowIt)
{
    const struct {
        const char *friendly;
        const char *description;
        const char *text;
        const char *shown;
    } cases[] = {
        {"", "", "\\Device\\NPF_{5A1E}, 198.18.0.1/24", "\\Device\\NPF_{5A1E}"},
        {"Ethernet 2", "", "Ethernet 2, 198.18.0.1/24", "Ethernet 2"},
        {"Ethernet 2", "Intel(R) I219-V", "Ethernet 2 (Intel(R) I219-V), 198.18.0.1/24",
         "Ethernet 2"},
        {"", "Intel(R) I219-V", "\\Device\\NPF_{5A1E}, 198.18.0.1/24", "\\Device\\NPF_{5A1E}"},
    };
    for (const auto &c : cases) {
        adapter_info adapter;
        memset(&adapter, 0, sizeof adapter);
        SetText(adapter.name, "\\Device\\NPF_{5A1E}");
        adapter.has_ipv4 = 1;
        SetText(adapter.ip, "198.18.0.1");
        adapter.prefix_len = 24;
        SetText(adapter.friendly, c.friendly);
        SetText(adapter.description, c.description);
        char text[ADAPTER_NAME_LEN + 64];
        ASSERT_EQ(0, adapter_text(&adapter, text, sizeof text));
        EXPECT_STREQ(c.text, text);
        EXPECT_STREQ(c.shown, adapter_shown_name(&adapter));
    }
}

TEST(AdapterText, CutToSize)
{
    adapter_info adapter;
    memset(&adapter, 0, sizeof adapter);
    SetText(adapter.name, "enp3s0");
    adapter.has_ipv4 = 1;
    SetText(adapter.ip, "169.254.10.1");
    adapter.prefix_len = 16;
    char text[12];
    ASSERT_EQ(0, adapter_text(&adapter, text, sizeof text));
    EXPECT_STREQ("enp3s0, 169", text);
    EXPECT_EQ(-1, adapter_text(&adapter, text, 0));
    EXPECT_EQ(-1, adapter_text(nullptr, text, sizeof text));
    EXPECT_EQ(-1, adapter_text(&adapter, nullptr, 5));
}

} // namespace
