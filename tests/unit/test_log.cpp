// The diagnostic channel: formatting, the 1023-character cut, the sink and
// the default sink's streams.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "devlink.h"
#include "message_log.h"
#include "stream_capture.h"

namespace {

using testutil::g_messages;
using testutil::Message;
const auto RecordingSink = testutil::RecordMessage;

// Each test starts with the recording sink and ends with the default one.
class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The message list is shared between tests, so entries left by an earlier one would upset
        // the size checks and the indexes used below.
        g_messages.clear();
        set_log_callback(RecordingSink);
    }
    void TearDown() override { set_log_callback(nullptr); }
};


TEST_F(LogTest, FormatsAndPassesLevelUnchanged)
{
    log_message(-1, "Failed to set pcap filter: %s\n", "bad");
    log_message(5, "%s %d", "wait", 5);
    ASSERT_EQ(2u, g_messages.size());
    EXPECT_EQ(-1, g_messages[0].level);
    EXPECT_EQ("Failed to set pcap filter: bad\n", g_messages[0].text);
    EXPECT_EQ(5, g_messages[1].level);
    EXPECT_EQ("wait 5", g_messages[1].text);
}

TEST_F(LogTest, LongMessageIsCutAt1023Characters)
{
    std::string long_text(1500, 'x');
    // Indexes 0 to 1022 make up the 1023 characters kept. The two markers reveal a limit that is
    // off by one: one too short loses the A, one too long lets the B through.
    long_text[1022] = 'A'; // last character kept
    long_text[1023] = 'B'; // first character cut
    log_message(2, "%s", long_text.c_str());
    ASSERT_EQ(1u, g_messages.size());
    EXPECT_EQ(long_text.substr(0, 1023), g_messages[0].text);
}

TEST_F(LogTest, DoublePercentBecomesOnePercentSign)
{
    log_message(1, "100%% done\n");
    ASSERT_EQ(1u, g_messages.size());
    EXPECT_EQ("100% done\n", g_messages[0].text);
}

TEST_F(LogTest, NullSinkRestoresDefaultSink)
{
    set_log_callback(nullptr);
    testutil::StreamCapture out(1);
    log_message(3, "back to %s\n", "stdout");
    EXPECT_EQ("back to stdout\n", out.Take());
    // An empty list shows that the default sink replaced the recording one and does not run beside
    // it.
    EXPECT_TRUE(g_messages.empty());
}

struct StreamCase {
    int level;
    bool to_stderr;
};

// The sign of the level picks the stream: -1 and -3 go to standard error, while 0 counts with the
// positive levels.
const StreamCase kStreamCases[] = {{-1, true}, {-3, true}, {0, false}, {1, false},
                                   {2, false}, {3, false}, {5, false}};

TEST(DefaultSink, ErrorsGoToStderrTheRestToStdout)
{
    for (const StreamCase &c : kStreamCases) {
        SCOPED_TRACE(c.level);
        // The sink prints the text itself, never as a format.
        const char *text = "50% %s %d\n";
        // Both streams are captured in every case, so text that reaches the wrong one, or both, is
        // noticed.
        testutil::StreamCapture out(1);
        testutil::StreamCapture err(2);
        default_log_sink(c.level, text);
        // Both texts are taken before the checks, because a failed check prints its own report to
        // standard output.
        std::string err_text = err.Take();
        std::string out_text = out.Take();
        EXPECT_EQ(c.to_stderr ? text : "", err_text);
        EXPECT_EQ(c.to_stderr ? "" : text, out_text);
    }
}

} // namespace
