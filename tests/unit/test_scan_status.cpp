// The step-wise scan's status without any adapter: what it says before any
// scan, and the one line each failure reason becomes for the programs.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "devlink.h"
#include "failure_cases.h"
#include "scan.h"

namespace {

scan_status Failed(int failure, const char *detail)
{
    scan_status status;
    memset(&status, 0, sizeof status);
    status.state = SCAN_ENDED_FAILED;
    status.failure = failure;
    snprintf(status.detail, sizeof status.detail, "%s", detail);
    return status;
}

std::string TextOf(const scan_status &status)
{
    char text[512];
    memset(text, 'x', sizeof text);
    EXPECT_EQ(0, scan_failure_text(&status, text, sizeof text));
    return text;
}

// What a program's list of adapter names and quiet period make of a scan's
// options: an empty list means every usable adapter.
TEST(ScanOptions, FromNamesAndQuietPeriod)
{
    static const char *const kTwo[] = {"zmeth0", "zmeth1"};
    struct Case {
        const char *const *names;
        int count;
        int quiet_ms;
        const char *const *adapters; // expected
        int adapter_count;
    };
    const Case kCases[] = {
        {kTwo, 2, 500, kTwo, 2},
        {kTwo, 0, 0, nullptr, 0},
        {nullptr, 3, 250, nullptr, 0},
    };
    for (const Case &c : kCases) {
        scan_options options;
        memset(&options, 0xA5, sizeof options);
        set_scan_options(&options, c.names, c.count, c.quiet_ms);
        EXPECT_EQ(c.adapters, options.adapters);
        EXPECT_EQ(c.adapter_count, options.adapter_count);
        EXPECT_EQ(c.quiet_ms, options.quiet_ms);
    }
}

// The scan's ceiling: 30 seconds, or six quiet periods once they are longer
// (a quiet period above 5 s).
TEST(ScanLimit, ThirtySecondsOrSixQuietPeriods)
{
    const struct {
        long long quiet_ms;
        long long limit_ms;
    } kCases[] = {
        {1, 30000},     {5000, 30000},      {5001, 30006},
        {10000, 60000}, {3600000, 21600000},
    };
    for (const auto &c : kCases)
        EXPECT_EQ(c.limit_ms, scan_limit_ms(c.quiet_ms)) << c.quiet_ms;
}

TEST(ScanStatus, NoScanBeforeTheFirstBegin)
{
    close_interfaces(); // forgets any scan an earlier test ran
    scan_status status;
    memset(&status, 0x5a, sizeof status);
    scan_get_status(&status);
    EXPECT_EQ(SCAN_IDLE, status.state);
    EXPECT_EQ(SCAN_FAILURE_NONE, status.failure);
    EXPECT_STREQ("", status.detail);
    EXPECT_EQ(0, status.found);
    EXPECT_EQ(0, status.ms_left);
    EXPECT_EQ(0u, status.dropped);

    EXPECT_EQ(SCAN_STEP_ENDED, scan_step(0, nullptr));
    scan_cancel(); // nothing to cancel
    scan_get_status(&status);
    EXPECT_EQ(SCAN_IDLE, status.state);

    device_info *devices = reinterpret_cast<device_info *>(&status); // must stay untouched
    EXPECT_EQ(-1, scan_device_list(&devices));
    EXPECT_EQ(reinterpret_cast<device_info *>(&status), devices);
    EXPECT_EQ(-1, scan_device_list(nullptr));

    int count = 0;
    devices = nullptr;
    EXPECT_EQ(0, poll_device_answer(&devices, &count)); // no adapter: nothing, quietly
    EXPECT_EQ(nullptr, devices);
}

TEST(ScanStatus, EachFailureIsOneLineWithItsRemedy)
{
    // The remedies name the system's own tools: each system's cases are in
    // a file of their own (failure_cases_<system>.cpp).
    const FailureCase kCommonCases[] = {
        {SCAN_FAILURE_CAPTURE, "eth0: That device is not up",
         "cannot capture frames on eth0: That device is not up"},
        {SCAN_FAILURE_ENUMERATION, "socket: Address family not supported by protocol",
         "cannot list the network adapters: socket: Address family not supported by protocol"},
        {SCAN_FAILURE_WAIT, "Bad file descriptor", "waiting for answers failed: Bad file descriptor"},
    };
    ASSERT_EQ(3u, kSystemFailureCaseCount) << "every failure with a remedy has its case";
    for (const FailureCase &c : kCommonCases)
        EXPECT_EQ(c.text, TextOf(Failed(c.failure, c.detail))) << c.failure;
    for (size_t i = 0; i < kSystemFailureCaseCount; i++) {
        const FailureCase &c = kSystemFailureCases[i];
        EXPECT_EQ(c.text, TextOf(Failed(c.failure, c.detail))) << c.failure;
    }
}

TEST(ScanStatus, OnlyAFailureHasAText)
{
    char text[64];
    for (int state : {SCAN_IDLE, SCAN_RUNNING, SCAN_ENDED_QUIET, SCAN_ENDED_LIMIT,
                      SCAN_ENDED_CANCELLED}) {
        scan_status status = Failed(SCAN_FAILURE_NO_ADAPTER, "");
        status.state = state;
        memset(text, 'x', sizeof text);
        EXPECT_EQ(-1, scan_failure_text(&status, text, sizeof text)) << state;
        EXPECT_STREQ("", text) << state;
    }
    EXPECT_EQ(-1, scan_failure_text(nullptr, text, sizeof text));
    scan_status failed = Failed(SCAN_FAILURE_NO_ADAPTER, "");
    EXPECT_EQ(-1, scan_failure_text(&failed, nullptr, 10));
}

TEST(ScanStatus, TextIsCutToTheGivenSize)
{
    char text[24];
    memset(text, 'x', sizeof text);
    scan_status status = Failed(SCAN_FAILURE_NO_PERMISSION, "eth0");
    ASSERT_EQ(0, scan_failure_text(&status, text, 16));
    EXPECT_STREQ("no permission t", text);
    EXPECT_EQ('x', text[16]); // nothing written past the size
}

// The warning for frames the captures dropped, or adapters lost: only when
// there were some, in any state (a running scan counts them too), with the
// count in it.
TEST(ScanStatus, DroppedFramesOrLostAdaptersGiveAWarning)
{
    char text[256];
    scan_status status;
    memset(&status, 0, sizeof status);
    status.state = SCAN_ENDED_QUIET;
    memset(text, 'x', sizeof text);
    EXPECT_EQ(-1, scan_warning_text(&status, text, sizeof text));
    EXPECT_STREQ("", text);

    for (int state : {SCAN_RUNNING, SCAN_ENDED_QUIET, SCAN_ENDED_LIMIT, SCAN_ENDED_CANCELLED}) {
        status.state = state;
        status.dropped = 1653;
        ASSERT_EQ(0, scan_warning_text(&status, text, sizeof text)) << state;
        EXPECT_STREQ("the capture dropped 1653 frames during the scan: the device list may be "
                     "incomplete; search again",
                     text);
    }
    // Adapters that could no longer be read, alone or with dropped frames.
    const struct {
        unsigned long dropped;
        int lost;
        const char *text;
    } kLost[] = {
        {0, 1,
         "an adapter could no longer be read during the scan (it disappeared or went down): the "
         "device list may be incomplete; search again"},
        {0, 3,
         "3 adapters could no longer be read during the scan (they disappeared or went down): "
         "the device list may be incomplete; search again"},
        {5, 1,
         "the capture dropped 5 frames during the scan; an adapter could no longer be read "
         "during the scan (it disappeared or went down): the device list may be incomplete; "
         "search again"},
    };
    for (const auto &c : kLost) {
        scan_status lost = status;
        lost.state = SCAN_ENDED_ADAPTERS_LOST;
        lost.dropped = c.dropped;
        lost.lost = c.lost;
        ASSERT_EQ(0, scan_warning_text(&lost, text, sizeof text)) << c.lost;
        EXPECT_STREQ(c.text, text);
    }
    EXPECT_EQ(-1, scan_warning_text(nullptr, text, sizeof text));
    EXPECT_EQ(-1, scan_warning_text(&status, nullptr, 10));
    memset(text, 'x', sizeof text);
    ASSERT_EQ(0, scan_warning_text(&status, text, 12));
    EXPECT_STREQ("the capture", text);
    EXPECT_EQ('x', text[12]);
}

} // namespace
