// When the next step of a search comes, and what the lines under the
// filters say while it runs: plain rules, no window.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "logic/activity.h"
#include "logic/progresstext.h"
#include "logic/searchend.h"

namespace {

TEST(SearchSteps, NextStepByWhatTheLastOneFound)
{
    struct Case {
        const char *name;
        // The state is filled by position, so the order of its members matters to every case
        // below.
        ScanStepState state;
        int delayMs;
        bool watch;
    };
    // The third value counts towards the moment held rows are due. With 30 gone, 70 ms remain;
    // with 400 the moment has passed and the delay falls to the short 15 ms, not below zero. The
    // long delay of 1000 ms appears only where the plan also watches, since the scanner can then
    // cut the wait short.
    const Case kCases[] = {
        {"answers come", {true, true, 0, true, true}, 15, false},
        {"answers come, nothing to watch", {true, false, 0, false, false}, 15, false},
        {"rows held back, due in 70 ms", {false, true, 30, true, true}, 70, false},
        {"rows held back, overdue", {false, true, 400, true, true}, 15, false},
        {"quiet, the scanner can wake us", {false, false, 0, true, true}, 1000, true},
        {"quiet, nothing to watch, devices listed", {false, false, 0, true, false}, 60, false},
        {"quiet, nothing to watch, none yet", {false, false, 0, false, false}, 15, false},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const ScanStepPlan plan = NextScanStep(c.state);
        EXPECT_EQ(c.delayMs, plan.delayMs);
        EXPECT_EQ(c.watch, plan.watch);
    }
}

TEST(SearchSteps, LinesCountDevicesAndSeconds)
{
    // Seconds left are rounded up: 3200 ms and 3100 ms both read 4 s, so the line does not say 0
    // while time remains. Time taken is rounded to the nearest tenth instead: 5249 ms gives 5.2 s
    // and 5250 ms gives 5.3 s. Zero takes the plural, and one the singular.
    EXPECT_EQ("Searching: 0 devices found, 5 s left", ScanProgressText(0, 5000));
    EXPECT_EQ("Searching: 1 device found, 4 s left", ScanProgressText(1, 3200));
    EXPECT_EQ("Searching: 9 found, 2 shown, 4 s left", FilteredScanProgressText(9, 2, 3100));
    EXPECT_EQ("1 device on 2 adapters, 5.2 s", SearchResultText(1, 2, 5249));
    EXPECT_EQ("0 devices on 1 adapter, 5.3 s", SearchResultText(0, 1, 5250));
    EXPECT_EQ("r; 9 found, 2 shown", IdleLineText("r", true, 9, 2));
    EXPECT_EQ("Waiting for 3 devices to take their new settings: 5 s",
              BatchSettleProgressText(3, 4001));
}

// Text from outside: control characters (C0, DEL, C1 in UTF-8) shown as
// '?', line feeds and other characters kept.
TEST(SearchSteps, TextFromOutsideShowsNoControlCharacter)
{
    // The C1 case is written as two literals because a hex escape takes every hex digit after it
    // and would swallow the "31". Its two bytes become a single '?'. The no-break space starts
    // with the same byte, c2, and is kept, so the first byte alone must not decide.
    const struct {
        const char *in, *out;
    } kCases[] = {
        {"plain", "plain"},
        {"two\nlines", "two\nlines"},
        {"bell\a and escape\x1b[2J", "bell? and escape?[2J"},
        {"del\x7f", "del?"},
        {"c1 \xc2\x9b" "31m", "c1 ?31m"},
        {"caf\xc3\xa9 \xc2\xa0space", "caf\xc3\xa9 \xc2\xa0space"},
    };
    for (const auto &c : kCases)
        EXPECT_EQ(c.out, ShownPlain(c.in)) << c.in;
    // The first letter becomes a capital and a full stop is added. An empty text stays empty and
    // does not turn into a lone full stop.
    EXPECT_EQ("Cannot capture.", AsSentenceText("cannot capture"));
    EXPECT_EQ("", AsSentenceText(""));
}

TEST(SearchSteps, NothingFoundWithoutLinkNamesTheAdapters)
{
    scan_status status;
    memset(&status, 0, sizeof status);
    status.state = SCAN_ENDED_QUIET;
    const std::vector<Message> boxes =
        SearchEndMessages(status, "", 0, 0, "zmeth0: no link\x1b");
    // Exactly one box is expected, and the test stops here if there is none, before the first one
    // is read.
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(MessageKind::Warning, boxes[0].kind);
    // Finding the text at position 0 means the message starts with it; more may follow. The escape
    // character in the adapter's note must already be a '?'.
    EXPECT_EQ(0u, boxes[0].text.find("No products found on network!\n\nzmeth0: no link?\n\n"))
        << boxes[0].text;
}

} // namespace

namespace {

// Devices that answered after the search are counted on its result line.
TEST(SearchSteps, LateAnswersAreCounted)
{
    // A count of zero leaves the line as it is, and an empty line stays empty whatever the count.
    // The late part is added before the filter's part, so the idle line reads result, late
    // answers, then found and shown.
    const std::string result = "7 devices on 3 adapters, 5.1 s";
    EXPECT_EQ(result, WithLateAnswers(result, 0));
    EXPECT_EQ(result + "; 1 late, listed last", WithLateAnswers(result, 1));
    EXPECT_EQ(result + "; 12 late, listed last", WithLateAnswers(result, 12));
    EXPECT_EQ("", WithLateAnswers("", 3)) << "no search, no line";
    EXPECT_EQ(result + "; 2 late, listed last; 9 found, 2 shown",
              IdleLineText(WithLateAnswers(result, 2), true, 9, 2));
}

} // namespace
