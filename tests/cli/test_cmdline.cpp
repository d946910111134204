// The command line of zmifsetup: switches, output, exit status, and that
// the information switches never open a window, with or without a display.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "run_process.h"

namespace {

using testutil::ProcessResult;
using testutil::RunProcess;

// Runs the built zmifsetup as a child process and judges it by exit status and captured output. A
// table pairs each argument list with the expected status and kind of output, and CheckCase runs
// one row; two tests walk that table, one with the display variables removed and one with them
// kept. Two more tests pass only -v, which the parser accepts, so the outcome depends on the
// display.
const int kTimeLimitMs = 15000;
// An exit status keeps only its low eight bits, so -1 arrives here as 255.
const int kFailureStatus = 255; // the toolkit's -1

enum Expect { kVersionOnly, kUsage, kError };

struct SwitchCase {
    std::vector<std::string> args;
    int status;
    Expect expect;
    const char *error_text; // part of the parser's complaint, for kError
};

const SwitchCase kSwitchCases[] = {
    {{"-V"}, 0, kVersionOnly, nullptr},
    {{"--version"}, 0, kVersionOnly, nullptr},
    {{"-V", "-h"}, 0, kVersionOnly, nullptr},
    {{"--help", "--version"}, 0, kVersionOnly, nullptr},
    {{"-h"}, 0, kUsage, nullptr},
    {{"--help"}, 0, kUsage, nullptr},
    {{"--bogus"}, kFailureStatus, kError, "bogus"},
    {{"-x"}, kFailureStatus, kError, "x"},
    {{"word"}, kFailureStatus, kError, "word"},
    {{"-v", "extra"}, kFailureStatus, kError, "extra"},
};

ProcessResult RunZmifsetup(const std::vector<std::string> &args, bool with_display)
{
    std::vector<std::string> argv = {ZMIFSETUP_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    // A bare name makes RunProcess remove that variable; with a display the list stays empty and
    // the child inherits the test's own environment.
    if (!with_display)
        env = {"DISPLAY", "WAYLAND_DISPLAY"};
    return RunProcess(argv, env, kTimeLimitMs);
}

void CheckUsage(const std::string &text)
{
    EXPECT_NE(text.find("ZELMOR - Vextra Admin Ethernet Setup"), std::string::npos) << text;
    EXPECT_NE(text.find("show this help message"), std::string::npos) << text;
    EXPECT_NE(text.find("Get server version"), std::string::npos) << text;
    EXPECT_NE(text.find("generate verbose log messages"), std::string::npos) << text;
    EXPECT_NE(text.find("--verbose"), std::string::npos) << text;
}

void CheckCase(const SwitchCase &c, bool with_display)
{
    SCOPED_TRACE(::testing::PrintToString(c.args) + (with_display ? " with display" : " without display"));
    ProcessResult r = RunZmifsetup(c.args, with_display);
    // ASSERT_TRUE returns from this function only, so the calling test's loop goes on to the next
    // row.
    ASSERT_TRUE(r.exited) << "still running: a window opened?";
    EXPECT_EQ(c.status, r.status) << r.out << r.err;
    const std::string all = r.out + r.err;
    switch (c.expect) {
    case kVersionOnly:
        // The comparison is exact, so in the rows that combine version and help any usage text
        // fails: version must win in either order.
        EXPECT_EQ("1.2.0\n", r.out);
        EXPECT_EQ("", r.err);
        break;
    case kUsage:
        CheckUsage(all);
        break;
    case kError:
        EXPECT_NE(all.find(c.error_text), std::string::npos) << all;
        CheckUsage(all);
        break;
    }
}

bool HaveDisplay()
{
    const char *display = getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

TEST(CommandLine, SwitchesWithoutDisplay)
{
    for (const SwitchCase &c : kSwitchCases)
        CheckCase(c, false);
}

TEST(CommandLine, SwitchesWithDisplay)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no display (run under xvfb-run)";
    for (const SwitchCase &c : kSwitchCases)
        CheckCase(c, true);
}

TEST(CommandLine, NormalStartWithoutDisplayFailsPlainly)
{
    ProcessResult r = RunZmifsetup({"-v"}, false);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(kFailureStatus, r.status);
    EXPECT_NE(r.err.find("display"), std::string::npos) << r.err;
}

// With a display the verbose switch starts the program normally: it keeps
// running with its window until it is ended.
TEST(CommandLine, VerboseStartsTheWindow)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no display (run under xvfb-run)";
    // With no environment changes the child keeps DISPLAY. Passing means running into the limit:
    // the full 3000 ms go by, the process is killed and exited is false.
    ProcessResult r = RunProcess({ZMIFSETUP_PATH, "-v"}, {}, 3000);
    EXPECT_FALSE(r.exited) << "ended at once with status " << r.status << ": " << r.err;
}

} // namespace
