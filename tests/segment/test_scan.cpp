// discover_devices, poll_device_answer and configure_device against the
// simulator on a private segment: what the scan lists, and the bytes a
// device receives when it is configured.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "devlink.h"
#include "message_log.h"
#include "segment.h"

namespace {

using testutil::g_messages;
using testutil::Message;
const auto RecordingSink = testutil::RecordMessage;


// The trailing comma leaves the last field empty, so a test can append an option directly:
// kDeviceB plus ",late=300" still parses as a full description followed by its option.
const char kDeviceA[] = "ONSET,0012ABCD,02:00:5e:10:00:0a,no,198.18.0.10,255.255.255.0,";
const char kDeviceB[] = "TEMPO,0012ABCE,02:00:5e:10:00:0b,yes,198.18.0.11,255.255.0.0,";

// One segment per test; the library runs only inside its workstation
// namespace and is closed before the segment goes away.
class ScanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The recorder is global, so messages of an earlier test must go before this one counts
        // its own. The sink is installed before the segment is checked, and a segment that could
        // not be built ends the test here.
        g_messages.clear();
        set_log_callback(RecordingSink);
        ASSERT_TRUE(seg_.ok()) << seg_.error();
    }
    void TearDown() override
    {
        // The order matters: the list is freed and the library closes its interfaces while the
        // thread is still in the namespace, and only then is the namespace left. The sink goes
        // last, so messages from closing still reach the recorder.
        free_device_list(&devices_);
        devices_ = nullptr;
        close_interfaces();
        seg_.Leave();
        set_log_callback(nullptr);
    }
    // Adapters with workstation addresses 198.18.<i>.1/24.
    void AddAdapters(int count)
    {
        for (int i = 0; i < count; i++) {
            std::string cidr = "198.18." + std::to_string(i) + ".1/24";
            // The returned index must equal i, because the tests rely on adapter i being named
            // zmeth<i> and having subnet 198.18.<i>.0/24. It also means this can run only once on
            // a segment: a second call would start again at 0 and fail.
            ASSERT_EQ(i, seg_.AddAdapter(cidr.c_str())) << seg_.error();
        }
    }
    int Sim(int adapter, const std::vector<std::string> &args)
    {
        int sim = seg_.StartSim(adapter, args);
        // A failed start is recorded but does not end the test; the caller then gets a negative
        // id.
        EXPECT_GE(sim, 0) << seg_.error();
        return sim;
    }
    int Scan()
    {
        // Entering comes before any library call, on every scan, so that a failure cannot make the
        // library search the machine's real network. The value -100 matches no device count a test
        // expects.
        if (!seg_.Enter()) {
            ADD_FAILURE() << seg_.error();
            return -100; // the library never runs outside the segment
        }
        // The previous list is freed first, so pointers and references into devices_ from an
        // earlier scan are dead after this. Tests that need a record across scans copy it.
        free_device_list(&devices_);
        devices_ = nullptr;
        return discover_devices(&devices_);
    }
    std::vector<std::string> Serials(int count)
    {
        std::vector<std::string> s;
        // The count is trusted as the length of devices_, so callers check the result of Scan
        // before they pass it here.
        for (int i = 0; i < count; i++)
            s.push_back(devices_[i].serial);
        return s;
    }

    segment::Segment seg_;
    // Owned by the fixture: Scan replaces it and TearDown frees it. Whoever frees it in between
    // must set it back to nullptr, or it would be freed twice.
    device_info *devices_ = nullptr;
};

TEST_F(ScanTest, QuietSegmentGivesNoDevice)
{
    AddAdapters(1);
    EXPECT_EQ(0, Scan());
    EXPECT_EQ(nullptr, devices_);
    EXPECT_EQ(1, testutil::CountMessages(1, "Sent dicovery request on zmeth0\n"));
}

// A pulled cable (here: the far end of the veth down, which drops the
// carrier) looks like an empty segment; the scan knows which of its
// adapters has no link and names it, and the one with a link it does not.
TEST_F(ScanTest, AdapterWithoutLinkIsNamed)
{
    AddAdapters(2);
    // The only device sits on the second adapter, so the scan must find it although the first
    // adapter has no carrier.
    Sim(1, {"--device", kDeviceA});
    ASSERT_TRUE(seg_.SetDevLinkDown(0)) << seg_.error();
    ASSERT_TRUE(seg_.Enter()) << seg_.error();
    scan_options options;
    set_scan_options(&options, nullptr, 0, 500);
    ASSERT_EQ(1, discover_devices_with(&devices_, &options));

    adapter_info *adapters = nullptr;
    ASSERT_EQ(2, scan_adapter_list(&adapters));
    // The capture library lists adapters with a link first.
    const bool down_first = strcmp(adapters[0].name, "zmeth0") == 0;
    const adapter_info &down = adapters[down_first ? 0 : 1];
    const adapter_info &up = adapters[down_first ? 1 : 0];
    EXPECT_STREQ("zmeth0", down.name);
    EXPECT_EQ(ADAPTER_LINK_DOWN, down.link);
    EXPECT_EQ(ADAPTER_USED, down.use);
    EXPECT_STREQ("198.18.0.1", down.ip) << "the address stays when the carrier goes";
    EXPECT_STREQ("zmeth1", up.name);
    EXPECT_EQ(ADAPTER_LINK_UP, up.link);
    free_adapter_list(&adapters);

    char text[256];
    // Filled with a visible character so that a text left unwritten or without its terminating
    // zero fails the comparison instead of passing by luck.
    memset(text, 'x', sizeof text);
    // The return value counts the adapters without a link, not the characters written; here it is
    // 1 for zmeth0.
    EXPECT_EQ(1, scan_link_text(text, sizeof text));
    EXPECT_STREQ("zmeth0: no link: is the cable plugged in?", text);
    EXPECT_EQ(1, testutil::CountMessages(1, "Device: zmeth0 has no link: no device can answer "
                                            "on it\n"));
    // The device's adapter is the one with the link.
    adapter_info adapter;
    // The found device must lead back to the adapter that heard it, here zmeth1, even though
    // another adapter took part in the same scan.
    ASSERT_EQ(0, device_adapter(&devices_[0], &adapter));
    EXPECT_EQ(ADAPTER_LINK_UP, adapter.link);

    // A line that does not fit whole is left out; the count stays.
    char small[20];
    // The line has 41 characters and the buffer 20 bytes, so nothing of it is written, yet the
    // call still returns 1. A caller can tell a buffer that is too small from a scan without such
    // adapters.
    EXPECT_EQ(1, scan_link_text(small, sizeof small));
    EXPECT_STREQ("", small);
    // A null buffer, a size of zero and a null list pointer are each answered with -1, apart from
    // the 0 that means nothing to report.
    EXPECT_EQ(-1, scan_link_text(nullptr, 10));
    EXPECT_EQ(-1, scan_link_text(text, 0));
    EXPECT_EQ(-1, scan_adapter_list(nullptr));

    // Forgotten with the scan.
    close_interfaces();
    EXPECT_EQ(0, scan_link_text(text, sizeof text));
    EXPECT_STREQ("", text);
    // The pointer is set to something that is not null, so the check below proves that the call
    // itself resets it when there is no list. It is never followed or freed.
    adapters = reinterpret_cast<adapter_info *>(text);
    EXPECT_EQ(0, scan_adapter_list(&adapters));
    EXPECT_EQ(nullptr, adapters);
}

TEST_F(ScanTest, NewestOfferComesFirst)
{
    AddAdapters(1);
    // A answers at once and B is held back, which fixes the order of arrival; without the delay
    // the order of the two serials would be chance.
    Sim(0, {"--device", kDeviceA, "--device", std::string(kDeviceB) + ",late=300"});
    ASSERT_EQ(2, Scan());
    EXPECT_EQ((std::vector<std::string>{"0012ABCE", "0012ABCD"}), Serials(2));

    const device_info &b = devices_[0];
    EXPECT_STREQ("TEMPO", b.product);
    EXPECT_STREQ("02:00:5e:10:00:0b", b.mac);
    EXPECT_EQ(1, b.dhcp);
    EXPECT_STREQ("198.18.0.11", b.ip);
    EXPECT_STREQ("255.255.0.0", b.netmask);
    EXPECT_STREQ("198.18.255.255", b.broadcast);
    EXPECT_EQ(0, devices_[1].dhcp);
}

TEST_F(ScanTest, RepeatedOfferIsListedOnce)
{
    AddAdapters(1);
    Sim(0, {"--device", kDeviceA, "--repeat", "2"});
    ASSERT_EQ(1, Scan());
    // Both offers must have arrived, or a single entry would prove nothing. The second is then
    // recognised by its serial and MAC together and dropped with one message.
    EXPECT_EQ(2, testutil::CountMessages(1, "Got Offer on zmeth0:\n"));
    EXPECT_EQ(1, testutil::CountMessages(2, "Serial 0012ABCD MAC 02:00:5e:10:00:0a already in list"));
}

TEST_F(ScanTest, SameSerialWithTwoMacsIsTwoDevices)
{
    AddAdapters(1);
    Sim(0, {"--device", kDeviceA, "--device",
            "ONSET,0012ABCD,02:00:5e:10:00:0c,no,198.18.0.12,255.255.255.0,,late=200"});
    // A serial alone does not make a duplicate: the MACs end in 0a and 0c, so both entries stay,
    // the later answer first.
    ASSERT_EQ(2, Scan());
    EXPECT_STREQ("02:00:5e:10:00:0c", devices_[0].mac);
    EXPECT_STREQ("02:00:5e:10:00:0a", devices_[1].mac);
}

TEST_F(ScanTest, OfferToTheBroadcastAddressIsIgnored)
{
    AddAdapters(1);
    Sim(0, {"--device", kDeviceA, "--broadcast-offer"});
    EXPECT_EQ(0, Scan());
    // The message shows that the offer did arrive and was dropped for its destination address, so
    // the empty result is not just a silent simulator.
    EXPECT_EQ(1, testutil::CountMessages(3, "Received answer on zmeth0, *NOT* matching MAC\n"));
}

// Every kind of broken frame the simulator makes, oversize included, ahead
// of the good offers: exactly the good devices are listed.
TEST_F(ScanTest, BrokenFramesAmongGoodOnesLeaveTheGoodDevices)
{
    AddAdapters(1);
    Sim(0, {"--device", kDeviceA, "--device", kDeviceB, "--junk", "all"});
    ASSERT_EQ(2, Scan());
    std::vector<std::string> serials = Serials(2);
    // Both devices answer without a set delay, so their order in the list is not fixed and is
    // sorted away before comparing.
    std::sort(serials.begin(), serials.end());
    EXPECT_EQ((std::vector<std::string>{"0012ABCD", "0012ABCE"}), serials);
    bool oversize_reported = false;
    // The right device list alone would not show that the oversize frame was received. The error
    // at level -1 does, and only its beginning is compared because the rest may vary.
    for (const Message &m : g_messages)
        if (m.level == -1 && m.text.find("GetNextPacket does not fit in struct eth_packet") == 0)
            oversize_reported = true;
    EXPECT_TRUE(oversize_reported);
}

// A foreign PPPoE client that keeps broadcasting must not hold the scan
// open: its frames are not addressed to us.
TEST_F(ScanTest, ForeignPppoeClientDoesNotHoldTheScanOpen)
{
    AddAdapters(1);
    int client = Sim(0, {"--padi-every", "1000"});
    Sim(0, {"--device", kDeviceA});
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(1, Scan());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The clock covers the whole scan. If each broadcast of the client restarted the quiet period,
    // the scan would go on well past this limit.
    EXPECT_LT(seconds, 9.0) << "the scan followed the client's broadcasts";
    // Guards the test itself: with a client that had stopped sending early, the time limit would
    // be met without proving anything.
    EXPECT_TRUE(seg_.WaitForSimLines(client, "TX PADI", 5, 100)) << "the client kept sending";
}

TEST_F(ScanTest, SameDeviceOnTwoAdaptersIsTiedToTheFirst)
{
    AddAdapters(2);
    int first = Sim(0, {"--device", kDeviceA});
    // The delay makes the answer on the first adapter arrive first, so that entry is kept and the
    // one from the second adapter is the duplicate.
    int second = Sim(1, {"--device", kDeviceA, "--delay", "300"});
    ASSERT_EQ(1, Scan());
    EXPECT_EQ(1, testutil::CountMessages(2, "Serial 0012ABCD MAC 02:00:5e:10:00:0a already in list"));

    EXPECT_EQ(0, configure_device(&devices_[0]));
    EXPECT_TRUE(seg_.WaitForSimLine(first, "RX STUP", 2000));
    // A wait that must run out: the request may leave only through the adapter the kept entry is
    // tied to. The short time is enough because the request has already arrived on the first
    // segment.
    EXPECT_FALSE(seg_.WaitForSimLine(second, "RX STUP", 300));
}

TEST_F(ScanTest, LateOffersArePolledOneAtATime)
{
    AddAdapters(1);
    int sim = Sim(0, {"--device", std::string(kDeviceA) + ",late=6500", "--device",
                      std::string(kDeviceB) + ",late=6500", "--device",
                      "KX2,00000001,02:00:5e:10:00:01,no,198.18.0.13,255.255.255.0,,late=6500"});
    // The answers are held back until the scan has ended, so none is listed here. The interfaces
    // stay open, and the offers wait there for the polls.
    ASSERT_EQ(0, Scan());
    ASSERT_TRUE(seg_.WaitForSimLines(sim, "TX OFER", 3, 5000));
    // The simulator's log tells that the offers were sent, not that they can be read yet; the
    // pause covers that gap before polling starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    int count = 0;
    for (int i = 1; i <= 3; i++) {
        // One call takes one answer even with three waiting: it returns 1 and count goes 1, 2, 3.
        // The fourth call finds nothing, returns 0 and leaves count at 3.
        EXPECT_EQ(1, poll_device_answer(&devices_, &count)) << "poll " << i;
        EXPECT_EQ(i, count);
    }
    EXPECT_EQ(0, poll_device_answer(&devices_, &count));
    EXPECT_EQ(3, count);
    // Polled devices are appended, unlike those of a scan, where the newest comes first. Entries
    // already listed keep their index.
    EXPECT_STREQ("0012ABCD", devices_[0].serial); // in the order they answered
    EXPECT_STREQ("00000001", devices_[2].serial);
}

// ---- Configuration --------------------------------------------------------

std::vector<uint8_t> HexField(const std::string &line)
{
    std::vector<uint8_t> bytes;
    size_t at = line.find(" hex=");
    if (at == std::string::npos)
        return bytes;
    // Starts behind the five characters of " hex=" and reads two digits per byte until something
    // that is not a digit, so " hex=02005e" gives 02, 00, 5e. A line without the field gives an
    // empty vector.
    for (size_t i = at + 5; i + 1 < line.size() && isxdigit((unsigned char)line[i]); i += 2)
        bytes.push_back((uint8_t)strtoul(line.substr(i, 2).c_str(), nullptr, 16));
    return bytes;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t> &f, size_t off, size_t len)
{
    // A frame that is too short gives an empty slice, so the comparison in the test fails plainly
    // instead of reading past the end.
    if (f.size() < off + len)
        return {};
    return std::vector<uint8_t>(f.begin() + off, f.begin() + off + len);
}

class ConfigureOnSegment : public ScanTest
{
protected:
    // Scans one simulator with the given devices and returns its id.
    int ScanDevices(const std::vector<std::string> &devices, int expected)
    {
        // Adds adapter 0 itself, so a test calls this once and uses Scan for any further search.
        AddAdapters(1);
        std::vector<std::string> args;
        for (const std::string &s : devices) {
            args.push_back("--device");
            args.push_back(s);
        }
        int sim = Sim(0, args);
        EXPECT_EQ(expected, Scan());
        return sim;
    }
    // The STUP frame the simulator received, as bytes.
    std::vector<uint8_t> ReceivedStup(int sim)
    {
        // The request is sent before the simulator logs it, hence the wait. The first request
        // found is returned, and an empty vector means that none came in time.
        if (!seg_.WaitForSimLine(sim, "RX STUP", 2000))
            return {};
        for (const std::string &line : seg_.SimLines(sim))
            if (line.rfind("RX STUP", 0) == 0)
                return HexField(line);
        return {};
    }
};

// The strings go into the record as a user would enter them; the vectors are the four bytes
// expected in the frame for each field.
struct StupCase {
    const char *name;
    int dhcp;
    const char *ip;
    const char *mask;
    const char *bcast;
    std::vector<uint8_t> flags, address, netmask, broadcast; // as sent
};

const StupCase kStupCases[] = {
    {"prefix length ignored", 0, "192.168.1.10/24", "255.255.0.0", "",
     {0, 0, 0, 0}, {192, 168, 1, 10}, {255, 255, 0, 0}, {192, 168, 255, 255}},
    {"mask default", 0, "10.1.2.3", "0.0.0.0", "",
     {0, 0, 0, 0}, {10, 1, 2, 3}, {255, 255, 255, 0}, {10, 1, 2, 255}},
    {"derived broadcast", 0, "10.1.2.3", "255.0.0.0", "",
     {0, 0, 0, 0}, {10, 1, 2, 3}, {255, 0, 0, 0}, {10, 255, 255, 255}},
    {"broadcast 0.0.0.0 as empty", 0, "10.1.2.3", "255.0.0.0", "0.0.0.0",
     {0, 0, 0, 0}, {10, 1, 2, 3}, {255, 0, 0, 0}, {10, 255, 255, 255}},
    {"given broadcast", 0, "10.1.2.3", "255.255.255.0", "10.1.2.127",
     {0, 0, 0, 0}, {10, 1, 2, 3}, {255, 255, 255, 0}, {10, 1, 2, 127}},
    {"DHCP with zero address", 1, "0.0.0.0", "0.0.0.0", "",
     {1, 0, 0, 0}, {0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 0, 255}},
};

// The device's offer had other flag bits set: the request carries exactly
// 0 or 1 in the whole word, and the device's identity unchanged.
TEST_F(ConfigureOnSegment, RequestBytesOnTheWire)
{
    for (const StupCase &c : kStupCases) {
        SCOPED_TRACE(c.name);
        segment::Segment fresh; // a segment of its own for each case
        ASSERT_TRUE(fresh.ok());
        ASSERT_EQ(0, fresh.AddAdapter("198.18.0.1/24"));
        // The first flag byte FE has its lowest bit clear, which agrees with "no" for DHCP, while
        // nearly all other bits are set. Any bit copied from the offer into the request would show
        // up in the flags compared below.
        int sim = fresh.StartSim(
            0, {"--device", "FAR CHANT4,0012ABCD,02:00:5e:10:00:0a,no,198.18.0.10,"
                            "255.255.255.0,,flags=FEFFFF7F"});
        ASSERT_GE(sim, 0) << fresh.error();
        ASSERT_TRUE(fresh.Enter());
        ASSERT_EQ(1, discover_devices(&devices_));

        device_info d = devices_[0];
        strcpy(d.serial, "0012abcd"); // read in either case
        d.dhcp = c.dhcp;
        strcpy(d.ip, c.ip);
        strcpy(d.netmask, c.mask);
        strcpy(d.broadcast, c.bcast);
        ASSERT_EQ(0, configure_device(&d));

        std::vector<uint8_t> f;
        if (fresh.WaitForSimLine(sim, "RX STUP", 2000))
            for (const std::string &line : fresh.SimLines(sim))
                if (line.rfind("RX STUP", 0) == 0)
                    f = HexField(line);
        // The last field starts at 94 and has 4 bytes, so 98 is the least length at which every
        // slice below is whole.
        ASSERT_GE(f.size(), 98u);
        const std::array<uint8_t, 6> ws = fresh.WsMac(0);
        EXPECT_EQ((std::vector<uint8_t>{0x02, 0x00, 0x5e, 0x10, 0x00, 0x0a}), Slice(f, 0, 6));
        EXPECT_EQ(std::vector<uint8_t>(ws.begin(), ws.end()), Slice(f, 6, 6));
        // The Ethernet type of PPPoE discovery, version and type 1, code 09 (PADI), session 0 and
        // the payload length 0x004e, which is 78. With the 20 bytes of headers before it the
        // payload ends at 98, just behind the broadcast address.
        EXPECT_EQ((std::vector<uint8_t>{0x88, 0x63, 0x11, 0x09, 0x00, 0x00, 0x00, 0x4e}),
                  Slice(f, 12, 8));
        EXPECT_EQ((std::vector<uint8_t>{'S', 'T', 'U', 'P'}), Slice(f, 52, 4));
        EXPECT_EQ((std::vector<uint8_t>{0x02, 0x00, 0x5e, 0x10, 0x00, 0x0a}), Slice(f, 56, 6));
        // The serial travels as four binary bytes, so "0012abcd" in lower case must give the same
        // bytes as the upper case form the device announced.
        EXPECT_EQ((std::vector<uint8_t>{0x00, 0x12, 0xab, 0xcd}), Slice(f, 62, 4));
        std::vector<uint8_t> product = {'F', 'A', 'R', ' ', 'C', 'H', 'A', 'N', 'T', '4'};
        // The field has a fixed 16 bytes: the ten characters of the name and six zeros, which must
        // not be leftovers of anything else.
        product.resize(16, 0);
        EXPECT_EQ(product, Slice(f, 66, 16));
        // The flag word is sent with its low byte first, so DHCP is 1, 0, 0, 0 and a static
        // address is four zeros.
        EXPECT_EQ(c.flags, Slice(f, 82, 4));
        EXPECT_EQ(c.address, Slice(f, 86, 4));
        EXPECT_EQ(c.netmask, Slice(f, 90, 4));
        EXPECT_EQ(c.broadcast, Slice(f, 94, 4));

        // The same order as in TearDown, needed in each round because fresh goes away at the end
        // of the loop body and the library must have let go of its interfaces by then.
        free_device_list(&devices_);
        devices_ = nullptr;
        close_interfaces();
        fresh.Leave();
    }
}

TEST_F(ConfigureOnSegment, StaticAddressShowsInTheNextScan)
{
    ScanDevices({kDeviceA}, 1);
    device_info d = devices_[0];
    strcpy(d.ip, "198.18.0.77");
    strcpy(d.netmask, "255.255.255.128");
    d.broadcast[0] = '\0';
    ASSERT_EQ(0, configure_device(&d));
    // The new scan asks the device again, so the values below come from its answer and not from
    // the record that was sent.
    ASSERT_EQ(1, Scan());
    EXPECT_STREQ("198.18.0.77", devices_[0].ip);
    EXPECT_STREQ("255.255.255.128", devices_[0].netmask);
    EXPECT_STREQ("198.18.0.127", devices_[0].broadcast);
    EXPECT_EQ(0, devices_[0].dhcp);
}

TEST_F(ConfigureOnSegment, DhcpShowsInTheNextScan)
{
    ScanDevices({kDeviceA}, 1);
    device_info d = devices_[0];
    // Only the flag changes; the address of the offer stays in the record, because a request for
    // DHCP needs a readable one too.
    d.dhcp = 1;
    ASSERT_EQ(0, configure_device(&d));
    ASSERT_EQ(1, Scan());
    EXPECT_EQ(1, devices_[0].dhcp);
}

TEST_F(ConfigureOnSegment, DhcpWithEmptyAddressSendsNothing)
{
    int sim = ScanDevices({kDeviceA}, 1);
    device_info d = devices_[0];
    d.dhcp = 1;
    d.ip[0] = '\0';
    EXPECT_EQ(-1, configure_device(&d));
    EXPECT_EQ(1, testutil::CountMessages(-1, "Invalid IP\n"));
    EXPECT_FALSE(seg_.WaitForSimLine(sim, "RX STUP", 500));
}

// Two devices share a serial: the request goes to the one the record names.
TEST_F(ConfigureOnSegment, SharedSerialReachesTheChosenDevice)
{
    int sim = ScanDevices(
        {kDeviceA, "ONSET,0012ABCD,02:00:5e:10:00:0c,no,198.18.0.12,255.255.255.0,,late=200"},
        2);
    // The newest offer is at index 0, so a lookup by serial alone would probably stop there;
    // choosing the older one shows that the MAC counts as well.
    device_info older = devices_[1]; // ...:0a, not the newest offer
    ASSERT_STREQ("02:00:5e:10:00:0a", older.mac);
    strcpy(older.ip, "198.18.0.99");
    ASSERT_EQ(0, configure_device(&older));
    std::vector<uint8_t> f = ReceivedStup(sim);
    EXPECT_EQ((std::vector<uint8_t>{0x02, 0x00, 0x5e, 0x10, 0x00, 0x0a}), Slice(f, 0, 6));
}

TEST_F(ConfigureOnSegment, UnknownSerialSendsNothing)
{
    int sim = ScanDevices({kDeviceA}, 1);
    device_info d = devices_[0];
    strcpy(d.serial, "0012ABCF");
    // The MAC still belongs to a listed device, but serial and MAC must both match an answer of
    // the scan, so the request is refused.
    EXPECT_EQ(-1, configure_device(&d));
    EXPECT_FALSE(seg_.WaitForSimLine(sim, "RX STUP", 500));
}

TEST_F(ConfigureOnSegment, NothingIsFoundAfterClose)
{
    ScanDevices({kDeviceA}, 1);
    device_info d = devices_[0];
    close_interfaces();
    // The copied record is complete, yet it is not enough: configuring relies on what the library
    // remembers of the scan, and closing drops that.
    EXPECT_EQ(-1, configure_device(&d));
}

} // namespace
