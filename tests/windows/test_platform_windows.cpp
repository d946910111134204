// The library on Windows, through its Windows system layer, against the
// stand-in capture driver (standin/): Npcap loaded from its folder, the
// adapter table, the wait on several adapters' read events, a whole scan,
// a late answer and the bytes of a configuration request.
//
// And the adapters' names for people, from the system's own list.
//
// Run under Wine with the stand-ins in the prefix's System32\Npcap and
// WINEDLLOVERRIDES=wpcap,packet=n (scripts/windows-test).
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "adapter.h"
#include "devlink.h"
#include "message_log.h"
#include "offers.h"
#include "platform/platform.h"
#include "standin_client.h"

namespace {

using testutil::CountMessages;
using testutil::g_messages;
const auto RecordingSink = testutil::RecordMessage;

const char kNameA[] = "\\Device\\NPF_{5A1E0001-0000-4000-8000-00000000000A}";
const char kNameB[] = "\\Device\\NPF_{5A1E0002-0000-4000-8000-00000000000B}";
const char kMacA[] = "02:00:5e:00:01:01";
const char kMacB[] = "02:00:5e:00:02:01";
// kMacA again as bytes, for comparing with the adapter table and the capture filter.
const uint8_t kMacABytes[ETH_ALEN] = {0x02, 0x00, 0x5e, 0x00, 0x01, 0x01};
// Every adapter's capture takes discovery frames for every station.
const uint8_t kEveryStation[ETH_ALEN] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

// A simulated device: product, serial in hex, MAC, DHCP yes or no, address, netmask, broadcast.
// Tests append options to such a line, as in ",late=2000" or ",count=10000".
const char kOnset[] = "ONSET,0012ABCD,02:00:5e:10:00:0a,no,198.18.1.20,255.255.255.0,198.18.1.255";
const char kTempo[] = "TEMPO,0034CDEF,02:00:5e:10:00:0b,yes,198.18.2.21,255.255.0.0,198.18.255.255";

// Kept outside the fixture because the static SetUpTestSuite fills it once for all tests of the
// suite. A failure there is remembered with its text, and SetUp reports it in each test.
wintest::StandIn g_standin;
std::string g_standin_error;
bool g_standin_loaded = false;

long long Now()
{
    return plat_monotonic_ms();
}

// A PPPoE Discovery frame to the adapter, with a marker byte to tell frames apart.
std::vector<uint8_t> FrameTo(const uint8_t (&mac)[ETH_ALEN], uint8_t marker)
{
    // 60 bytes is the shortest Ethernet frame without its check sequence. After the destination
    // come the source 02:00:5e:77:00:marker, EtherType 0x8863, version and type 0x11, and code
    // 0x07, a PADO. The remaining 44 bytes stay zero.
    std::vector<uint8_t> frame(60, 0);
    memcpy(frame.data(), mac, ETH_ALEN);
    const uint8_t rest[] = {0x02, 0x00, 0x5e, 0x77, 0x00, marker, 0x88, 0x63, 0x11, 0x07};
    memcpy(frame.data() + ETH_ALEN, rest, sizeof rest);
    return frame;
}

class WindowsPlatform : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        g_standin_loaded = g_standin.Load(&g_standin_error);
    }

    void SetUp() override
    {
        ASSERT_TRUE(g_standin_loaded) << g_standin_error;
        // Clears what the previous test scripted, so that the next AddAdapter starts from an empty
        // driver and the indexes the tests use hold.
        g_standin.reset();
        g_messages.clear();
        set_log_callback(RecordingSink);
    }

    void TearDown() override
    {
        free_device_list(&devices_);
        devices_ = nullptr;
        // The captures must be closed before open_handles counts them below, or each test that
        // opened an adapter would be reported as a leak.
        close_interfaces();
        iface_count = 0;
        set_log_callback(nullptr);
        if (!g_standin_loaded)
            return;
        // Started at -1, so that a call that fills in nothing fails the checks instead of passing
        // as zero.
        int captures = -1;
        int adapters = -1;
        g_standin.open_handles(&captures, &adapters);
        EXPECT_EQ(0, captures) << "a capture was left open";
        EXPECT_EQ(0, adapters) << "a packet driver adapter was left open";
    }

    // Returns the driver's index, by which devices, injected frames and sent frames are addressed.
    // It equals the index in iface_table as long as no adapter added earlier is skipped. An ipv4
    // of nullptr gives the adapter no IPv4 address.
    int AddAdapter(const char *name, const char *mac, const char *ipv4, unsigned flags = 0,
                   int buffer_limit = 0)
    {
        standin_adapter_setup setup = {name, "Stand-in Ethernet", mac, ipv4, flags, buffer_limit};
        int index = g_standin.add_adapter(&setup);
        EXPECT_GE(index, 0) << name;
        return index;
    }

    void AddDevice(int adapter, const std::string &device)
    {
        EXPECT_EQ(0, g_standin.add_device(adapter, device.c_str())) << device;
    }

    // Both adapters usable, opened as a scan opens them.
    void OpenTwoAdapters()
    {
        AddAdapter(kNameA, kMacA, "198.18.1.1/24");
        AddAdapter(kNameB, kMacB, "198.18.2.1/24");
        // find_interfaces is to fill the table from its first entry, so the count is cleared
        // before the call.
        iface_count = 0;
        ASSERT_EQ(0, find_interfaces());
        ASSERT_EQ(2, iface_count);
    }

    int Scan(int quiet_ms)
    {
        scan_options options = {};
        options.quiet_ms = quiet_ms;
        // A test may scan twice: the earlier list is released first, and pointers into it, such as
        // those from Listed, are no longer valid afterwards. Setting null also means that a failed
        // scan leaves devices_ null.
        free_device_list(&devices_);
        devices_ = nullptr;
        return discover_devices_with(&devices_, &options);
    }

    // The order of devices is not fixed when several answer, so tests look them up by serial.
    // count must be the length the scan returned, since the list carries no end mark that is
    // checked here.
    const device_info *Listed(const char *serial, int count) const
    {
        for (int i = 0; i < count; i++)
            if (strcmp(devices_[i].serial, serial) == 0)
                return &devices_[i];
        return nullptr;
    }

    std::vector<uint8_t> Sent(int adapter, int index)
    {
        // More than a full Ethernet frame of 1514 bytes. A missing frame gives an empty vector, so
        // the callers' comparisons fail without reading past the end.
        std::vector<uint8_t> frame(2048);
        int length = g_standin.sent_frame(adapter, index, frame.data(), frame.size());
        frame.resize(length > 0 ? static_cast<size_t>(length) : 0);
        return frame;
    }

    device_info *devices_ = nullptr;
};

TEST_F(WindowsPlatform, NpcapIsLoadedFromItsFolderInSystem32)
{
    char reason[256] = "";
    ASSERT_EQ(0, capture_library_ready(reason, sizeof reason)) << reason;
    EXPECT_EQ(wintest::NpcapPath(L"wpcap.dll"), wintest::ModulePath(L"wpcap.dll"));
    EXPECT_EQ(wintest::NpcapPath(L"Packet.dll"), wintest::ModulePath(L"Packet.dll"));
    EXPECT_EQ(0, start_sockets());
}

// One adapter the table must leave out, with the flags that cause it and the log message expected
// for it.
struct SkippedAdapter {
    const char *name;
    const char *ipv4;
    unsigned flags;
    int level;             // of the message that tells why
    const char *message;   // %s: the adapter's name
};

// One entry for each reason to skip: no IPv4 address, no MAC, an adapter that cannot be opened, a
// capture refused, a loopback adapter. Levels of -1 are errors; the two at level 2 are ordinary
// conditions and not failures.
const SkippedAdapter kSkipped[] = {
    {"\\Device\\NPF_{5A1E00B0-0000-4000-8000-0000000000B0}", nullptr, STANDIN_IPV6, 2,
     "Device: %s has no IPV4 address\n"},
    {"\\Device\\NPF_{5A1E00C0-0000-4000-8000-0000000000C0}", "198.18.3.1/24",
     STANDIN_MAC_QUERY_FAILS, -1, "error retrieving the MAC address of the adapter!\n"},
    {"\\Device\\NPF_{5A1E00D0-0000-4000-8000-0000000000D0}", "198.18.4.1/24", STANDIN_OPEN_FAILS,
     -1, "Unable to open the adapter, Error Code : 5\n"},
    {"\\Device\\NPF_{5A1E00E0-0000-4000-8000-0000000000E0}", "198.18.5.1/24",
     STANDIN_CAPTURE_REFUSED, -1,
     "Device: %s cannot be captured: stand-in: %s refuses captures\n"},
    {"\\Device\\NPF_Loopback", "127.0.0.1/8", STANDIN_LOOPBACK, 2,
     "Skipped Device: name=%s description=Stand-in Ethernet nadresses:1 Loop:yes\n"},
};

std::string WithName(const char *format, const char *name)
{
    std::string text = format;
    // Replaces every %s, as the message for a refused capture names the adapter twice. A name that
    // itself held "%s" would keep the loop going for ever.
    for (size_t at; (at = text.find("%s")) != std::string::npos;)
        text.replace(at, 2, name);
    return text;
}

TEST_F(WindowsPlatform, AdapterTableTakesOnlyAdaptersWithIpv4AndAMac)
{
    // A has an IPv6 address beside its IPv4 one, which must not exclude it. The skipped adapters
    // are added between A and B, so B, added seventh, must still land in entry 1: the table has no
    // gaps.
    AddAdapter(kNameA, kMacA, "198.18.1.1/24", STANDIN_IPV6);
    for (const SkippedAdapter &s : kSkipped)
        AddAdapter(s.name, "02:00:5e:00:0f:01", s.ipv4, s.flags);
    AddAdapter(kNameB, kMacB, "198.18.2.1/24", STANDIN_NO_BROADCAST);

    iface_count = 0;
    ASSERT_EQ(0, find_interfaces());
    ASSERT_EQ(2, iface_count);

    const net_iface &a = iface_table[0];
    EXPECT_STREQ(kNameA, a.name);
    EXPECT_EQ(0, memcmp(kMacABytes, a.mac, ETH_ALEN));
    // Addresses in the table are plain numbers with the first octet highest: 0xC6 is 198 and 0x12
    // is 18, so this is 198.18.1.1.
    EXPECT_EQ(0xC6120101u, a.ip);
    EXPECT_EQ(0xFFFFFF00u, a.netmask);
    EXPECT_EQ(0xC61201FFu, a.broadcast);
    EXPECT_NE(nullptr, a.capture);
    // Without a listed broadcast address it is derived from address and mask.
    EXPECT_STREQ(kNameB, iface_table[1].name);
    EXPECT_EQ(0xC61202FFu, iface_table[1].broadcast);

    // Exactly one message each: a skipped adapter is neither passed over in silence nor reported
    // twice.
    for (const SkippedAdapter &s : kSkipped)
        EXPECT_EQ(1, CountMessages(s.level, WithName(s.message, s.name))) << s.name;

    // The MAC queries closed their adapters; only the two captures stay open.
    int captures = -1;
    int adapters = -1;
    g_standin.open_handles(&captures, &adapters);
    EXPECT_EQ(2, captures);
    EXPECT_EQ(0, adapters);
}

TEST_F(WindowsPlatform, CapturesAreOpenedForImmediateNonBlockingDelivery)
{
    AddAdapter(kNameA, kMacA, "198.18.1.1/24");
    iface_count = 0;
    ASSERT_EQ(0, find_interfaces());

    standin_capture_state state = {};
    ASSERT_EQ(0, g_standin.read_capture_state(0, &state));
    EXPECT_EQ(1, state.open_captures);
    EXPECT_EQ(1, state.immediate);
    // Both ends matter: zero could mean no time-out at all to a capture driver, while a long one
    // would hold frames back.
    EXPECT_GE(state.timeout_ms, 1);
    EXPECT_LE(state.timeout_ms, 10) << "a short read time-out";
    EXPECT_EQ(0, state.mintocopy) << "every frame signals the read event";
    EXPECT_EQ(1, state.nonblock);
    EXPECT_EQ(0, state.promisc);
    // 1514 is the 14-byte Ethernet header and 1500 bytes of payload, so no ordinary frame is cut.
    EXPECT_GE(state.snaplen, 1514);
    EXPECT_GE(state.buffer_size, 1024 * 1024);
    EXPECT_LE(state.buffer_size, 4 * 1024 * 1024) << "capture memory per adapter";
    EXPECT_EQ(1, state.filtered);
    EXPECT_EQ(0, memcmp(kMacABytes, state.filter_dst, 6))
        << "discovery frames for the adapter (and for every station) only";
}

TEST_F(WindowsPlatform, WaitOnTwoAdaptersWakesForAFrameOnTheSecond)
{
    OpenTwoAdapters();
    const std::vector<uint8_t> frame = FrameTo(kEveryStation, 0x42);
    // The frame is sent from a second thread because the test's own thread is to be asleep in
    // GetNextPacket_All by then. The lambda holds frame by reference, so the thread has to end
    // before frame does.
    std::thread sender([&frame] {
        Sleep(200);
        g_standin.inject(1, frame.data(), frame.size());
    });

    eth_packet packet;
    memset(&packet, 0, sizeof packet);
    net_iface *from = nullptr;
    // The time-out is well above the 2000 ms allowed below, so a wait that sleeps through the
    // event and finds the frame at its end is told from one that was woken.
    const timeval timeout = {5, 0};
    const long long start = Now();
    const int result = GetNextPacket_All(&packet, &timeout, &from);
    const long long waited = Now() - start;
    // Joined before the first ASSERT: that macro returns from the test on failure, and destroying
    // a thread that is still joinable ends the whole process.
    sender.join();

    ASSERT_EQ(1, result);
    EXPECT_EQ(&iface_table[1], from);
    EXPECT_EQ(static_cast<int32_t>(frame.size()), packet.len);
    EXPECT_EQ(0, memcmp(frame.data(), &packet, frame.size()));
    // Less than the sender's 200 ms, because the sender may have started its sleep before start
    // was read.
    EXPECT_GE(waited, 150) << "returned before the frame was sent";
    EXPECT_LT(waited, 2000) << "slept on although the second adapter's event was signalled";

    // The frame was taken: both events are quiet again.
    pcap_t *const captures[2] = {iface_table[0].capture, iface_table[1].capture};
    // A time-out of 0 asks for the present state without sleeping. An event still signalled after
    // its frame was read would make the next wait return at once for nothing.
    EXPECT_EQ(PLAT_WAIT_TIMEOUT, plat_wait_any(captures, 2, 0));
}

TEST_F(WindowsPlatform, LowestReadyAdapterIsReportedFirst)
{
    OpenTwoAdapters();
    const std::vector<uint8_t> frame = FrameTo(kEveryStation, 0x07);
    // Put in on adapter 1 first, so that the result 0 below shows the choice goes by position in
    // the array and not by time of arrival.
    g_standin.inject(1, frame.data(), frame.size());
    g_standin.inject(0, frame.data(), frame.size());

    pcap_t *const captures[2] = {iface_table[0].capture, iface_table[1].capture};
    EXPECT_EQ(0, plat_wait_any(captures, 2, 1000));
    eth_packet packet;
    // Reading its one frame quiets adapter 0. The next wait must then report index 1, whose frame
    // has been waiting all along and must not have been lost.
    ASSERT_EQ(1, GetNextPacket(&iface_table[0], &packet));
    EXPECT_EQ(1, plat_wait_any(captures, 2, 1000));
}

TEST_F(WindowsPlatform, WaitEndsAtItsTimeOutWhenNothingArrives)
{
    OpenTwoAdapters();
    pcap_t *const captures[2] = {iface_table[0].capture, iface_table[1].capture};

    long long start = Now();
    EXPECT_EQ(PLAT_WAIT_TIMEOUT, plat_wait_any(captures, 2, 300));
    long long waited = Now() - start;
    // The lower bounds leave 50 ms for coarse timers, the upper ones leave room for a loaded
    // machine.
    EXPECT_GE(waited, 250);
    EXPECT_LT(waited, 2000);

    eth_packet packet;
    // timeval counts microseconds: 400000 is 400 ms.
    const timeval timeout = {0, 400000};
    start = Now();
    // The caller may pass null when it does not care which adapter a frame came from. The result 0
    // means time-out, against 1 for a frame.
    EXPECT_EQ(0, GetNextPacket_All(&packet, &timeout, nullptr));
    waited = Now() - start;
    EXPECT_GE(waited, 350);
    EXPECT_LT(waited, 2000);
}

TEST_F(WindowsPlatform, WaitRefusesWhatItCannotWaitOn)
{
    OpenTwoAdapters();
    // Used twice below: with a count of 0, where the count is at fault, and with a count of 2,
    // where the null second entry is.
    pcap_t *const captures[2] = {iface_table[0].capture, nullptr};
    // One more than the adapter table can hold. Each entry is a valid capture, so the count alone
    // can be the reason for refusing.
    pcap_t *too_many[IFACE_TABLE_SIZE + 1];
    for (pcap_t *&capture : too_many)
        capture = iface_table[0].capture;

    EXPECT_EQ(PLAT_WAIT_FAILED, plat_wait_any(nullptr, 1, 0));
    EXPECT_EQ(PLAT_WAIT_FAILED, plat_wait_any(captures, 0, 0));
    EXPECT_EQ(PLAT_WAIT_FAILED, plat_wait_any(captures, 2, 0));
    EXPECT_EQ(PLAT_WAIT_FAILED, plat_wait_any(too_many, IFACE_TABLE_SIZE + 1, 0));
}

TEST_F(WindowsPlatform, ScanListsTheDevicesOfTwoAdapters)
{
    const int a = AddAdapter(kNameA, kMacA, "198.18.1.1/24");
    const int b = AddAdapter(kNameB, kMacB, "198.18.2.1/24");
    AddDevice(a, kOnset);
    AddDevice(b, kTempo);

    const long long start = Now();
    // The quiet time of 500 ms runs from the last answer; the limit of 3 s below shows that the
    // scan does not wait for its longest duration once the devices have answered.
    ASSERT_EQ(2, Scan(500));
    EXPECT_LT(Now() - start, 3000) << "the scan ends half a second after the last answer";

    const device_info *onset = Listed("0012ABCD", 2);
    ASSERT_NE(nullptr, onset);
    EXPECT_STREQ("ONSET", onset->product);
    EXPECT_STREQ("02:00:5e:10:00:0a", onset->mac);
    EXPECT_EQ(0, onset->dhcp);
    EXPECT_STREQ("198.18.1.20", onset->ip);
    EXPECT_STREQ("255.255.255.0", onset->netmask);
    EXPECT_STREQ("198.18.1.255", onset->broadcast);
    const device_info *tempo = Listed("0034CDEF", 2);
    ASSERT_NE(nullptr, tempo);
    EXPECT_STREQ("TEMPO", tempo->product);
    EXPECT_EQ(1, tempo->dhcp);
    EXPECT_STREQ("198.18.2.21", tempo->ip);
    EXPECT_STREQ("255.255.0.0", tempo->netmask);
    EXPECT_STREQ("198.18.255.255", tempo->broadcast);

    // Each offer is kept with the adapter it came in on.
    ASSERT_NE(nullptr, find_offer_by_serial(0x0012ABCDu, nullptr));
    // The offer's key is the serial as a number: the text "0012ABCD" read as hex. The adapter kept
    // here decides where a later configuration request is sent.
    EXPECT_EQ(&iface_table[0], find_offer_by_serial(0x0012ABCDu, nullptr)->iface);
    ASSERT_NE(nullptr, find_offer_by_serial(0x0034CDEFu, nullptr));
    EXPECT_EQ(&iface_table[1], find_offer_by_serial(0x0034CDEFu, nullptr)->iface);

    // One DISC went out on each adapter: broadcast, from the adapter's MAC.
    for (int adapter : {a, b}) {
        // The same index serves the driver and iface_table here, because both adapters are usable
        // and were added in table order.
        ASSERT_EQ(1, g_standin.sent_count(adapter));
        const std::vector<uint8_t> disc = Sent(adapter, 0);
        ASSERT_EQ(static_cast<size_t>(DISC_FRAME_LEN), disc.size());
        EXPECT_EQ(std::vector<uint8_t>(6, 0xff), std::vector<uint8_t>(disc.begin(), disc.begin() + 6));
        EXPECT_EQ(0, memcmp(iface_table[adapter].mac, &disc[6], ETH_ALEN));
        // The code stands at byte 52: 14 bytes of Ethernet header, 6 of PPPoE, 24 for the
        // Service-Name tag, then 4 of tag header and 4 of vendor identifier.
        EXPECT_EQ(0, memcmp("DISC", &disc[52], 4));
    }
}

TEST_F(WindowsPlatform, ScanWithoutAUsableAdapterFails)
{
    // An IPv6 address alone does not make an adapter usable. The scan must fail, which differs
    // from a scan that ran and found no device.
    AddAdapter(kNameA, kMacA, nullptr, STANDIN_IPV6);
    EXPECT_EQ(-1, Scan(300));
    EXPECT_EQ(nullptr, devices_);
    EXPECT_EQ(1, CountMessages(-1, "No usable Ethernet found\n"));
}

TEST_F(WindowsPlatform, TenThousandAnswersToOneRequestAreAllListed)
{
    const int a = AddAdapter(kNameA, kMacA, "198.18.1.1/16");
    // One line stands for 10000 devices with consecutive serials. The last is 0x00100000 + 9999,
    // and 9999 is 0x270F, hence 0010270F below.
    AddDevice(a, "ONSET,00100000,02:00:5e:20:00:00,no,198.18.100.1,255.255.0.0,"
                 "198.18.255.255,count=10000");

    // All of the offers answer a single request, so they arrive in a burst; the capture memory and
    // the reading loop must keep up without a drop.
    ASSERT_EQ(10000, Scan(500));
    scan_status status;
    scan_get_status(&status);
    EXPECT_EQ(0u, status.dropped);
    EXPECT_NE(nullptr, Listed("00100000", 10000));
    EXPECT_NE(nullptr, Listed("0010270F", 10000));  // the last of them
}

TEST_F(WindowsPlatform, FramesTheCaptureHadNoRoomForAreCounted)
{
    // 64 KiB of capture memory hold about 540 offers of 120 bytes each.
    const int a = AddAdapter(kNameA, kMacA, "198.18.1.1/16", 0, 64 * 1024);
    AddDevice(a, "ONSET,00100000,02:00:5e:20:00:00,no,198.18.100.1,255.255.0.0,"
                 "198.18.255.255,count=2000");

    const int found = Scan(500);
    scan_status status;
    scan_get_status(&status);
    // Wide bounds around the 540 or so that fit: frames read while others still arrive make room
    // for more, so the exact number varies.
    EXPECT_GT(found, 400);
    EXPECT_LT(found, 2000);
    // Our own DISC comes back through the capture too, and may be dropped.
    EXPECT_GE(found + static_cast<long>(status.dropped), 2000);
    // What was listed and what was dropped must add up to the 2000 offers, or 2001 if the DISC was
    // dropped too. With 540 listed, for example, 1460 or 1461 are counted as dropped.
    EXPECT_LE(found + static_cast<long>(status.dropped), 2001);
    bool reported = false;
    for (const testutil::Message &m : g_messages)
        reported |= m.level < 0 && m.text.find("dropped") != std::string::npos;
    EXPECT_TRUE(reported) << "the drops are reported as an error";
}

TEST_F(WindowsPlatform, LateAnswerIsTakenByAPoll)
{
    const int a = AddAdapter(kNameA, kMacA, "198.18.1.1/24");
    AddDevice(a, kOnset);
    // TEMPO holds its answer back far beyond the 300 ms of quiet that end the scan, so the scan
    // lists ONSET alone.
    AddDevice(a, std::string(kTempo) + ",late=2000");

    int count = Scan(300);
    ASSERT_EQ(1, count);
    EXPECT_STREQ("0012ABCD", devices_[0].serial);
    // A poll does not wait: 0 means that no new device was there, and the list and count stay as
    // they were.
    EXPECT_EQ(0, poll_device_answer(&devices_, &count)) << "nothing new yet";

    const long long deadline = Now() + 6000;
    int polled = 0;
    // The loop also ends on a negative result, which the assertion below then reports. Six seconds
    // leave ample room for the late answer.
    while (polled == 0 && Now() < deadline) {
        Sleep(100);
        // Takes the address of the list as well as of the count, since adding a device may move
        // the list; pointers into it should not be kept across this call.
        polled = poll_device_answer(&devices_, &count);
    }
    ASSERT_EQ(1, polled) << "the late offer never came";
    ASSERT_EQ(2, count);
    EXPECT_STREQ("0034CDEF", devices_[1].serial);
    EXPECT_STREQ("TEMPO", devices_[1].product);
    // The offer was taken by the poll before, so it must not be reported or listed a second time.
    EXPECT_EQ(0, poll_device_answer(&devices_, &count));
    EXPECT_EQ(2, count);
}

// The STUP sent to the ONSET of kOnset through adapter A for a static
// 198.18.1.77/24, written by hand.  Its check sequence was computed apart
// from the code under test, with Python's zlib.crc32 over bytes 0 to 97,
// and is written least significant byte first.
const uint8_t kGoldenStup[DISC_FRAME_LEN] = {
    0x02, 0x00, 0x5e, 0x10, 0x00, 0x0a,             // 0: destination, the device's MAC
    0x02, 0x00, 0x5e, 0x00, 0x01, 0x01,             // 6: source, adapter A
    0x88, 0x63,                                     // 12: PPPoE Discovery
    0x11, 0x09, 0x00, 0x00, 0x00, 0x4e,             // 14: version/type, PADI, session 0, 78 tag bytes
    0x01, 0x01, 0x00, 0x14,                         // 20: Service-Name, 20 bytes
    'Z', 'E', 'L', 'M', 'O', 'R', ' ', 'D', 'I', 'S',
    'C', 'O', 'V', 'E', 'R', 'Y', ' ', 'M', 'A', 'C',
    0x01, 0x05, 0x00, 0x32,                         // 44: Vendor-Specific, 50 bytes
    0x00, 0x5a, 0x4c, 0x37,                         // 48: vendor identifier
    'S', 'T', 'U', 'P',                             // 52: code
    0x02, 0x00, 0x5e, 0x10, 0x00, 0x0a,             // 56: mac, as offered
    0x00, 0x12, 0xab, 0xcd,                         // 62: serial, as offered
    'O', 'N', 'S', 'E', 'T', 0x00, 0x00, 0x00,      // 66: product, as offered
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00,                         // 82: flags: static
    0xc6, 0x12, 0x01, 0x4d,                         // 86: ip 198.18.1.77
    0xff, 0xff, 0xff, 0x00,                         // 90: netmask 255.255.255.0
    0xc6, 0x12, 0x01, 0xff,                         // 94: broadcast 198.18.1.255, derived
    0xec, 0x06, 0x7d, 0xeb,                         // 98: CRC-32 0xeb7d06ec
};

TEST_F(WindowsPlatform, ConfigurationSendsTheStupBytesAndTheDeviceTakesThem)
{
    const int a = AddAdapter(kNameA, kMacA, "198.18.1.1/24");
    AddAdapter(kNameB, kMacB, "198.18.2.1/24");
    AddDevice(a, kOnset);
    ASSERT_EQ(1, Scan(300));

    // A copy, so the scan's list stays as it was. The fields not changed here, among them the
    // serial, the MAC and DHCP off, are those the device offered.
    device_info request = devices_[0];
    snprintf(request.ip, sizeof request.ip, "198.18.1.77");
    snprintf(request.netmask, sizeof request.netmask, "255.255.255.0");
    request.broadcast[0] = '\0';
    ASSERT_EQ(0, configure_device(&request));

    ASSERT_EQ(2, g_standin.sent_count(a)) << "the DISC, then the STUP";
    // Frame 0 is the scan's DISC, so the STUP is frame 1. Comparing whole vectors checks the
    // length along with every byte, the padding and the check sequence included.
    EXPECT_EQ(std::vector<uint8_t>(kGoldenStup, kGoldenStup + sizeof kGoldenStup), Sent(a, 1));
    // The request goes out where the device's offer came in, not on every adapter as a DISC does.
    EXPECT_EQ(1, g_standin.sent_count(1)) << "only the DISC on the other adapter";

    // A new scan asks the simulated device itself, so these values show that it accepted the frame
    // and not merely that it was sent.
    ASSERT_EQ(1, Scan(300));
    EXPECT_STREQ("198.18.1.77", devices_[0].ip);
    EXPECT_STREQ("198.18.1.255", devices_[0].broadcast);
    EXPECT_EQ(0, devices_[0].dhcp);
}

// ---- Names for people -------------------------------------------------------

std::string Utf8(const wchar_t *wide)
{
    // The length of -1 makes the call convert up to and including the terminator, so text is a
    // complete C string.
    char text[1024] = "";
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof text, NULL, NULL);
    return text;
}

// Every adapter the system lists, by Npcap's name for it (the system's
// "{GUID}" behind \Device\NPF_, its letters in either case): its friendly
// name and description as the system words them.  In the test's network
// namespace Wine lists its loopback adapter at least.
TEST(WindowsAdapterNames, NpcapNameGivesTheSystemsNames)
{
    // The structures and the strings they point to all lie in this one buffer, which must outlive
    // every use of list. A buffer too small for the system's adapters fails the assertion below.
    ULONG bytes = 256 * 1024;
    std::vector<char> buffer(bytes);
    IP_ADAPTER_ADDRESSES *list = reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data());
    ASSERT_EQ(static_cast<ULONG>(NO_ERROR), GetAdaptersAddresses(AF_UNSPEC, 0, NULL, list, &bytes));
    int named = 0;
    for (const IP_ADAPTER_ADDRESSES *adapter = list; adapter != NULL; adapter = adapter->Next) {
        const std::string guid = adapter->AdapterName;
        SCOPED_TRACE(guid);
        ASSERT_EQ('{', guid[0]);
        std::string lower = guid;
        // Lowers the copy in place. GUID letters may come in either case, so both spellings must
        // find the same adapter.
        CharLowerA(&lower[0]);
        for (const std::string &spelling : {guid, lower}) {
            // Filled with "x" beforehand, so that a call that leaves the buffers alone is not
            // mistaken for one that wrote an empty name.
            char friendly[ADAPTER_LABEL_LEN] = "x";
            char description[ADAPTER_LABEL_LEN] = "x";
            plat_adapter_names(("\\Device\\NPF_" + spelling).c_str(), friendly, description,
                               sizeof friendly);
            EXPECT_EQ(Utf8(adapter->FriendlyName), friendly);
            EXPECT_EQ(Utf8(adapter->Description), description);
            EXPECT_NE("", std::string(friendly));
        }
        named++;
    }
    EXPECT_GT(named, 0);
}

// A name the system does not know, or one that is not Npcap's, has no
// names for people; a name that does not fit is cut.
TEST(WindowsAdapterNames, UnknownAdaptersHaveNoneAndLongNamesAreCut)
{
    const char *const unknown[] = {kNameA, "\\Device\\NPF_Loopback", "\\Device\\NPF_", "eth0", ""};
    for (const char *name : unknown) {
        char friendly[ADAPTER_LABEL_LEN] = "x";
        char description[ADAPTER_LABEL_LEN] = "x";
        plat_adapter_names(name, friendly, description, sizeof friendly);
        EXPECT_STREQ("", friendly) << name;
        EXPECT_STREQ("", description) << name;
    }

    ULONG bytes = 256 * 1024;
    std::vector<char> buffer(bytes);
    IP_ADAPTER_ADDRESSES *list = reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data());
    ASSERT_EQ(static_cast<ULONG>(NO_ERROR), GetAdaptersAddresses(AF_UNSPEC, 0, NULL, list, &bytes));
    // One byte short of the whole name and its terminator.
    const std::string whole = Utf8(list->FriendlyName);
    // The cut name must keep at least one character, or it could not be told from the empty result
    // for an unknown adapter.
    ASSERT_GE(whole.size(), 2u);
    // A buffer of as many bytes as the name has leaves no room for the terminator: a name of 8
    // bytes must come back as its first 7. The description's buffer is equally long because one
    // size is passed for both.
    std::vector<char> friendly(whole.size());
    std::vector<char> description(whole.size());
    plat_adapter_names((std::string("\\Device\\NPF_") + list->AdapterName).c_str(),
                       friendly.data(), description.data(), friendly.size());
    EXPECT_EQ(whole.substr(0, whole.size() - 1), friendly.data());
}

} // namespace
