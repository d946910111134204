// Examining received frames as offers (ifwait), the offer list and the
// device records made from it.  Offers are written by zmifsim's encoder,
// independently of the library's frame code.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "adapter.h"
#include "devlink.h"
#include "message_log.h"
#include "frames.h"
#include "offers.h"
#include "scan.h"

namespace {

using testutil::g_messages;
using testutil::Message;
const auto RecordingSink = testutil::RecordMessage;

bool Logged(int level, const std::string &text)
{
    return testutil::CountMessages(level, text) > 0;
}

const zmifsim::Mac kWorkstationMac = {0x02, 0x5a, 0x00, 0x00, 0x00, 0x01};
const zmifsim::Mac kDeviceMac = {0x02, 0x00, 0x5e, 0x10, 0x00, 0x01};

// An offer as zmifsim's devices send it: the test changes the payload or
// the frame's shape, and zmifsim's encoder (tools/zmifsim/frames.h), which
// shares nothing with the library's frame code, writes the bytes.
struct Offer {
    zmifsim::Payload payload = DevicePayload();
    zmifsim::OfferShape shape;

    // ONSET 0012ABCD, DHCP on, 10.0.0.5/24 with broadcast 10.0.0.255.
    static zmifsim::Payload DevicePayload()
    {
        zmifsim::Payload p;
        p.mac = kDeviceMac;
        p.serial = 0x0012ABCD;
        SetProduct(&p, "ONSET");
        p.flags = {1, 0, 0, 0};
        p.ip = 0x0A000005;
        p.netmask = 0xFFFFFF00;
        p.broadcast = 0x0A0000FF;
        return p;
    }
    // Up to 16 characters; the rest of the field stays zero.
    static void SetProduct(zmifsim::Payload *p, const std::string &product)
    {
        p->product.fill('\0');
        memcpy(p->product.data(), product.data(), std::min(product.size(), p->product.size()));
    }
};

std::vector<uint8_t> OfferFrame(const Offer &o)
{
    return zmifsim::BuildOffer(o.payload, kWorkstationMac, kDeviceMac, o.shape);
}

eth_packet Packet(const std::vector<uint8_t> &bytes)
{
    eth_packet p;
    memset(&p, 0, sizeof p);
    memcpy(&p, bytes.data(), bytes.size());
    p.len = (int32_t)bytes.size();
    return p;
}

class OffersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_messages.clear();
        set_log_callback(RecordingSink);
        memset(&iface_, 0, sizeof iface_);
        strcpy(iface_.name, "zmeth0");
        memcpy(iface_.mac, kWorkstationMac.data(), 6);
    }
    void TearDown() override
    {
        free_offers();
        set_log_callback(nullptr);
    }
    int Examine(const Offer &o)
    {
        eth_packet p = Packet(OfferFrame(o));
        return ifwait(&iface_, &p);
    }
    net_iface iface_;
};

TEST_F(OffersTest, GoodOfferIsKeptAndDumped)
{
    EXPECT_GT(Examine(Offer()), 0);
    ASSERT_NE(nullptr, offer_list);
    EXPECT_EQ(&iface_, offer_list->iface);
    // The payload is packed: copy its fields before comparing them.
    const uint32_t serial = offer_list->payload.serial;
    const uint32_t ip = offer_list->payload.ip;
    EXPECT_EQ(0x0012ABCDu, serial);
    EXPECT_EQ(0x0A000005u, ip); // host order in memory

    const char *const dump[] = {
        "Got Offer on zmeth0:\n",          "  MAC    : 02:00:5e:10:00:01\n",
        "  serial : 0012ABCD\n",           "  product: ONSET\n",
        "  DHCP   : yes\n",                "  ipv4   : 10.0.0.5\n",
        "   mask  : 255.255.255.0\n",      "   bcast : 10.0.0.255\n",
    };
    for (const char *line : dump)
        EXPECT_TRUE(Logged(1, line)) << line;
    EXPECT_TRUE(Logged(3, "ifwait: PPPOE PADO ZELMOR Discovery OFFER\n"));
    EXPECT_TRUE(Logged(3, "Serial 0012ABCD MAC 02:00:5e:10:00:01 added in list"));
}

TEST_F(OffersTest, SameSerialAndMacIsKeptOnce)
{
    EXPECT_GT(Examine(Offer()), 0);
    g_messages.clear();
    EXPECT_EQ(-1, Examine(Offer()));
    EXPECT_TRUE(Logged(1, "Got Offer on zmeth0:\n")); // dumped again
    EXPECT_TRUE(Logged(2, "Serial 0012ABCD MAC 02:00:5e:10:00:01 already in list"));
    ASSERT_NE(nullptr, offer_list);
    EXPECT_EQ(nullptr, offer_list->next);
}

TEST_F(OffersTest, SameSerialOtherMacIsAnotherDevice)
{
    Offer other;
    other.payload.mac[5] = 0x02;
    EXPECT_GT(Examine(Offer()), 0);
    EXPECT_GT(Examine(other), 0);
    ASSERT_NE(nullptr, offer_list);
    ASSERT_NE(nullptr, offer_list->next);
    EXPECT_EQ(0x02, offer_list->payload.mac[5]); // newest first
}

// Thousands of devices: each distinct serial-and-MAC pair is kept once,
// whichever part repeats, however the list has grown meanwhile.
TEST_F(OffersTest, ThousandsOfDevicesAreEachKeptOnce)
{
    set_log_callback([](int, const char *) {}); // 16,000 offers: no recording
    const int kDevices = 4000;
    auto offer = [](int i, bool shared_mac) {
        Offer o;
        o.payload.serial = 0x10000000u + (uint32_t)(i / 2); // pairs share a serial...
        o.payload.mac[2] = shared_mac ? 0xee : 0x5e;
        o.payload.mac[3] = (uint8_t)(shared_mac ? 0 : i >> 16);
        o.payload.mac[4] = (uint8_t)(shared_mac ? 0 : i >> 8);
        o.payload.mac[5] = (uint8_t)(shared_mac ? 0 : i); // ...or, the second set, one MAC
        return o;
    };
    for (int round = 0; round < 2; round++) {
        for (int i = 0; i < kDevices; i++) {
            EXPECT_EQ(round == 0 ? 1 : -1, Examine(offer(i, false))) << "device " << i;
            if (i % 2 == 0) { // serials once each with the shared MAC
                EXPECT_EQ(round == 0 ? 1 : -1, Examine(offer(i, true))) << "shared MAC " << i;
            }
        }
    }
    int listed = 0;
    for (const device_offer *o = offer_list; o != nullptr; o = o->next)
        listed++;
    EXPECT_EQ(kDevices + kDevices / 2, listed);
}

struct RejectCase {
    const char *name;
    Offer offer;
    const char *message; // level 3
};

std::vector<RejectCase> RejectCases()
{
    std::vector<RejectCase> cases;
    Offer o;
    o.shape.service_name = "PPPOE ACCESS";
    cases.push_back({"foreign service", o, "ifwait: PPPOE PADO servicename PPPOE ACCESS\n"});
    o = Offer();
    o.shape.service_name = "ZELMOR DISCOVERY MA";
    cases.push_back({"short service", o, "ifwait: PPPOE PADO servicename ZELMOR DISCOVERY MA\n"});
    o = Offer();
    o.shape.vendor_id = 0x00000DE9;
    cases.push_back({"foreign vendor", o,
                     "ifwait: PPPOE PADO ZELMOR servicename ZELMOR DISCOVERY MAC incomplete data\n"});
    o = Offer();
    o.shape.vendor_data_len = 3;
    cases.push_back({"3 bytes of data", o,
                     "ifwait: PPPOE PADO ZELMOR servicename ZELMOR DISCOVERY MAC incomplete data\n"});
    o = Offer();
    o.shape.payload_code = "DISC";
    cases.push_back({"a request, not an offer", o,
                     "ifwait: PPPOE PADO ZELMOR servicename ZELMOR DISCOVERY MAC code DISC\n"});
    return cases;
}

TEST_F(OffersTest, FramesThatAreNoOfferOfOursAreDropped)
{
    for (const RejectCase &c : RejectCases()) {
        SCOPED_TRACE(c.name);
        g_messages.clear();
        EXPECT_EQ(0, Examine(c.offer));
        EXPECT_TRUE(Logged(3, c.message));
        EXPECT_EQ(nullptr, offer_list);
    }
}

// A set-up goes to the MAC address a device gives in its offer: an offer
// that gives a group address (multicast or broadcast) is refused, so that
// no set-up can ever reach every device of a group.
TEST_F(OffersTest, AnOfferForAGroupAddressIsRefused)
{
    const struct {
        zmifsim::Mac mac;
        const char *message; // level 1
    } kCases[] = {
        {{0x01, 0x00, 0x5e, 0x10, 0x00, 0x01},
         "Offer of serial 0012ABCD refused: 01:00:5e:10:00:01 is a group address\n"},
        {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
         "Offer of serial 0012ABCD refused: ff:ff:ff:ff:ff:ff is a group address\n"},
        {{0x03, 0x00, 0x5e, 0x10, 0x00, 0x01},
         "Offer of serial 0012ABCD refused: 03:00:5e:10:00:01 is a group address\n"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.message);
        g_messages.clear();
        Offer o;
        o.payload.mac = c.mac;
        EXPECT_EQ(0, Examine(o));
        EXPECT_TRUE(Logged(1, c.message));
        EXPECT_EQ(nullptr, offer_list);
    }
    Offer local; // locally administered, one station: a device may use it
    local.payload.mac = {0x06, 0x00, 0x5e, 0x10, 0x00, 0x01};
    EXPECT_GT(Examine(local), 0);
}

// Text from the wire (the product name, the service name, the code) is
// shown in messages with every byte outside printable ASCII replaced by
// '?', so that a device cannot write to the terminal or forge log lines.
TEST_F(OffersTest, WireTextInMessagesIsPrintable)
{
    Offer colour;
    Offer::SetProduct(&colour.payload, "\x1b[31mRED\x07\nX\xe9");
    EXPECT_GT(Examine(colour), 0);
    EXPECT_TRUE(Logged(1, "  product: ?[31mRED??X?\n"));

    Offer service;
    service.shape.service_name = "ZELMOR\x1b]0;x\x07";
    EXPECT_EQ(0, Examine(service));
    EXPECT_TRUE(Logged(3, "ifwait: PPPOE PADO servicename ZELMOR?]0;x?\n"));

    Offer code;
    code.shape.payload_code = std::string("\x1b" "FE\x07", 4);
    EXPECT_EQ(0, Examine(code));
    EXPECT_TRUE(Logged(3, "ifwait: PPPOE PADO ZELMOR servicename ZELMOR DISCOVERY MAC code ?FE?\n"));

    for (const Message &m : g_messages) {
        const std::string body = m.text.substr(0, m.text.find_last_not_of('\n') + 1);
        for (unsigned char c : body)
            EXPECT_TRUE(c >= 0x20 && c <= 0x7e) << "byte " << (int)c << " in: " << m.text;
    }
}

TEST_F(OffersTest, FrameWithoutTagsHasNoServiceName)
{
    std::vector<uint8_t> bytes = OfferFrame(Offer());
    bytes[12] = 0x88;
    bytes[13] = 0x64; // session, not discovery
    eth_packet p = Packet(bytes);
    EXPECT_EQ(0, ifwait(&iface_, &p));
    EXPECT_TRUE(Logged(3, "ifwait: PPPOE PADO NO servicename\n"));
}

// Vendor data of 4 to 45 bytes passes; what it does not supply reads as 0.
TEST_F(OffersTest, ShortVendorDataLeavesTheRestZero)
{
    Offer o;
    o.shape.vendor_data_len = 30; // code, MAC, serial, product: no flags, no addresses
    EXPECT_GT(Examine(o), 0);
    ASSERT_NE(nullptr, offer_list);
    device_info d;
    offer_to_device_info(offer_list, &d);
    EXPECT_EQ(0, d.dhcp);
    EXPECT_STREQ("0.0.0.0", d.ip);
    EXPECT_STREQ("0.0.0.0", d.netmask);
    EXPECT_STREQ("0.0.0.0", d.broadcast);
}

TEST_F(OffersTest, RecordsAreTextAsTheListShowsThem)
{
    Offer sixteen;
    Offer::SetProduct(&sixteen.payload, "FAR CHANT2 EXTRA"); // exactly 16 characters, unterminated
    sixteen.payload.flags = {0, 0, 0, 1};                    // a big-endian 1: not the DHCP bit
    sixteen.payload.serial = 0xFEDCBA98;
    sixteen.payload.ip = 0;                                  // 10.0.0.5 without its 10 and 5

    EXPECT_GT(Examine(sixteen), 0);
    device_info d;
    memset(&d, 0xAA, sizeof d);
    offer_to_device_info(offer_list, &d);
    EXPECT_STREQ("FAR CHANT2 EXTRA", d.product);
    EXPECT_STREQ("FEDCBA98", d.serial);
    EXPECT_STREQ("02:00:5e:10:00:01", d.mac);
    EXPECT_EQ(0, d.dhcp);
    EXPECT_STREQ("0.0.0.0", d.ip);
    EXPECT_STREQ("255.255.255.0", d.netmask);
    EXPECT_STREQ("10.0.0.255", d.broadcast);
    // Cleared first: nothing of the old bytes survives behind the texts.
    EXPECT_EQ(0, d.ip[8]);
    EXPECT_EQ(0, d.product[16]);
}

TEST_F(OffersTest, FreeDeviceListAcceptsNull)
{
    device_info *none = nullptr;
    EXPECT_EQ(0, free_device_list(nullptr));
    EXPECT_EQ(0, free_device_list(&none));
    EXPECT_EQ(-1, discover_devices(nullptr));
}

} // namespace
