// The main window at work on a private segment with simulated devices:
// Search, the filters, late answers, selection, Edit and closing.
#include <gtest/gtest.h>
#include <string.h>
#include <wx/modalhook.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "modal_helpers.h"
#include "segment.h"
#include "ui_access.h"

namespace {

using uitest::Click;

const char kOnset[] = "ONSET,0012AB34,02:00:5e:10:00:0a,no,198.18.0.10,255.255.255.0,";
const char kTempo[] = "TEMPO,0012AB35,02:00:5e:10:00:0b,yes,198.18.0.11,255.255.0.0,";
const char kLowerOnset[] = "onset,0012AB36,02:00:5e:10:00:0c,no,198.18.0.12,255.255.255.0,";

// Answers every message box with OK and records its text; lets every other
// dialog (the IP configuration dialog) show for real.
class MessageRecorder : public wxModalDialogHook
{
public:
    MessageRecorder() { Register(); }
    ~MessageRecorder() override { Unregister(); }
    std::vector<wxString> messages;
    std::vector<wxString> captions;

protected:
    int Enter(wxDialog *dialog) override
    {
        if (wxMessageDialog *box = dynamic_cast<wxMessageDialog *>(dialog)) {
            messages.push_back(box->GetMessage());
            captions.push_back(box->GetTitle());
            return wxID_OK;
        }
        return wxID_NONE;
    }
    void Exit(wxDialog *) override {}
};

zmifsetupeditdlg *OpenEditDialog()
{
    for (wxWindow *w : wxTopLevelWindows)
        if (zmifsetupeditdlg *d = dynamic_cast<zmifsetupeditdlg *>(w))
            if (d->IsModal())
                return d;
    return nullptr;
}

// Each test gets a fresh main window on a fresh segment; the window is
// closed (running its teardown) before the segment goes away.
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
        uitest::Flush();
        window_ = nullptr;
    }
    void AddAdapter() { ASSERT_EQ(0, seg_.AddAdapter("198.18.0.1/24")) << seg_.error(); }
    int Sim(const std::vector<std::string> &args)
    {
        int sim = seg_.StartSim(0, args);
        EXPECT_GE(sim, 0) << seg_.error();
        return sim;
    }
    // Search as the button does, inside the segment.
    void Search()
    {
        ASSERT_TRUE(seg_.Enter()) << seg_.error();
        a_->DoSearch();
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
    void RebuildRows()
    {
        a_->list()->DeleteAllItems();
        for (int i = 0; i < a_->deviceCount(); i++)
            a_->AddDeviceRow(&a_->devices()[i], i);
    }

    segment::Segment seg_;
    zmifsetupdlg *window_ = nullptr;
    zmifsetupdlg_test_access *a_ = nullptr;
    wxLog *previousLog_ = nullptr;
    MessageRecorder boxes_;
};

TEST_F(WindowOnSegment, SearchListsTheDevices)
{
    AddAdapter();
    Sim({"--device", kOnset, "--device", std::string(kTempo) + ",late=300"});
    Search();
    EXPECT_TRUE(boxes_.messages.empty());
    ASSERT_EQ(2, a_->list()->GetItemCount());
    EXPECT_EQ((std::vector<std::string>{"TEMPO", "0012AB35", "02:00:5e:10:00:0b", "Yes",
                                        "198.18.0.11", "255.255.0.0"}),
              Row(0));
    EXPECT_EQ((std::vector<std::string>{"ONSET", "0012AB34", "02:00:5e:10:00:0a", "No",
                                        "198.18.0.10", "255.255.255.0"}),
              Row(1));
    EXPECT_EQ(0, (int)a_->list()->GetItemData(0));
    EXPECT_EQ(1, (int)a_->list()->GetItemData(1));
    EXPECT_TRUE(a_->timer().IsRunning());
    EXPECT_EQ(-1, a_->selected());
    EXPECT_FALSE(a_->editButton()->IsEnabled());
    EXPECT_TRUE(a_->searchButton()->IsEnabled()); // windows enabled again
}

struct FilterCase {
    const char *name;
    int product;
    const char *serial;
    const char *mac;
    std::vector<std::string> serials; // rows shown
};

const FilterCase kFilterCases[] = {
    {"no filter", 0, "", "", {"0012AB36", "0012AB35", "0012AB34"}},
    {"ONSET, either case", 3, "", "", {"0012AB36", "0012AB34"}},
    {"TEMPO", 4, "", "", {"0012AB35"}},
    {"KX2: none", 6, "", "", {}},
    {"serial in lower case", 0, "0012ab34", "", {"0012AB34"}},
    {"seven-digit serial", 0, "0012AB3", "", {}},
    {"MAC in upper case", 0, "", "02:00:5E:10:00:0B", {"0012AB35"}},
    {"MAC with dashes", 0, "", "02-00-5e-10-00-0b", {}},
    {"one blank", 0, " ", "", {}},
    {"all three", 3, "0012AB36", "02:00:5e:10:00:0c", {"0012AB36"}},
    {"product and other serial", 4, "0012AB34", "", {}},
};

// The filters are read when rows are added; one scan serves every case.
TEST_F(WindowOnSegment, FiltersMatchWholeFieldsWithoutCase)
{
    AddAdapter();
    Sim({"--device", kOnset, "--device", std::string(kTempo) + ",late=200", "--device",
         std::string(kLowerOnset) + ",late=400"});
    Search();
    ASSERT_EQ(3, a_->deviceCount());
    for (const FilterCase &c : kFilterCases) {
        SCOPED_TRACE(c.name);
        a_->productCombo()->SetSelection(c.product);
        a_->serialText()->SetValue(c.serial);
        a_->macText()->SetValue(c.mac);
        RebuildRows();
        EXPECT_EQ(c.serials, Column(1));
    }
}

TEST_F(WindowOnSegment, EmptySegmentSaysSo)
{
    AddAdapter();
    Search();
    ASSERT_EQ(1u, boxes_.messages.size());
    EXPECT_EQ(wxString("No products found on network!"), boxes_.messages[0]);
    EXPECT_EQ(wxString("ZELMOR - Vextra Admin Ethernet Setup"), boxes_.captions[0]);
    EXPECT_EQ(0, a_->list()->GetItemCount());
    EXPECT_TRUE(a_->timer().IsRunning());
}

TEST_F(WindowOnSegment, EverythingFilteredOutSaysSo)
{
    AddAdapter();
    Sim({"--device", kOnset, "--device", kTempo});
    a_->productCombo()->SetSelection(6); // KX2
    Search();
    ASSERT_EQ(1u, boxes_.messages.size());
    EXPECT_EQ(wxString("No products found on network with this filter!"), boxes_.messages[0]);
    EXPECT_EQ(0, a_->list()->GetItemCount());
    EXPECT_EQ(2, a_->deviceCount());
}

// Records what reaches the toolkit's log.
class LogRecorder : public wxLog
{
public:
    std::vector<wxString> texts;

protected:
    void DoLogRecord(wxLogLevel, const wxString &msg, const wxLogRecordInfo &) override
    {
        texts.push_back(msg);
    }
};

// Without a usable adapter the scan fails: the user is told the real cause
// in the library's words (zmifctl uses the same), instead of seeing an
// empty segment; the late-answer ticks that follow say nothing.
TEST_F(WindowOnSegment, FailedScanStatesTheRealCause)
{
    struct Case {
        const char *name;
        bool adapter; // one adapter without IPv4, or only the loopback
        const char *cause;
    };
    const Case kCases[] = {
        {"only the loopback", false, "\n\nNo Ethernet adapter was found (loopback adapters are "
                                     "never used): connect the wired adapter and bring it up"},
        {"no IPv4 address", true, "\n\nNo Ethernet adapter has an IPv4 address (zmeth0): the "
                                  "devices need none, but the adapter does; give it one"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.adapter) {
            ASSERT_EQ(0, seg_.AddAdapter(nullptr)) << seg_.error();
        }
        boxes_.messages.clear();
        Search();
        ASSERT_EQ(1u, boxes_.messages.size());
        EXPECT_TRUE(boxes_.messages[0].StartsWith("No usable Ethernet adapter was found.\n\n"))
            << boxes_.messages[0];
        EXPECT_TRUE(boxes_.messages[0].Contains(c.cause)) << boxes_.messages[0];
        EXPECT_FALSE(boxes_.messages[0].Contains("capture")) << boxes_.messages[0];
        EXPECT_EQ(0, a_->list()->GetItemCount());
        EXPECT_EQ(0, a_->deviceCount());
        EXPECT_TRUE(a_->timer().IsRunning());

        LogRecorder log;
        wxLog::SetActiveTarget(&log);
        for (int tick = 0; tick < 3; tick++)
            a_->Tick();
        wxLog::SetActiveTarget(previousLog_);
        EXPECT_TRUE(log.texts.empty()) << log.texts[0];
        EXPECT_EQ(0, a_->deviceCount());
    }
}

TEST_F(WindowOnSegment, TimerAddsLateDevicesThroughTheFilter)
{
    AddAdapter();
    int sim = Sim({"--device", kOnset, "--device", std::string(kTempo) + ",late=6000",
                   "--device", std::string(kLowerOnset) + ",late=6000"});
    Search();
    ASSERT_EQ(1, a_->list()->GetItemCount());
    ASSERT_TRUE(seg_.WaitForSimLines(sim, "TX OFER", 3, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    a_->productCombo()->SetSelection(3); // ONSET: TEMPO fails the filter now
    a_->Tick();                           // TEMPO: counted, no row
    EXPECT_EQ(2, a_->deviceCount());
    EXPECT_EQ(1, a_->list()->GetItemCount());
    a_->Tick(); // onset: a row below the others
    EXPECT_EQ(3, a_->deviceCount());
    ASSERT_EQ(2, a_->list()->GetItemCount());
    EXPECT_EQ("0012AB36", a_->list()->GetItemText(1, 1).ToStdString());
    EXPECT_EQ(2, (int)a_->list()->GetItemData(1));
    a_->Tick(); // nothing more
    EXPECT_EQ(3, a_->deviceCount());
    EXPECT_TRUE(boxes_.messages.empty());
}

TEST_F(WindowOnSegment, SelectionDrivesTheEditButton)
{
    SearchOneDeviceAndSelectIt();
    EXPECT_EQ(0, a_->selected());
    EXPECT_TRUE(a_->editButton()->IsEnabled());
    SendListEvent(wxEVT_LIST_ITEM_DESELECTED, 0);
    EXPECT_EQ(-1, a_->selected());
    EXPECT_FALSE(a_->editButton()->IsEnabled());

    SendListEvent(wxEVT_LIST_ITEM_SELECTED, 0);
    Search(); // a new search drops the selection
    EXPECT_EQ(-1, a_->selected());
    EXPECT_FALSE(a_->editButton()->IsEnabled());
}

TEST_F(WindowOnSegment, EditWithoutSearchOrSelectionDoesNothing)
{
    a_->DoEdit(); // no device array: not even the timer is touched
    EXPECT_TRUE(boxes_.messages.empty());
    EXPECT_EQ(nullptr, OpenEditDialog());
}

TEST_F(WindowOnSegment, EditSetsStaticAddressAndRescans)
{
    int sim = SearchOneDeviceAndSelectIt();
    EditWith([](zmifsetupeditdlg *d) {
        zmifsetupeditdlg_test_access e(d);
        e.ipText()->SetValue("198.18.0.50");
        e.maskText()->SetValue("255.255.255.192");
        Click(e.okButton());
    });
    EXPECT_TRUE(seg_.WaitForSimLine(sim, "RX STUP", 100));
    EXPECT_TRUE(boxes_.messages.empty());
    ASSERT_EQ(1, a_->list()->GetItemCount());
    EXPECT_EQ((std::vector<std::string>{"ONSET", "0012AB34", "02:00:5e:10:00:0a", "No",
                                        "198.18.0.50", "255.255.255.192"}),
              Row(0));
    EXPECT_STREQ("198.18.0.63", a_->devices()[0].broadcast);
    EXPECT_TRUE(a_->timer().IsRunning());
}

TEST_F(WindowOnSegment, EditSetsDhcp)
{
    SearchOneDeviceAndSelectIt();
    EditWith([](zmifsetupeditdlg *d) {
        zmifsetupeditdlg_test_access e(d);
        e.dhcpCombo()->SetSelection(1);
        Click(e.okButton());
    });
    ASSERT_EQ(1, a_->list()->GetItemCount());
    EXPECT_EQ("Yes", a_->list()->GetItemText(0, 3).ToStdString());
}

// A static address of 0.0.0.0 passes the dialog but not the library.
TEST_F(WindowOnSegment, FailedEditSaysSoAndDoesNotRescan)
{
    int sim = SearchOneDeviceAndSelectIt();
    EditWith([](zmifsetupeditdlg *d) {
        zmifsetupeditdlg_test_access e(d);
        e.ipText()->SetValue("0.0.0.0");
        Click(e.okButton());
    });
    ASSERT_EQ(1u, boxes_.messages.size());
    EXPECT_EQ(wxString("Failed to set new IP settings !"), boxes_.messages[0]);
    EXPECT_FALSE(a_->timer().IsRunning());
    EXPECT_FALSE(seg_.WaitForSimLine(sim, "RX STUP", 200));
    EXPECT_FALSE(seg_.WaitForSimLines(sim, "RX DISC", 2, 200)); // no rescan
}

// Activating a row edits that row's record, found through its item data:
// here the filter hides the first record of the array.
TEST_F(WindowOnSegment, ActivatedRowEditsItsOwnRecord)
{
    AddAdapter();
    int sim = Sim({"--device", kOnset, "--device", std::string(kTempo) + ",late=300"});
    a_->productCombo()->SetSelection(3); // ONSET: TEMPO (record 0) has no row
    Search();
    ASSERT_EQ(1, a_->list()->GetItemCount());
    wxString title;
    wxTheApp->CallAfter([&title] {
        zmifsetupeditdlg *d = OpenEditDialog();
        if (d == nullptr) {
            ADD_FAILURE() << "no dialog";
            return;
        }
        title = d->GetTitle();
        Click(zmifsetupeditdlg_test_access(d).cancelButton());
    });
    SendListEvent(wxEVT_LIST_ITEM_ACTIVATED, 0);
    EXPECT_EQ(wxString("ONSET - 0012AB34 - 02:00:5e:10:00:0a"), title);
    EXPECT_FALSE(a_->timer().IsRunning()); // a cancel leaves it stopped
    EXPECT_FALSE(seg_.WaitForSimLine(sim, "RX STUP", 200));
    EXPECT_TRUE(boxes_.messages.empty());
}

// Closing after a search releases the array and the adapters: the library
// knows no device any more.
TEST_F(WindowOnSegment, CloseAfterSearchReleasesEverything)
{
    AddAdapter();
    Sim({"--device", kOnset});
    Search();
    ASSERT_EQ(1, a_->deviceCount());
    device_info kept = a_->devices()[0];
    CloseWindow();
    EXPECT_EQ(-1, configure_device(&kept));
}

} // namespace
