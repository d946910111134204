// The library's messages reach the toolkit's log through LogCallback with
// the level mapping of the application.
#include <gtest/gtest.h>
#include <wx/log.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "devlink.h"
#include "zmifsetupapp.h"

namespace {

struct LoggedRecord {
    wxLogLevel level;
    wxString text;
    wxString func;
};

// Catches every record that reaches the toolkit's log.
class CaptureLog : public wxLog
{
public:
    std::vector<LoggedRecord> records;

protected:
    void DoLogRecord(wxLogLevel level, const wxString &msg, const wxLogRecordInfo &info) override
    {
        records.push_back({level, msg, info.func});
    }
};

// Installs a capture target and verbose setting for one test, then restores.
class LogCallbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous_ = wxLog::SetActiveTarget(&capture_);
        previousVerbose_ = wxLog::GetVerbose();
    }
    void TearDown() override
    {
        wxLog::SetActiveTarget(previous_);
        wxLog::SetVerbose(previousVerbose_);
    }
    CaptureLog capture_;
    wxLog *previous_ = nullptr;
    bool previousVerbose_ = false;
};

struct SinkCase {
    int level;
    const char *text;
    bool verbose;
    bool reaches_log;
    wxLogLevel logged_level;
    const char *logged_text;
};

const SinkCase kSinkCases[] = {
    {-1, "adapter failed\n", false, true, wxLOG_Error, "adapter failed"},
    {-7, "any negative level\n", false, true, wxLOG_Error, "any negative level"},
    {0, "notice\n", false, true, wxLOG_Info, "notice"},
    {1, "progress\n", true, true, wxLOG_Info, "progress"},
    {1, "progress\n", false, false, 0, ""},
    {2, "detail\n", true, true, wxLOG_Info, "detail"},
    {2, "two line ends\n\n", true, true, wxLOG_Info, "two line ends\n"},
    {2, "no line end", true, true, wxLOG_Info, "no line end"},
    {2, "50% of %s and %d\n", true, true, wxLOG_Info, "50% of %s and %d"},
    {3, "frame trace\n", true, false, 0, ""},
    {5, "wait trace\n", true, false, 0, ""},
};

TEST_F(LogCallbackTest, MapsLevelsAndStripsOneLineEnd)
{
    for (const SinkCase &c : kSinkCases) {
        SCOPED_TRACE(c.text);
        capture_.records.clear();
        wxLog::SetVerbose(c.verbose);
        LogCallback(c.level, c.text);
        if (!c.reaches_log) {
            EXPECT_TRUE(capture_.records.empty());
            continue;
        }
        ASSERT_EQ(1u, capture_.records.size());
        EXPECT_EQ(c.logged_level, capture_.records[0].level);
        EXPECT_EQ(wxString(c.logged_text), capture_.records[0].text);
        EXPECT_EQ(wxString("LogCallback"), capture_.records[0].func);
    }
}

TEST_F(LogCallbackTest, EmptyTextIsPassedOnEmpty)
{
    wxLog::SetVerbose(true);
    LogCallback(2, "");
    ASSERT_EQ(1u, capture_.records.size());
    EXPECT_EQ(wxString(), capture_.records[0].text);
}

// The application installs LogCallback at start-up, so library messages
// arrive formatted and without their line end.
TEST_F(LogCallbackTest, ApplicationRoutesLibraryMessages)
{
    wxLog::SetVerbose(true);
    log_message(2, "Device: %s taken\n", "zmeth0");
    log_message(-1, "%d%% failed\n", 100);
    ASSERT_EQ(2u, capture_.records.size());
    EXPECT_EQ(wxString("Device: zmeth0 taken"), capture_.records[0].text);
    EXPECT_EQ(wxLOG_Error, capture_.records[1].level);
    EXPECT_EQ(wxString("100% failed"), capture_.records[1].text);
}

// A stream buffer that counts how often its stream was flushed and keeps
// only what was flushed: what is still buffered is not yet written.
class FlushCountingBuffer : public std::stringbuf
{
public:
    int flushes = 0;
    std::string written;

protected:
    int sync() override
    {
        flushes++;
        written = str();
        return 0;
    }
};

// The standard-output copy of the log writes each message whole, and
// flushes at the end of each turn of the event loop (the toolkit flushes
// the log when it goes idle), errors and warnings at once: a run
// redirected to a file, or killed, loses at most the last turn's details,
// and a search's many messages are not written to the system one by one.
TEST(FlushingLogStream, FlushesAfterEachTurnOfTheLoopAndErrorsAtOnce)
{
    FlushCountingBuffer buffer;
    std::ostream stream(&buffer);
    FlushingLogStream log(&stream);
    wxLog *previous = wxLog::SetActiveTarget(&log);
    wxLogMessage("first message");
    wxLogMessage("second message");
    EXPECT_EQ(0, buffer.flushes);
    wxTheApp->ProcessIdle();
    EXPECT_EQ(1, buffer.flushes);
    const size_t first = buffer.written.find("first message\n");
    EXPECT_NE(std::string::npos, first) << buffer.written;
    EXPECT_LT(first, buffer.written.find("second message\n")) << buffer.written;
    wxLogMessage("third message");
    wxLogError("an error");
    EXPECT_EQ(2, buffer.flushes);
    EXPECT_NE(std::string::npos, buffer.written.find("third message\n")) << buffer.written;
    EXPECT_NE(std::string::npos, buffer.written.find("an error\n")) << buffer.written;
    wxLogWarning("a warning");
    EXPECT_EQ(3, buffer.flushes);
    EXPECT_NE(std::string::npos, buffer.written.find("a warning\n")) << buffer.written;
    wxLog::SetActiveTarget(previous);
}

// Its lines are the toolkit's own, word for word, time stamps included,
// however many messages come in one second: the same records written by
// a plain log stream read the same.
TEST(FlushingLogStream, WritesTheToolkitsLinesWordForWord)
{
    const wxString savedFormat = wxLog::GetTimestamp();
    const wxLongLong_t kStart = 1700000000000LL; // a whole second, UTC
    const wxLongLong_t kTimes[] = {kStart, kStart + 1, kStart + 999, kStart + 1000,
                                   kStart + 1500, kStart + 61000, kStart + 500};
    for (const wxString &format : {wxString("%X"), wxString("%H:%M:%S.%l"), wxString()}) {
        wxLog::SetTimestamp(format);
        std::ostringstream ours;
        std::ostringstream plain;
        FlushingLogStream flushing(&ours);
        wxLogStream reference(&plain);
        for (wxLog *log : {(wxLog *)&flushing, (wxLog *)&reference}) {
            wxLog *previous = wxLog::SetActiveTarget(log);
            for (wxLongLong_t time : kTimes) {
                wxLogRecordInfo info;
                info.timestampMS = time;
                info.timestamp = (time_t)(time / 1000);
                wxLog::OnLog(wxLOG_Message, wxString::Format("at %lld", (long long)time), info);
                wxLog::OnLog(wxLOG_Info, "information\n", info);
                wxLog::OnLog(wxLOG_Info, wxString::FromUTF8("Ger\xc3\xa4t \xe2\x84\x96 5"), info);
                wxLog::OnLog(wxLOG_Warning, "a warning", info);
                wxLog::OnLog(wxLOG_Error, "an error", info);
            }
            wxLog::SetActiveTarget(previous);
        }
        EXPECT_EQ(plain.str(), ours.str()) << "format " << format;
        EXPECT_NE(std::string::npos, ours.str().find("at 1700000061000")) << ours.str();
    }
    wxLog::SetTimestamp(savedFormat);
}

// Whatever reaches the library's sink (a device's text in a message of an
// agent of another build, say) reaches the standard-output log without a
// control character; a line feed between lines is kept.
TEST(FlushingLogStream, NoControlCharacterReachesStandardOutput)
{
    FlushCountingBuffer buffer;
    std::ostream stream(&buffer);
    FlushingLogStream log(&stream);
    wxLog *previous = wxLog::SetActiveTarget(&log);
    LogCallback(-1, "\x1b[2Jcleared\x07\x1b]0;title\x07\x7f\n");
    LogCallback(-1, "first\nsecond\n");
    wxLog::SetActiveTarget(previous);
    EXPECT_NE(std::string::npos, buffer.written.find("?[2Jcleared??]0;title??\n"))
        << buffer.written;
    EXPECT_NE(std::string::npos, buffer.written.find("first\nsecond\n")) << buffer.written;
    for (unsigned char c : buffer.written)
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << "byte " << (int)c;
}

// The application writes its log to standard output through it, behind the
// log window.
TEST(FlushingLogStream, ApplicationLogsToStandardOutputThroughIt)
{
    wxLogChain *chain = dynamic_cast<wxLogChain *>(wxLog::GetActiveTarget());
    ASSERT_NE(nullptr, chain);
    wxLog *last = chain->GetOldLog();
    while (wxLogChain *next = dynamic_cast<wxLogChain *>(last))
        last = next->GetOldLog();
    EXPECT_NE(nullptr, dynamic_cast<FlushingLogStream *>(last));
}

// The application's start-up also sets the idle work of the event loop:
// update-UI events only for the windows that ask for them, so that a quiet
// turn of the loop does not visit every control.
TEST(Application, SendsUpdateUiEventsOnlyToWindowsThatAskForThem)
{
    EXPECT_EQ(wxUPDATE_UI_PROCESS_SPECIFIED, wxUpdateUIEvent::GetMode());
}

} // namespace
