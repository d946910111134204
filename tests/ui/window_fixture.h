// window_fixture.h - a fresh main window on a fresh private segment for
// each test (the scripted window without a segment is in
// scripted_window.h), with the helpers the window tests share: searching as the
// button does, running the event loop until the window is idle, editing
// through the dialog, reading rows.
#ifndef TESTS_UI_WINDOW_FIXTURE_H
#define TESTS_UI_WINDOW_FIXTURE_H

#include <gtest/gtest.h>
#include <wx/modalhook.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modal_helpers.h"
#include "scripted_scanner.h"
#include "scripted_window.h"
#include "segment.h"
#include "ui_access.h"
#include "watchdog.h"

namespace uitest {

const char kOnset[] = "ONSET,0012AB34,02:00:5e:10:00:0a,no,198.18.0.10,255.255.255.0,";
const char kTempo[] = "TEMPO,0012AB35,02:00:5e:10:00:0b,yes,198.18.0.11,255.255.0.0,";
const char kLowerOnset[] = "onset,0012AB36,02:00:5e:10:00:0c,no,198.18.0.12,255.255.255.0,";

// A search ends at the latest 30 s after it began; the limit of a test's
// wait for it leaves room for a loaded machine.
const int kSearchLimitMs = 45000;

class WindowOnSegment : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(seg_.ok()) << seg_.error();
        previousLog_ = wxLog::GetActiveTarget();
        window_ = new zmifsetupdlg(NULL, wxID_ANY, "test", wxDefaultPosition, wxSize(600, 500),
                                   wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX);
        window_->Show();
        a_ = new zmifsetupdlg_test_access(window_);
    }
    void TearDown() override
    {
        if (window_ != nullptr)
            CloseWindow();
        delete a_;
        seg_.Leave();
        wxLog::SetActiveTarget(previousLog_);
    }
    void CloseWindow()
    {
        window_->Close(false);
        Flush();
        window_ = nullptr;
    }
    void AddAdapter() { ASSERT_EQ(0, seg_.AddAdapter("198.18.0.1/24")) << seg_.error(); }
    int Sim(const std::vector<std::string> &args)
    {
        int sim = seg_.StartSim(0, args);
        EXPECT_GE(sim, 0) << seg_.error();
        return sim;
    }
    bool Idle() const { return a_->activity() == Activity::Idle; }
    // Runs the event loop until no search or wait runs any more.
    void WaitUntilIdle(int limit_ms = kSearchLimitMs)
    {
        EXPECT_TRUE(RunLoopUntil([this] { return Idle(); }, limit_ms))
            << "the window is still busy after " << limit_ms << " ms";
    }
    // Search as the button does, inside the segment, until it has ended.
    void Search()
    {
        StartSearch();
        WaitUntilIdle();
    }
    void StartSearch()
    {
        ASSERT_TRUE(seg_.Enter()) << seg_.error();
        a_->DoSearch();
    }
    int SimLinesWith(int sim, const std::string &text)
    {
        int count = 0;
        for (const std::string &line : seg_.SimLines(sim))
            count += line.find(text) != std::string::npos;
        return count;
    }
    std::vector<std::string> Row(long row)
    {
        std::vector<std::string> texts;
        for (int c = 0; c < 6; c++)
            texts.push_back(a_->list()->GetItemText(row, c).ToStdString());
        return texts;
    }
    std::vector<std::string> Column(int column)
    {
        std::vector<std::string> texts;
        for (long r = 0; r < a_->list()->GetItemCount(); r++)
            texts.push_back(a_->list()->GetItemText(r, column).ToStdString());
        return texts;
    }
    // Every row shows the record its item data names.
    void ExpectRowsShowTheirRecords()
    {
        for (long r = 0; r < a_->list()->GetItemCount(); r++) {
            long index = a_->RecordOfRow(r);
            ASSERT_GE(index, 0);
            ASSERT_LT(index, a_->deviceCount());
            EXPECT_EQ(a_->devices()[index].device.serial, Row(r)[1]) << "row " << r;
            EXPECT_EQ(a_->devices()[index].device.mac, Row(r)[2]) << "row " << r;
        }
    }
    void SendListEvent(wxEventType type, long row)
    {
        wxListEvent event(type, a_->list()->GetId());
        event.SetEventObject(a_->list());
        event.m_itemIndex = row;
        a_->list()->GetEventHandler()->ProcessEvent(event);
    }
    // Edits through the dialog that DoEdit opens: actions run inside it.
    void EditWith(std::function<void(zmifsetupeditdlg *)> actions)
    {
        wxTheApp->CallAfter([actions] {
            zmifsetupeditdlg *dialog = OpenEditDialog();
            if (dialog == nullptr) {
                ADD_FAILURE() << "the IP configuration dialog is not open";
                return;
            }
            actions(dialog);
        });
        a_->DoEdit();
    }
    // The ONSET device alone on the segment, listed and selected; the
    // simulator's id.
    int SearchOneDeviceAndSelectIt()
    {
        AddAdapter();
        int sim = Sim({"--device", kOnset});
        Search();
        SendListEvent(wxEVT_LIST_ITEM_SELECTED, 0);
        return sim;
    }
    // The rows the filters pass, listed afresh in the window's order.
    void RebuildRows() { a_->DoShowAllRows(); }

    testutil::Watchdog dog_{180, "a window test on a segment"};
    segment::Segment seg_;
    zmifsetupdlg *window_ = nullptr;
    zmifsetupdlg_test_access *a_ = nullptr;
    wxLog *previousLog_ = nullptr;
    MessageRecorder boxes_;
};

} // namespace uitest

#endif
