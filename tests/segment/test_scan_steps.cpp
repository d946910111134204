// How a scan ends, and the scan in steps, on a private segment: other
// senders on the workstation's own adapter, answers that never stop, late
// answers after the limit, the step-wise scan with cancel, the reason a
// scan gives when it cannot begin, and adapters that vanish in a scan.  Every test that could hang has a
// watchdog of its own.
#include <gtest/gtest.h>
#include <linux/if_packet.h>
#include <string.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "adapter.h"
#include "devlink.h"
#include "message_log.h"
#include "segment.h"
#include "watchdog.h"

namespace {

using testutil::g_messages;
using testutil::Watchdog;

const char kDeviceA[] = "ONSET,0012ABCD,02:00:5e:10:00:0a,no,198.18.0.10,255.255.255.0,";
const char kDeviceB[] = "TEMPO,0012ABCE,02:00:5e:10:00:0b,yes,198.18.0.11,255.255.0.0,";
const char kDeviceC[] = "KX2,00000001,02:00:5e:10:00:01,no,198.18.0.13,255.255.255.0,";

const char kLimitMessage[] =
    "Scan stopped at its limit of 30 s while answers kept coming; "
    "later answers are taken as late answers\n";

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

scan_status Status()
{
    scan_status status;
    memset(&status, 0x5a, sizeof status);
    scan_get_status(&status);
    return status;
}

class ScanSteps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_messages.clear();
        set_log_callback(testutil::RecordMessage);
        ASSERT_TRUE(seg_.ok()) << seg_.error();
    }
    void TearDown() override
    {
        free_device_list(&devices_);
        close_interfaces();
        seg_.Leave();
        set_log_callback(nullptr);
    }
    int Sim(int adapter, const std::vector<std::string> &args)
    {
        int sim = seg_.StartSim(adapter, args);
        EXPECT_GE(sim, 0) << seg_.error();
        return sim;
    }
    // The library runs only inside the segment's workstation namespace.
    bool Enter()
    {
        bool entered = seg_.Enter();
        EXPECT_TRUE(entered) << seg_.error();
        return entered;
    }

    segment::Segment seg_;
    device_info *devices_ = nullptr;
};

// Another program on the workstation sends PPPoE on the scanned adapter
// every half second (a second scan, pppd).  Its frames must not hold the
// scan open: it ends about five seconds after the device's answer.  Also
// where the kernel cannot keep outgoing frames off the capture (before
// Linux 4.20): then they wake the wait, which must still end in time.
TEST_F(ScanSteps, LocalPppoeSenderDoesNotHoldTheScanOpen)
{
    ASSERT_EQ(0, seg_.AddAdapter("198.18.0.1/24")) << seg_.error();
    int local = seg_.StartWsSim(0, {"--padi-every", "500"});
    ASSERT_GE(local, 0) << seg_.error();
    Sim(0, {"--device", kDeviceA});
    ASSERT_TRUE(Enter());

    for (bool older_kernel : {false, true}) {
        SCOPED_TRACE(older_kernel ? "outgoing frames reach the capture" : "kernel keeps them off");
        Watchdog dog(20, "a scan beside a local PPPoE sender");
        auto start = Clock::now();
        ASSERT_EQ(0, scan_begin(nullptr));
        if (older_kernel) {
            int zero = 0;
            ASSERT_EQ(0, setsockopt(pcap_fileno(iface_table[0].capture), SOL_PACKET,
                                    PACKET_IGNORE_OUTGOING, &zero, sizeof zero));
        }
        int found = 0;
        int step;
        while ((step = scan_step(10000, nullptr)) != SCAN_STEP_ENDED)
            found += step == SCAN_STEP_DEVICE;
        double seconds = SecondsSince(start);

        EXPECT_EQ(1, found);
        EXPECT_EQ(SCAN_ENDED_QUIET, Status().state);
        EXPECT_GE(seconds, 4.9);
        EXPECT_LT(seconds, 7.0) << "the local sender held the scan open";
    }
    EXPECT_TRUE(seg_.WaitForSimLines(local, "TX PADI", 20, 100)) << "it kept sending meanwhile";
}

// A device that repeats its offer every second keeps the scan from ever
// falling quiet: it ends at its 30-second limit, with the device listed
// once and the limit written.  A device that answers after that, 33
// seconds after the request, is taken by a poll as any late answer.
TEST_F(ScanSteps, EndlessAnswersEndTheScanAtItsLimitAndLaterOnesArePolled)
{
    Watchdog dog(60, "a scan held open by a repeating device");
    ASSERT_EQ(0, seg_.AddAdapter("198.18.0.1/24")) << seg_.error();
    int sim = Sim(0, {"--device", std::string(kDeviceA) + ",repeat=45,every=1000", "--device",
                      std::string(kDeviceB) + ",late=33000"});
    ASSERT_TRUE(Enter());

    auto start = Clock::now();
    ASSERT_EQ(1, discover_devices(&devices_));
    double seconds = SecondsSince(start);
    EXPECT_STREQ("0012ABCD", devices_[0].serial);
    EXPECT_GE(seconds, 29.9);
    EXPECT_LT(seconds, 31.5);
    EXPECT_EQ(1, testutil::CountMessages(1, kLimitMessage));
    EXPECT_EQ(SCAN_ENDED_LIMIT, Status().state);
    EXPECT_GE(testutil::CountMessages(2, "Serial 0012ABCD MAC 02:00:5e:10:00:0a already in list"),
              25);

    ASSERT_TRUE(seg_.WaitForSimLine(sim, "serial=0012ABCE", 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int count = 1;
    EXPECT_EQ(1, poll_device_answer(&devices_, &count));
    ASSERT_EQ(2, count);
    EXPECT_STREQ("0012ABCE", devices_[1].serial);
    EXPECT_EQ(0, poll_device_answer(&devices_, &count)) << "the repeated offers are known";
}

// Driven a step at a time, the scan hands over each device as it arrives,
// never waits longer than a step is given, and keeps what it found when
// cancelled: the adapters stay open for late answers.
TEST_F(ScanSteps, StepsHandOverDevicesAsTheyArriveAndCancelKeepsThem)
{
    Watchdog dog(20, "a step-wise scan");
    ASSERT_EQ(0, seg_.AddAdapter("198.18.0.1/24")) << seg_.error();
    Sim(0, {"--device", kDeviceA, "--device", std::string(kDeviceB) + ",late=1500", "--device",
            std::string(kDeviceC) + ",late=3000"});
    ASSERT_TRUE(Enter());

    auto start = Clock::now();
    ASSERT_EQ(0, scan_begin(nullptr));
    scan_status status = Status();
    EXPECT_EQ(SCAN_RUNNING, status.state);
    EXPECT_GT(status.ms_left, 4500);
    EXPECT_LE(status.ms_left, 5000);

    std::vector<std::string> serials;
    std::vector<double> arrived_ms;
    double longest_step_ms = 0;
    while (serials.size() < 2 && MsSince(start) < 5000) {
        device_info device;
        auto step_start = Clock::now();
        int step = scan_step(200, &device);
        longest_step_ms = std::max(longest_step_ms, MsSince(step_start));
        ASSERT_NE(SCAN_STEP_ENDED, step);
        if (step == SCAN_STEP_DEVICE) {
            serials.push_back(device.serial);
            arrived_ms.push_back(MsSince(start));
        }
        int none = 0;
        EXPECT_EQ(0, poll_device_answer(&devices_, &none)) << "the steps hand devices over";
    }
    ASSERT_EQ((std::vector<std::string>{"0012ABCD", "0012ABCE"}), serials);
    EXPECT_LT(arrived_ms[0], 1000);
    EXPECT_GE(arrived_ms[1], 1400);
    EXPECT_LT(longest_step_ms, 200 + 150); // scheduling slack on a busy machine

    status = Status();
    EXPECT_EQ(SCAN_RUNNING, status.state);
    EXPECT_EQ(2, status.found);
    EXPECT_GT(status.ms_left, 4000); // counted from B's answer

    auto zero_start = Clock::now();
    EXPECT_EQ(SCAN_STEP_NOTHING, scan_step(0, nullptr));
    EXPECT_LT(MsSince(zero_start), 20);

    scan_cancel();
    EXPECT_EQ(1, testutil::CountMessages(1, "Scan cancelled, 2 devices found\n"));
    status = Status();
    EXPECT_EQ(SCAN_ENDED_CANCELLED, status.state);
    EXPECT_EQ(SCAN_FAILURE_NONE, status.failure);
    EXPECT_EQ(2, status.found);
    EXPECT_EQ(0, status.ms_left);
    EXPECT_EQ(0u, status.dropped);
    auto ended_start = Clock::now();
    EXPECT_EQ(SCAN_STEP_ENDED, scan_step(1000, nullptr));
    EXPECT_LT(MsSince(ended_start), 20);

    int count = scan_device_list(&devices_);
    ASSERT_EQ(2, count);
    EXPECT_STREQ("0012ABCE", devices_[0].serial); // newest offer first
    EXPECT_STREQ("0012ABCD", devices_[1].serial);
    EXPECT_STREQ("TEMPO", devices_[0].product);

    // C answers after the cancel: the adapter is still open for it.
    bool polled = false;
    while (!polled && MsSince(start) < 6000) {
        polled = poll_device_answer(&devices_, &count) == 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(polled);
    ASSERT_EQ(3, count);
    EXPECT_STREQ("00000001", devices_[2].serial);
}

// More answers than the capture holds arrive while nothing reads them:
// every one is either listed or counted as dropped, the count is written
// as an error and given with the status.  (How many the capture holds
// unread depends on how fast they come: each of its blocks is handed over
// full, or 2 ms after its first frame; a reading scan takes them as they
// come, see bench/README.md.)
TEST_F(ScanSteps, FramesTheCaptureDroppedAreCountedAndReported)
{
    Watchdog dog(40, "a scan with more answers than its capture holds");
    ASSERT_EQ(0, seg_.AddAdapter("198.18.0.1/16")) << seg_.error();
    const int kDevices = 24000; // more than 4 MiB hold, however full its blocks
    int sim = Sim(0, {"--device", "VORTEX,20000000,02:00:5e:00:00:00,no,198.18.1.1,255.255.0.0,,"
                                  "count=" + std::to_string(kDevices)});
    ASSERT_TRUE(Enter());
    scan_options options = {};
    options.quiet_ms = 1000;
    ASSERT_EQ(0, scan_begin(&options));
    ASSERT_TRUE(seg_.WaitForSimLines(sim, "TX OFER", kDevices, 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    scan_status status = Status();
    EXPECT_EQ(SCAN_RUNNING, status.state);
    EXPECT_GT(status.dropped, 0u) << "counted while the scan runs";

    int found = 0;
    int step;
    while ((step = scan_step(1000, nullptr)) != SCAN_STEP_ENDED)
        found += step == SCAN_STEP_DEVICE;
    status = Status();
    EXPECT_EQ(SCAN_ENDED_QUIET, status.state);
    EXPECT_EQ(found, status.found);
    EXPECT_GT(found, 0);
    EXPECT_GT(status.dropped, 0u);
    EXPECT_EQ((unsigned long)kDevices, found + status.dropped);
    EXPECT_EQ(1, testutil::CountMessages(-1, "Capture on zmeth0 dropped " +
                                                 std::to_string(status.dropped) +
                                                 " frames during the scan: the device list may "
                                                 "be incomplete\n"));
}

// A step never waits past the scan's end: with a short quiet period, a
// long step returns as soon as the scan falls quiet.
TEST_F(ScanSteps, StepEndsWithTheQuietPeriod)
{
    Watchdog dog(20, "a step past the scan's end");
    ASSERT_EQ(0, seg_.AddAdapter("198.18.0.1/24")) << seg_.error();
    ASSERT_TRUE(Enter());
    scan_options options = {};
    options.quiet_ms = 300;

    auto start = Clock::now();
    ASSERT_EQ(0, scan_begin(&options));
    EXPECT_EQ(SCAN_STEP_ENDED, scan_step(5000, nullptr));
    double waited = MsSince(start);
    EXPECT_GE(waited, 290);
    EXPECT_LT(waited, 1000);
    EXPECT_EQ(SCAN_ENDED_QUIET, Status().state);
    EXPECT_EQ(0, scan_device_list(&devices_));
    EXPECT_EQ(nullptr, devices_);
}

// A caller that steps late does not lose answers: frames that wait unread
// when the quiet period has passed were not silence, so the scan takes
// them before it ends.
TEST_F(ScanSteps, AnswersWaitingUnreadOutliveTheQuietPeriod)
{
    Watchdog dog(20, "a late step over waiting answers");
    ASSERT_EQ(0, seg_.AddAdapter("198.18.0.1/24")) << seg_.error();
    int sim = Sim(0, {"--device", kDeviceA, "--device", kDeviceB});
    ASSERT_TRUE(Enter());
    scan_options options = {};
    options.quiet_ms = 300;

    ASSERT_EQ(0, scan_begin(&options));
    ASSERT_TRUE(seg_.WaitForSimLines(sim, "TX OFER", 2, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(900)); // a busy caller
    int found = 0;
    int step;
    while ((step = scan_step(1000, nullptr)) != SCAN_STEP_ENDED)
        found += step == SCAN_STEP_DEVICE;
    EXPECT_EQ(2, found);
    EXPECT_EQ(SCAN_ENDED_QUIET, Status().state);
    EXPECT_EQ(2, scan_device_list(&devices_));
}

// When no adapter can be used, the reason comes with the status while the
// documented results and messages stay as they were; afterwards polling
// for late answers has nothing to wait on and says nothing.
TEST_F(ScanSteps, FailedScanGivesItsReasonAndPollsStayQuiet)
{
    struct Case {
        const char *name;
        bool adapter; // one adapter without IPv4, or only the loopback
        int failure;
        const char *detail;
        const char *text_part;
    };
    const Case kCases[] = {
        {"only the loopback", false, SCAN_FAILURE_NO_ADAPTER, "", "no Ethernet adapter was found"},
        {"no IPv4 address", true, SCAN_FAILURE_NO_IPV4, "zmeth0",
         "no Ethernet adapter has an IPv4 address (zmeth0)"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        segment::Segment seg;
        ASSERT_TRUE(seg.ok()) << seg.error();
        if (c.adapter) {
            ASSERT_EQ(0, seg.AddAdapter(nullptr)) << seg.error();
        }
        ASSERT_TRUE(seg.Enter()) << seg.error();
        g_messages.clear();

        EXPECT_EQ(-1, discover_devices(&devices_));
        EXPECT_EQ(nullptr, devices_);
        EXPECT_EQ(1, testutil::CountMessages(-1, "No usable Ethernet found\n"));
        scan_status status = Status();
        EXPECT_EQ(SCAN_ENDED_FAILED, status.state);
        EXPECT_EQ(c.failure, status.failure);
        EXPECT_STREQ(c.detail, status.detail);
        char text[512];
        ASSERT_EQ(0, scan_failure_text(&status, text, sizeof text));
        EXPECT_EQ(0u, std::string(text).find(c.text_part)) << text;
        EXPECT_EQ(SCAN_STEP_ENDED, scan_step(1000, nullptr));

        g_messages.clear();
        int count = 0;
        for (int tick = 0; tick < 3; tick++)
            EXPECT_EQ(0, poll_device_answer(&devices_, &count));
        EXPECT_TRUE(g_messages.empty()) << g_messages[0].text;
        close_interfaces();
        seg.Leave();
    }
}

// The window's label and checks need the adapter each device answered on:
// after a real scan over two adapters, every record (a late answer too)
// names its own, and check_setup judges against the devices just found.
TEST_F(ScanSteps, EachDeviceNamesTheAdapterItAnsweredOn)
{
    ASSERT_EQ(0, seg_.AddAdapter("198.18.0.1/24")) << seg_.error();
    ASSERT_EQ(1, seg_.AddAdapter("198.19.4.1/22")) << seg_.error();
    Sim(0, {"--device", kDeviceA});
    Sim(1, {"--device", kDeviceB, "--device", std::string(kDeviceC) + ",late=1500"});
    ASSERT_TRUE(Enter());
    Watchdog dog(20, "a scan over two adapters");

    scan_options options = {};
    options.quiet_ms = 500;
    int count = discover_devices_with(&devices_, &options);
    ASSERT_EQ(2, count);
    EXPECT_EQ(2, Status().adapters);
    for (int i = 0; i < count; i++) {
        adapter_info adapter;
        ASSERT_EQ(0, device_adapter(&devices_[i], &adapter)) << devices_[i].serial;
        char text[64];
        ASSERT_EQ(0, adapter_text(&adapter, text, sizeof text));
        bool is_a = strcmp(devices_[i].serial, "0012ABCD") == 0;
        EXPECT_STREQ(is_a ? "zmeth0, 198.18.0.1/24" : "zmeth1, 198.19.4.1/22", text);
        EXPECT_STREQ(is_a ? "02:00:00:00:01:00" : "02:00:00:00:01:01", adapter.mac);
    }

    // The late answer came through zmeth1 as well.
    int polled = 0;
    for (int tick = 0; tick < 40 && polled == 0; tick++) {
        polled = poll_device_answer(&devices_, &count);
        if (polled == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(1, polled);
    adapter_info late;
    ASSERT_EQ(0, device_adapter(&devices_[count - 1], &late));
    EXPECT_STREQ("00000001", devices_[count - 1].serial);
    EXPECT_STREQ("zmeth1", late.name);

    // Checks against what the scan found, for device A on zmeth0.
    device_info request = devices_[0];
    for (int i = 0; i < count; i++)
        if (strcmp(devices_[i].serial, "0012ABCD") == 0)
            request = devices_[i];
    struct Case {
        const char *ip;
        const char *mask;
        int verdict;
    };
    static const Case kCases[] = {
        {"198.18.0.50", "255.255.255.0", SETUP_OK},
        {"198.18.0.13", "255.255.255.0", SETUP_CONFLICT},  // the late KX2's address
        {"198.19.4.50", "255.255.252.0", SETUP_WARNING},   // zmeth1's subnet, not zmeth0's
        {"198.18.0.255", "255.255.255.0", SETUP_REFUSED},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.ip);
        snprintf(request.ip, sizeof request.ip, "%s", c.ip);
        snprintf(request.netmask, sizeof request.netmask, "%s", c.mask);
        setup_check check;
        EXPECT_EQ(c.verdict, check_setup(&request, &check)) << check.message;
        EXPECT_STREQ("zmeth0", check.adapter.name);
    }

    // A closed library knows no adapter of any device.
    close_interfaces();
    adapter_info gone;
    EXPECT_EQ(-1, device_adapter(&devices_[0], &gone));
}

// A step hands out the adapter with the device, the one device_adapter
// finds for it afterwards; and a set-up goes out through the checks:
// allowed, kept back without the caller's word, sent with it, never when
// refused.
TEST_F(ScanSteps, StepsHandOutTheAdapterAndSetUpsGoThroughTheChecks)
{
    ASSERT_EQ(0, seg_.AddAdapter("198.18.0.1/24")) << seg_.error();
    ASSERT_EQ(1, seg_.AddAdapter("198.19.4.1/22")) << seg_.error();
    Sim(0, {"--device", kDeviceA});
    Sim(1, {"--device", kDeviceB});
    ASSERT_TRUE(Enter());
    Watchdog dog(20, "a step-wise scan over two adapters");

    scan_options options = {};
    options.quiet_ms = 500;
    ASSERT_EQ(0, scan_begin(&options));
    std::vector<device_info> found;
    int step;
    for (;;) {
        device_info device;
        adapter_info adapter;
        memset(&adapter, 0x55, sizeof adapter);
        step = scan_step_with(1000, &device, &adapter);
        if (step == SCAN_STEP_ENDED)
            break;
        if (step != SCAN_STEP_DEVICE) {
            adapter_info zero;
            memset(&zero, 0, sizeof zero);
            EXPECT_EQ(0, memcmp(&zero, &adapter, sizeof adapter)) << "no device, no adapter";
            continue;
        }
        adapter_info looked_up;
        ASSERT_EQ(0, device_adapter(&device, &looked_up)) << device.serial;
        EXPECT_EQ(0, memcmp(&looked_up, &adapter, sizeof adapter)) << device.serial;
        EXPECT_STREQ(strcmp(device.serial, "0012ABCD") == 0 ? "zmeth0" : "zmeth1", adapter.name);
        found.push_back(device);
    }
    ASSERT_EQ(2u, found.size());

    device_info request = strcmp(found[0].serial, "0012ABCD") == 0 ? found[0] : found[1];
    struct Case {
        const char *ip;
        const char *mask;
        int despite;
        int sending;
        int verdict;
    };
    static const Case kCases[] = {
        {"198.19.4.50", "255.255.252.0", 0, SETUP_KEPT_BACK, SETUP_WARNING},
        {"198.18.0.255", "255.255.255.0", 1, SETUP_NOT_ALLOWED, SETUP_REFUSED},
        {"198.19.4.50", "255.255.252.0", 1, SETUP_SENT, SETUP_WARNING},
        {"198.18.0.50", "255.255.255.0", 0, SETUP_SENT, SETUP_OK},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.ip);
        snprintf(request.ip, sizeof request.ip, "%s", c.ip);
        snprintf(request.netmask, sizeof request.netmask, "%s", c.mask);
        setup_check check;
        device_info sent;
        EXPECT_EQ(c.sending, configure_checked(&request, c.despite, &check, &sent))
            << check.message;
        EXPECT_EQ(c.verdict, check.verdict);
        EXPECT_STREQ(c.ip, sent.ip);
        if (c.sending == SETUP_SENT) {
            EXPECT_STRNE("", sent.broadcast) << "the record as sent, its broadcast derived";
        }
    }
}

// Messages that begin with prefix.
int MessagesStartingWith(const std::string &prefix)
{
    int count = 0;
    for (const testutil::Message &m : g_messages)
        count += m.text.rfind(prefix, 0) == 0;
    return count;
}

// An adapter that vanishes in the middle of a scan is said once, and the
// scan goes on with the others: a device that answers later on another
// adapter is still listed, and the scan's warning says the list may be
// incomplete.
TEST_F(ScanSteps, AnAdapterThatVanishesIsSaidOnceAndTheOthersGoOn)
{
    ASSERT_EQ(0, seg_.AddAdapter("198.18.0.1/24")) << seg_.error();
    ASSERT_EQ(1, seg_.AddAdapter("198.19.0.1/24")) << seg_.error();
    Sim(0, {"--device", std::string(kDeviceA) + ",late=1500"});
    Sim(1, {"--device", kDeviceB});
    ASSERT_TRUE(Enter());
    Watchdog dog(30, "a scan that loses one adapter of two");
    scan_options options;
    set_scan_options(&options, nullptr, 0, 2500);
    ASSERT_EQ(0, scan_begin(&options));
    ASSERT_EQ(2, iface_count);
    int found = 0;
    int step = SCAN_STEP_NOTHING;
    while (found == 0 && (step = scan_step(5000, nullptr)) != SCAN_STEP_ENDED)
        found += step == SCAN_STEP_DEVICE;
    ASSERT_EQ(1, found) << "the TEMPO on zmeth1 answers at once";
    ASSERT_TRUE(seg_.Ip("link del " + seg_.WsIfName(1))) << seg_.error();
    while ((step = scan_step(5000, nullptr)) != SCAN_STEP_ENDED)
        found += step == SCAN_STEP_DEVICE;

    EXPECT_EQ(2, found) << "the ONSET answered later on zmeth0";
    const scan_status status = Status();
    EXPECT_EQ(SCAN_ENDED_QUIET, status.state);
    EXPECT_EQ(1, status.lost);
    EXPECT_EQ(1, MessagesStartingWith("GetNextPacket failed: ")) << "said once";
    EXPECT_EQ(1, testutil::CountMessages(-1, "Adapter zmeth1 could no longer be read during the "
                                             "scan: the device list may be incomplete\n"));
    char warning[256];
    ASSERT_EQ(0, scan_warning_text(&status, warning, sizeof warning));
    EXPECT_STREQ("an adapter could no longer be read during the scan (it disappeared or went "
                 "down): the device list may be incomplete; search again",
                 warning);
}

// With no adapter left the scan ends at once, keeping what it found,
// instead of waiting out its quiet period for answers that cannot come.
TEST_F(ScanSteps, WithNoAdapterLeftTheScanEnds)
{
    ASSERT_EQ(0, seg_.AddAdapter("198.18.0.1/24")) << seg_.error();
    Sim(0, {"--device", kDeviceA});
    ASSERT_TRUE(Enter());
    Watchdog dog(30, "a scan that loses its only adapter");
    scan_options options;
    set_scan_options(&options, nullptr, 0, 10000);
    ASSERT_EQ(0, scan_begin(&options));
    int found = 0;
    int step = SCAN_STEP_NOTHING;
    while (found == 0 && (step = scan_step(5000, nullptr)) != SCAN_STEP_ENDED)
        found += step == SCAN_STEP_DEVICE;
    ASSERT_EQ(1, found);
    const auto deleted = Clock::now();
    ASSERT_TRUE(seg_.Ip("link del " + seg_.WsIfName(0))) << seg_.error();
    while ((step = scan_step(5000, nullptr)) != SCAN_STEP_ENDED)
        found += step == SCAN_STEP_DEVICE;

    EXPECT_LT(SecondsSince(deleted), 2.0) << "the scan waited for answers that could not come";
    const scan_status status = Status();
    EXPECT_EQ(SCAN_ENDED_ADAPTERS_LOST, status.state);
    EXPECT_EQ(1, status.found);
    EXPECT_EQ(1, status.lost);
    EXPECT_EQ(1, MessagesStartingWith("GetNextPacket failed: "));
    ASSERT_EQ(1, scan_device_list(&devices_));
    EXPECT_STREQ("0012ABCD", devices_[0].serial);
}

} // namespace
