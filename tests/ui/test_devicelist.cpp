// The device list: the virtual list over its rows while rows arrive (the
// rows themselves, DeviceRows, are tested without a display in
// tests/windowlogic), and the log window's lines appended in batches.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "modal_helpers.h"
#include "scripted_scanner.h"
#include "ui/batchedlogwindow.h"
#include "logic/devicerows.h"
#include "watchdog.h"
#include "scripted_window.h"

namespace {

using uitest::RunLoopUntil;
using uitest::ScriptedScanner;

FoundDevice Found(const char *serial)
{
    FoundDevice found;
    memset(&found, 0, sizeof found);
    snprintf(found.device.product, sizeof found.device.product, "ONSET");
    snprintf(found.device.serial, sizeof found.device.serial, "%s", serial);
    return found;
}

// ---- The list while rows arrive -----------------------------------------------------

class ListWhileRowsArrive : public uitest::ScriptedWindow
{
protected:
    void SetUp() override
    {
        ScriptedWindow::SetUp();
        for (int i = 0; i < 12; i++) {
            char serial[9];
            snprintf(serial, sizeof serial, "%08X", 0x00AB0000 + i);
            devices_.push_back(Found(serial).device);
        }
        script_ = new ScriptedScanner(devices_, uitest::EndedQuietly());
        a_->scanner().reset(script_);
    }
    // Lets the first n devices answer and waits until they are listed.
    void Answered(size_t n)
    {
        script_->available = n;
        ASSERT_TRUE(RunLoopUntil([&] { return a_->list()->GetItemCount() == (int)n; }, 5000))
            << a_->list()->GetItemCount() << " rows";
    }
    // Every row shows its own record, the newest answer first.
    void ExpectNewestFirst()
    {
        const long rows = a_->list()->GetItemCount();
        for (long row = 0; row < rows; row++) {
            const int record = a_->RecordOfRow(row);
            EXPECT_EQ(rows - 1 - row, record) << "row " << row;
            ASSERT_GE(record, 0);
            EXPECT_EQ(wxString(devices_[record].serial), a_->list()->GetItemText(row, 1))
                << "row " << row;
        }
    }
    void SendListEvent(wxEventType type, long row)
    {
        wxListEvent event(type, a_->list()->GetId());
        event.SetEventObject(a_->list());
        event.m_itemIndex = row;
        a_->list()->GetEventHandler()->ProcessEvent(event);
    }
    // The first line of the IP dialog that action opens (cancelled at once).
    wxString DialogOpenedBy(std::function<void()> action)
    {
        wxString label;
        wxTheApp->CallAfter([&label] {
            zmifsetupeditdlg *dialog = uitest::OpenEditDialog();
            if (dialog == nullptr) {
                ADD_FAILURE() << "the IP configuration dialog is not open";
                return;
            }
            label = zmifsetupeditdlg_test_access(dialog).deviceLabel()->GetLabel();
            dialog->EndModal(wxID_CANCEL);
        });
        action();
        return label.BeforeFirst('\n');
    }

    std::vector<device_info> devices_;
    ScriptedScanner *script_ = nullptr;
    testutil::Watchdog dog_{60, "a list while rows arrive"};
};

// A row selected while the search runs stays selected on its device as
// rows come above it in later batches, and Edit opens that device.
TEST_F(ListWhileRowsArrive, SelectionStaysOnItsRecord)
{
    a_->DoSearch();
    Answered(3);
    a_->list()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    ASSERT_EQ(1, a_->selectedRecord()) << "row 1 of 3 shows the second answer";

    for (size_t answered : {5, 9, 12}) {
        SCOPED_TRACE(answered);
        Answered(answered);
        ExpectNewestFirst();
        EXPECT_EQ(1, a_->selectedRecord());
        const long row = (long)answered - 2;
        EXPECT_EQ(row, a_->selected());
        EXPECT_EQ(row, a_->list()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
        EXPECT_EQ(1, a_->list()->GetSelectedItemCount());
    }
    ASSERT_TRUE(RunLoopUntil([&] { return a_->activity() == Activity::Idle; }, 5000));
    EXPECT_TRUE(a_->editButton()->IsEnabled());
    EXPECT_EQ(wxString("ONSET, serial 00AB0001"), DialogOpenedBy([&] { a_->DoEdit(); }));
    EXPECT_TRUE(boxes_.messages.empty());
}

// A double-click opens the device of the row clicked, wherever it is.
TEST_F(ListWhileRowsArrive, ActivationOpensTheRowsDevice)
{
    a_->DoSearch();
    Answered(12);
    ASSERT_TRUE(RunLoopUntil([&] { return a_->activity() == Activity::Idle; }, 5000));
    for (long row : {0L, 5L, 11L}) {
        SCOPED_TRACE(row);
        const wxString serial = devices_[11 - row].serial;
        EXPECT_EQ("ONSET, serial " + serial,
                  DialogOpenedBy([&] { SendListEvent(wxEVT_LIST_ITEM_ACTIVATED, row); }));
        EXPECT_EQ(11 - row, a_->selectedRecord());
    }
}

// ---- The log window -------------------------------------------------------------------

wxTextCtrl *TextOf(wxWindow *window)
{
    for (wxWindow *child : window->GetChildren()) {
        if (wxTextCtrl *text = dynamic_cast<wxTextCtrl *>(child))
            return text;
        if (wxTextCtrl *text = TextOf(child))
            return text;
    }
    return nullptr;
}

// Counts the messages that reach it.
class CountingLog : public wxLog
{
public:
    std::vector<wxString> texts;

protected:
    void DoLogRecord(wxLogLevel, const wxString &msg, const wxLogRecordInfo &) override
    {
        texts.push_back(msg);
    }
};

// Messages logged while the log window is hidden show when it shows, word
// for word, in their order and with the time they were logged; past
// kHeldLines, the oldest are let go, and a line says how many.  Each
// message reaches the previous log target at once all the same.
TEST(BatchedLogWindowTest, HeldLinesShowWordForWord)
{
    const size_t held = BatchedLogWindow::kHeldLines;
    struct Case {
        size_t lines;
        wxString first; // the first line the text shows
    };
    const Case cases[] = {
        {3, "42: line 0"},
        {held + 7, "(7 earlier lines were let go while the log was hidden)"},
    };
    const wxString stamp = wxLog::GetTimestamp();
    wxLog::SetTimestamp("%S"); // seconds: the same in every time zone
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        CountingLog before;
        wxLog *previous = wxLog::SetActiveTarget(&before);
        BatchedLogWindow *log = new BatchedLogWindow(NULL, [] {});
        wxLog::SetActiveTarget(previous);
        wxTextCtrl *text = TextOf(log->GetFrame());
        ASSERT_NE(nullptr, text);
        const wxString start = text->GetValue();

        for (size_t i = 0; i < c.lines; i++) {
            wxLogRecordInfo info(__FILE__, __LINE__, __func__, "test");
            info.timestampMS = 42000 + (i % 900); // 42 s and a part
            log->LogRecord(wxLOG_Info, wxString::Format("line %zu", i), info);
        }
        log->LogRecord(wxLOG_Trace, "a trace, never shown", wxLogRecordInfo());
        EXPECT_EQ(start, text->GetValue()) << "nothing appended while hidden";
        EXPECT_EQ(std::min(c.lines, held), log->HeldLineCount());
        ASSERT_EQ(c.lines + 1, before.texts.size()) << "each passed on at once";
        EXPECT_EQ(wxString::Format("line %zu", c.lines - 1), before.texts[c.lines - 1]);

        log->ShowFrame(true);
        wxArrayString shown = wxSplit(text->GetValue().Mid(start.length()), '\n');
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ("", shown.Last()) << "the text ends with a line end";
        shown.RemoveAt(shown.size() - 1);
        EXPECT_EQ(std::min(c.lines, held) + (c.lines > held), shown.size());
        EXPECT_EQ(c.first, shown[0]);
        for (size_t i = 1; i < shown.size(); i++)
            EXPECT_EQ(wxString::Format("42: line %zu", c.lines - (shown.size() - i)), shown[i]);
        EXPECT_EQ(0u, log->HeldLineCount());

        // Shown, a line waits at most kAppendEveryMs.
        log->LogRecord(wxLOG_Info, "one more", wxLogRecordInfo(__FILE__, __LINE__, __func__, ""));
        EXPECT_TRUE(RunLoopUntil([&] { return text->GetValue().EndsWith(": one more\n"); },
                                 BatchedLogWindow::kAppendEveryMs * 20));
        log->ShowFrame(false);
        log->DetachOldLog(); // the previous target is not its to delete
        delete log;
        wxLog::SetActiveTarget(previous); // a chain's end puts its own old target back
        EXPECT_EQ(previous, wxLog::GetActiveTarget());
    }
    wxLog::SetTimestamp(stamp);
}

} // namespace
