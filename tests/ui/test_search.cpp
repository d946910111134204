// The main window at work on a private segment with simulated devices:
// Search, the filters, late answers, selection, Edit and closing.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "modal_helpers.h"
#include "agentscanner.h"
#include "window_fixture.h"

namespace {

using uitest::Click;
using uitest::kLowerOnset;
using uitest::kOnset;
using uitest::kTempo;
using uitest::OpenEditDialog;
using uitest::WindowOnSegment;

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
    ExpectRowsShowTheirRecords();
    EXPECT_TRUE(a_->timer().IsRunning());
    EXPECT_FALSE(a_->stepTimer().IsRunning());
    EXPECT_EQ(-1, a_->selected());
    EXPECT_FALSE(a_->editButton()->IsEnabled());
    EXPECT_TRUE(a_->searchButton()->IsEnabled()); // controls enabled again
    EXPECT_TRUE(a_->productCombo()->IsEnabled());
    EXPECT_FALSE(a_->stopButton()->IsShown());
    // The result line stays until the next search.
    EXPECT_TRUE(a_->progressText()->GetLabel().Matches("2 devices on 1 adapter, *.* s"))
        << a_->progressText()->GetLabel();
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
    {"part of a serial", 0, "012ab3", "", {"0012AB36", "0012AB35", "0012AB34"}},
    {"MAC in upper case", 0, "", "02:00:5E:10:00:0B", {"0012AB35"}},
    {"MAC with hyphens", 0, "", "02-00-5e-10-00-0b", {"0012AB35"}},
    {"part of a MAC", 0, "", "10:00:0c", {"0012AB36"}},
    {"a serial no device has", 0, "0012AB37", "", {}},
    {"one blank", 0, " ", "", {"0012AB36", "0012AB35", "0012AB34"}},
    {"all three", 3, "0012AB36", "02:00:5e:10:00:0c", {"0012AB36"}},
    {"product and other serial", 4, "0012AB34", "", {}},
};

// The filters are read when rows are added; one scan serves every case.
TEST_F(WindowOnSegment, FiltersFollowTheLibrarysRule)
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
    EXPECT_EQ(2, a_->RecordOfRow(1));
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
    EXPECT_TRUE(seg_.WaitForSimLine(sim, "RX STUP", 1000));
    WaitUntilIdle();
    EXPECT_TRUE(boxes_.messages.empty());
    ASSERT_EQ(1, a_->list()->GetItemCount());
    EXPECT_EQ((std::vector<std::string>{"ONSET", "0012AB34", "02:00:5e:10:00:0a", "No",
                                        "198.18.0.50", "255.255.255.192"}),
              Row(0));
    EXPECT_STREQ("198.18.0.63", a_->devices()[0].device.broadcast);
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
    WaitUntilIdle();
    ASSERT_EQ(1, a_->list()->GetItemCount());
    EXPECT_EQ("Yes", a_->list()->GetItemText(0, 3).ToStdString());
}

// Settings that pass the checks but cannot be sent (the adapter went down
// while the dialog was open): the failure box, no wait and no new search;
// the list stays, and so do the late answers.  (Settings the checks refuse,
// such as 0.0.0.0, never leave the dialog: see test_setup_checks.cpp.)
TEST_F(WindowOnSegment, FailedEditSaysSoAndDoesNotRescan)
{
    SearchOneDeviceAndSelectIt();
    EditWith([this](zmifsetupeditdlg *d) {
        zmifsetupeditdlg_test_access e(d);
        e.ipText()->SetValue("198.18.0.50");
        EXPECT_TRUE(seg_.SetWsLinkDown(0)) << seg_.error();
        Click(e.okButton());
    });
    ASSERT_EQ(1u, boxes_.messages.size());
    EXPECT_EQ(wxString("Failed to set new IP settings !"), boxes_.messages[0]);
    EXPECT_EQ(wxICON_ERROR, boxes_.styles[0] & wxICON_MASK);
    EXPECT_TRUE(Idle());
    EXPECT_FALSE(a_->stepTimer().IsRunning()); // no wait, so no search after it
    EXPECT_TRUE(a_->timer().IsRunning());
    EXPECT_EQ(1, a_->list()->GetItemCount());
    EXPECT_STREQ("198.18.0.10", a_->devices()[0].device.ip);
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
    EXPECT_TRUE(a_->timer().IsRunning()); // late answers go on after a cancel
    EXPECT_FALSE(seg_.WaitForSimLine(sim, "RX STUP", 200));
    EXPECT_TRUE(boxes_.messages.empty());
}

// Closing after a search releases the array and the adapters: the agent
// that held them has ended.  The window's own process never knew the
// device: its library cannot set it up.
TEST_F(WindowOnSegment, CloseAfterSearchReleasesEverything)
{
    AddAdapter();
    Sim({"--device", kOnset});
    Search();
    ASSERT_EQ(1, a_->deviceCount());
    device_info kept = a_->devices()[0].device;
    AgentScanner *scanner = dynamic_cast<AgentScanner *>(a_->scanner().get());
    ASSERT_NE(nullptr, scanner);
    const pid_t agent = scanner->AgentPid();
    ASSERT_GT(agent, 0);
    CloseWindow();
    EXPECT_TRUE(kill(agent, 0) != 0 && errno == ESRCH) << "the agent " << agent << " still runs";
    EXPECT_EQ(-1, configure_device(&kept));
}

} // namespace
