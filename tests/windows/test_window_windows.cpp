// The window on Windows, driven in its own process as the Linux window
// tests drive it (tests/ui): its own scanner, the library in the process,
// with the stand-in capture driver serving a simulated segment, or with no
// Npcap at all; and what the window does differently on Windows.
//
// The capture driver's client first: winsock2.h before any windows.h.
#include "standin_client.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wx/filefn.h>
#include <wx/wx.h>

#include <string>
#include <vector>

#include "modal_helpers.h"
#include "scripted_window.h"
#include "ui/capturerights.h"
#include "ui_access.h"
#include "watchdog.h"

namespace {

using uitest::Click;
using uitest::MessageRecorder;
using uitest::OpenEditDialog;
using uitest::RunLoopUntil;

// A search ends at the latest 30 s after it began; room for a loaded machine.
const int kSearchLimitMs = 45000;

// The main window as the program opens it, with the scanner the build
// chose for the platform.
class WindowOnWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousLog_ = wxLog::GetActiveTarget();
        window_ = new zmifsetupdlg(NULL, wxID_ANY, "windows", wxDefaultPosition, wxSize(600, 500),
                                   wxCAPTION | wxCLOSE_BOX);
        window_->Show();
        a_.reset(new zmifsetupdlg_test_access(window_));
    }
    void TearDown() override
    {
        window_->Close(false);
        uitest::Flush();
        wxLog::SetActiveTarget(previousLog_);
    }
    void Search()
    {
        a_->DoSearch();
        EXPECT_TRUE(
            RunLoopUntil([this] { return a_->activity() == Activity::Idle; }, kSearchLimitMs))
            << "the window is still busy";
    }
    std::vector<std::string> Row(long row)
    {
        std::vector<std::string> texts;
        for (int c = 0; c < 6; c++)
            texts.push_back(a_->list()->GetItemText(row, c).ToStdString());
        return texts;
    }
    long RowOfSerial(const char *serial)
    {
        for (long r = 0; r < a_->list()->GetItemCount(); r++)
            if (Row(r)[1] == serial)
                return r;
        return -1;
    }

    testutil::Watchdog dog_{170, "a window test under Windows"};
    zmifsetupdlg *window_ = nullptr;
    std::unique_ptr<zmifsetupdlg_test_access> a_;
    wxLog *previousLog_ = nullptr;
    MessageRecorder boxes_;
};

// ---- On the stand-in segment (ZM_STANDIN_SEGMENT: the six demo devices) ----

class WindowOnStandIn : public WindowOnWindows
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(standin_.Load(&error)) << error;
        WindowOnWindows::SetUp();
    }

    // The STUP frames sent on the adapter so far.
    std::vector<std::vector<uint8_t>> SentStups()
    {
        std::vector<std::vector<uint8_t>> stups;
        for (int i = 0; i < standin_.sent_count(0); i++) {
            uint8_t frame[1514];
            const int len = standin_.sent_frame(0, i, frame, sizeof frame);
            if (len >= 102 && memcmp(frame + 52, "STUP", 4) == 0)
                stups.emplace_back(frame, frame + len);
        }
        return stups;
    }

    wintest::StandIn standin_;
};

TEST_F(WindowOnStandIn, SearchListsTheSixDemoDevices)
{
    Search();
    EXPECT_TRUE(boxes_.messages.empty()) << boxes_.messages[0];
    ASSERT_EQ(6, a_->list()->GetItemCount());
    const std::vector<std::vector<std::string>> kRows = {
        {"FAR CHANT2", "2C000131", "02:00:5e:10:00:01", "No", "198.18.0.11", "255.255.255.0"},
        {"FAR CHANT4", "4C000207", "02:00:5e:10:00:02", "Yes", "198.18.0.100", "255.255.255.0"},
        {"ONSET", "0E000318", "02:00:5e:10:00:03", "No", "198.18.0.13", "255.255.255.0"},
        {"TEMPO", "7E000422", "02:00:5e:10:00:04", "Yes", "198.18.0.101", "255.255.255.0"},
        {"VORTEX", "5F000509", "02:00:5e:10:00:05", "No", "198.18.0.15", "255.255.255.0"},
        {"KX2", "2D000613", "02:00:5e:10:00:06", "No", "0.0.0.0", "0.0.0.0"},
    };
    for (const std::vector<std::string> &expected : kRows) {
        const long row = RowOfSerial(expected[1].c_str());
        ASSERT_GE(row, 0) << expected[1] << " is not listed";
        EXPECT_EQ(expected, Row(row));
    }
    // The late-answer timer runs after the search, as on Linux.
    EXPECT_TRUE(a_->timer().IsRunning());
    EXPECT_TRUE(SentStups().empty()) << "a search sends no set-up";
}

TEST_F(WindowOnStandIn, EditOfTheKx2SendsOneStupAndTheRescanShowsIt)
{
    Search();
    const long row = RowOfSerial("2D000613");
    ASSERT_GE(row, 0);
    wxListEvent select(wxEVT_LIST_ITEM_SELECTED, a_->list()->GetId());
    select.SetEventObject(a_->list());
    select.m_itemIndex = row;
    a_->list()->GetEventHandler()->ProcessEvent(select);
    ASSERT_TRUE(a_->editButton()->IsEnabled());

    wxTheApp->CallAfter([] {
        zmifsetupeditdlg *dialog = OpenEditDialog();
        if (dialog == nullptr) {
            ADD_FAILURE() << "the IP configuration dialog is not open";
            return;
        }
        zmifsetupeditdlg_test_access e(dialog);
        e.ipText()->SetValue("198.18.0.16");
        e.maskText()->SetValue("255.255.255.0");
        Click(e.okButton());
    });
    a_->DoEdit();
    EXPECT_TRUE(RunLoopUntil([this] { return a_->activity() == Activity::Idle; }, kSearchLimitMs));
    for (const wxString &message : boxes_.messages)
        ADD_FAILURE() << "box: " << message;

    // Exactly one STUP, to the KX2, static 198.18.0.16/24 (offsets of the
    // frame layout; the broadcast derived from them).
    const std::vector<std::vector<uint8_t>> stups = SentStups();
    ASSERT_EQ(1u, stups.size());
    const std::vector<uint8_t> &stup = stups[0];
    EXPECT_EQ(std::vector<uint8_t>({0x02, 0x00, 0x5e, 0x10, 0x00, 0x06}),
              std::vector<uint8_t>(stup.begin(), stup.begin() + 6))
        << "to the KX2";
    EXPECT_EQ(std::vector<uint8_t>({0x02, 0x00, 0x5e, 0x10, 0x00, 0x06}),
              std::vector<uint8_t>(stup.begin() + 56, stup.begin() + 62))
        << "its MAC";
    EXPECT_EQ(std::vector<uint8_t>({0x2d, 0x00, 0x06, 0x13}),
              std::vector<uint8_t>(stup.begin() + 62, stup.begin() + 66))
        << "its serial";
    EXPECT_EQ(std::vector<uint8_t>({0x00, 0x00, 0x00, 0x00,   // flags: static
                                    0xc6, 0x12, 0x00, 0x10,   // 198.18.0.16
                                    0xff, 0xff, 0xff, 0x00,   // 255.255.255.0
                                    0xc6, 0x12, 0x00, 0xff}), // 198.18.0.255
              std::vector<uint8_t>(stup.begin() + 82, stup.begin() + 98));

    // The window searched again by itself: the KX2 answers with its new address.
    const long after = RowOfSerial("2D000613");
    ASSERT_GE(after, 0);
    EXPECT_EQ((std::vector<std::string>{"KX2", "2D000613", "02:00:5e:10:00:06", "No", "198.18.0.16",
                                        "255.255.255.0"}),
              Row(after));
    EXPECT_EQ(6, a_->list()->GetItemCount());
}

// The program's own window after a Search, for scripts/screenshots: the
// place of its client area on the screen is written to the file ZM_WINDOW_SHOT names,
// then the window stays as it is until that file is gone (the script has
// taken its picture of the screen) or 60 s have passed.  Not a test: CTest
// never selects it.
TEST(Screenshot, ProgramWindowAfterASearch)
{
    const char *path = getenv("ZM_WINDOW_SHOT");
    ASSERT_NE(nullptr, path) << "ZM_WINDOW_SHOT names no file";
    zmifsetupdlg *program = dynamic_cast<zmifsetupdlg *>(wxTheApp->GetTopWindow());
    ASSERT_NE(nullptr, program);
    zmifsetupdlg_test_access a(program);
    program->Raise();
    a.DoSearch();
    ASSERT_TRUE(RunLoopUntil([&a] { return a.activity() == Activity::Idle; }, kSearchLimitMs));
    ASSERT_EQ(6, a.list()->GetItemCount());
    uitest::RunLoopFor(1000);
    // The client area: without a window manager nothing draws the frame.
    const wxRect place(program->ClientToScreen(wxPoint(0, 0)), program->GetClientSize());
    FILE *file = fopen(path, "w");
    ASSERT_NE(nullptr, file);
    fprintf(file, "%dx%d+%d+%d\n", place.width, place.height, place.x, place.y);
    fclose(file);
    EXPECT_TRUE(RunLoopUntil([path] { return !wxFileExists(path); }, 60000));
}

// ---- Without Npcap -------------------------------------------------------------

TEST_F(WindowOnWindows, SearchWithoutNpcapNamesItAndWhereToGetIt)
{
    Search();
    ASSERT_EQ(1u, boxes_.messages.size());
    const wxString box = boxes_.messages[0];
    EXPECT_TRUE(box.StartsWith(
        "Searching needs Npcap, the capture driver for Windows, and it is not installed.\n\n"))
        << box;
    EXPECT_TRUE(box.Contains("https://npcap.com/")) << box;
    EXPECT_TRUE(boxes_.styles[0] & wxICON_ERROR);
    EXPECT_EQ(0, a_->list()->GetItemCount());

    // The window keeps working: idle, its controls enabled, and a second
    // search says the same.
    EXPECT_TRUE(a_->searchButton()->IsEnabled());
    EXPECT_TRUE(a_->productCombo()->IsEnabled());
    a_->viewLogCheck()->SetValue(true);
    wxCommandEvent check(wxEVT_CHECKBOX, a_->viewLogCheck()->GetId());
    check.SetInt(1);
    check.SetEventObject(a_->viewLogCheck());
    a_->viewLogCheck()->GetEventHandler()->ProcessEvent(check);
    ASSERT_NE(nullptr, a_->logWindow());
    EXPECT_TRUE(a_->logWindow()->GetFrame()->IsShown());
    Search();
    ASSERT_EQ(2u, boxes_.messages.size());
    EXPECT_EQ(box, boxes_.messages[1]);
}

// ---- What differs on Windows ---------------------------------------------------

// Npcap asks no right of the capturing process: the window has none to
// warn about, whatever the host under Wine would show in /proc.
TEST(WindowsWindow, HoldsNoCaptureRightToWarnAbout)
{
    EXPECT_EQ("", CaptureRightsOfThisProcess());
}

} // namespace
