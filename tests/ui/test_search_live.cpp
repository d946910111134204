// The window stays alive while it works: a search runs from the event loop
// and lists each device as it answers, the wait after an edit counts down
// in the progress line, Stop ends either, and no click made meanwhile is
// kept for later.  On a private segment with simulated devices.
#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "modal_helpers.h"
#include "window_fixture.h"

namespace {

using uitest::Click;
using uitest::kOnset;
using uitest::kTempo;
using uitest::OpenEditDialog;
using uitest::RunLoopFor;
using uitest::RunLoopUntil;
using uitest::WindowOnSegment;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The seconds at the end of a progress line ("...: 4 s", "..., 4 s left"),
// -1 when it has none.
int SecondsIn(const wxString &text)
{
    int seconds = -1;
    wxString rest = text.AfterLast(' ') == "left" ? text.BeforeLast(' ') : text;
    rest = rest.BeforeLast(' '); // drop the unit "s"
    long value;
    if (rest.AfterLast(' ').ToLong(&value))
        seconds = (int)value;
    return seconds;
}

// The seconds a run of progress lines showed, with repeats removed.
std::vector<int> CountdownOf(const std::vector<wxString> &labels)
{
    std::vector<int> seconds;
    for (const wxString &label : labels) {
        int s = SecondsIn(label);
        if (s >= 0 && (seconds.empty() || seconds.back() != s))
            seconds.push_back(s);
    }
    return seconds;
}

// A countdown: starts at first, never goes up, shows at least `values`
// different seconds.
void ExpectCountdown(const std::vector<int> &seconds, int first, size_t values)
{
    ASSERT_FALSE(seconds.empty());
    EXPECT_EQ(first, seconds.front());
    for (size_t i = 1; i < seconds.size(); i++)
        EXPECT_LT(seconds[i], seconds[i - 1]) << "at " << i;
    EXPECT_GE(seconds.size(), values);
}

// Fails the test and closes the edit dialog if one is open: an edit that
// must not start would otherwise wait in its modal loop until the watchdog.
void RefuseAnyEditDialog()
{
    wxTheApp->CallAfter([] {
        if (zmifsetupeditdlg *d = OpenEditDialog()) {
            ADD_FAILURE() << "an edit started: " << d->GetTitle();
            d->EndModal(wxID_CANCEL);
        }
    });
}

// Queues a Search click from another thread after delay_ms, as a click the
// user makes while the window is busy.  Joined on destruction.
class LaterClick
{
public:
    LaterClick(wxButton *button, int delay_ms)
    {
        wxCommandEvent *event = new wxCommandEvent(wxEVT_BUTTON, button->GetId());
        event->SetEventObject(button);
        wxEvtHandler *handler = button->GetEventHandler();
        thread_ = std::thread([handler, event, delay_ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            wxQueueEvent(handler, event);
        });
    }
    ~LaterClick() { thread_.join(); }

private:
    std::thread thread_;
};

class LiveWindow : public WindowOnSegment
{
protected:
    // Runs the loop until the list has rows rows, noting each progress line.
    bool RunUntilRows(int rows, int limit_ms, std::vector<wxString> *labels)
    {
        return RunLoopUntil(
            [&] {
                labels->push_back(a_->progressText()->GetLabel());
                return a_->list()->GetItemCount() >= rows;
            },
            limit_ms);
    }
    void RunUntilIdle(std::vector<wxString> *labels)
    {
        EXPECT_TRUE(RunLoopUntil(
            [&] {
                labels->push_back(a_->progressText()->GetLabel());
                return Idle();
            },
            uitest::kSearchLimitMs));
    }
    void ExpectBusyLook(bool busy)
    {
        EXPECT_EQ(busy, a_->stopButton()->IsShown());
        EXPECT_EQ(!busy, a_->searchButton()->IsEnabled());
        EXPECT_EQ(!busy, a_->productCombo()->IsEnabled());
        EXPECT_EQ(!busy, a_->serialText()->IsEnabled());
        EXPECT_EQ(!busy, a_->macText()->IsEnabled());
        if (busy) {
            EXPECT_FALSE(a_->editButton()->IsEnabled());
            // Stop sits just left of Search, on its row.
            const wxRect stop = a_->stopButton()->GetRect();
            const wxRect search = a_->searchButton()->GetRect();
            EXPECT_EQ(search.GetTop(), stop.GetTop());
            EXPECT_LT(stop.GetRight(), search.GetLeft());
            EXPECT_GT(stop.GetLeft(), search.GetLeft() - 2 * search.GetWidth());
            EXPECT_LT(a_->progressText()->GetRect().GetRight(), stop.GetLeft());
        } else {
            // Idle: nothing, or the last search's result.
            const wxString label = a_->progressText()->GetLabel();
            EXPECT_TRUE(label.empty() || label.Matches("* on * adapter*, *.* s")) << label;
        }
    }
    // Every serial the simulator plays is listed exactly once, and so is
    // its record.
    void ExpectEachListedOnce(const std::set<std::string> &serials)
    {
        std::vector<std::string> listed = Column(1);
        EXPECT_EQ(serials.size(), listed.size());
        EXPECT_EQ(serials, std::set<std::string>(listed.begin(), listed.end()));
        EXPECT_EQ((int)serials.size(), a_->deviceCount());
        ExpectRowsShowTheirRecords();
    }
};

// A device that answers at once is listed while the scan still runs; one
// that answers 2.5 s later is added at the top during the scan; the
// progress line counts the devices and the seconds down.
TEST_F(LiveWindow, DevicesAppearAsTheyAnswer)
{
    AddAdapter();
    Sim({"--device", kOnset, "--device", std::string(kTempo) + ",late=2500"});
    std::vector<wxString> labels;
    StartSearch();
    EXPECT_EQ(Activity::Scanning, a_->activity());
    ExpectBusyLook(true);
    EXPECT_EQ(wxString("Searching: 0 devices found, 5 s left"), a_->progressText()->GetLabel());

    ASSERT_TRUE(RunUntilRows(1, 2000, &labels));
    EXPECT_EQ(Activity::Scanning, a_->activity()) << "listed before the scan ended";
    EXPECT_EQ("0012AB34", Row(0)[1]);
    labels.clear();
    ASSERT_TRUE(RunUntilRows(2, 5000, &labels));
    EXPECT_EQ(Activity::Scanning, a_->activity()) << "the late device is added during the scan";
    labels.pop_back(); // the line once the late device was added
    EXPECT_TRUE(labels.front().StartsWith("Searching: 1 device found, ")) << labels.front();
    ExpectCountdown(CountdownOf(labels), 5, 2);
    EXPECT_EQ((std::vector<std::string>{"TEMPO", "0012AB35", "02:00:5e:10:00:0b", "Yes",
                                        "198.18.0.11", "255.255.0.0"}),
              Row(0)); // the newest answer first
    EXPECT_EQ("0012AB34", Row(1)[1]);
    ExpectRowsShowTheirRecords();

    labels.clear();
    RunUntilIdle(&labels);
    labels.pop_back(); // the idle window's empty line
    EXPECT_EQ(wxString("Searching: 2 devices found, 5 s left"), labels.front());
    ExpectCountdown(CountdownOf(labels), 5, 4);
    ExpectBusyLook(false);
    EXPECT_TRUE(a_->timer().IsRunning());
    EXPECT_EQ(2, a_->list()->GetItemCount());
    EXPECT_TRUE(boxes_.messages.empty());
}

// Stop ends the scan at once and keeps what it found; the late-answer timer
// then lists a device that answers afterwards.
TEST_F(LiveWindow, StopKeepsWhatWasFoundAndLateAnswersFollow)
{
    AddAdapter();
    int sim = Sim({"--device", kOnset, "--device", std::string(kTempo) + ",late=4000"});
    StartSearch();
    ASSERT_TRUE(RunLoopUntil([&] { return a_->list()->GetItemCount() == 1; }, 3000));
    Click(a_->stopButton());
    EXPECT_EQ(Activity::Idle, a_->activity());
    ExpectBusyLook(false);
    EXPECT_EQ(1, a_->list()->GetItemCount());
    EXPECT_TRUE(a_->timer().IsRunning());
    EXPECT_TRUE(boxes_.messages.empty());
    EXPECT_EQ(0, SimLinesWith(sim, "serial=0012AB35")) << "stopped before the late answer";

    ASSERT_TRUE(RunLoopUntil([&] { return a_->list()->GetItemCount() == 2; }, 8000));
    EXPECT_EQ("0012AB34", Row(0)[1]);
    EXPECT_EQ("0012AB35", Row(1)[1]); // a late answer, below the others
    ExpectRowsShowTheirRecords();
    EXPECT_EQ(1, SimLinesWith(sim, "RX DISC"));
}

// While a scan runs, the filters, Search and Edit are off, and neither Edit
// nor a row's activation opens the dialog.  A row selected meanwhile stays
// selected, on its own device, as new rows arrive above it.
TEST_F(LiveWindow, NothingStartsWhileAScanRuns)
{
    AddAdapter();
    int sim = Sim({"--device", kOnset, "--device", std::string(kTempo) + ",late=2500"});
    StartSearch();
    ASSERT_TRUE(RunLoopUntil([&] { return a_->list()->GetItemCount() == 1; }, 2000));
    a_->list()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_EQ(0, a_->selected());
    ExpectBusyLook(true);

    RefuseAnyEditDialog();
    a_->DoEdit();
    RefuseAnyEditDialog();
    SendListEvent(wxEVT_LIST_ITEM_ACTIVATED, 0);
    a_->DoSearch();
    RunLoopFor(50);
    EXPECT_EQ(Activity::Scanning, a_->activity());

    ASSERT_TRUE(RunLoopUntil([&] { return a_->list()->GetItemCount() == 2; }, 5000));
    EXPECT_EQ(1, a_->selected());
    EXPECT_EQ(1, a_->list()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
    WaitUntilIdle();
    EXPECT_EQ(1, a_->selected());
    EXPECT_TRUE(a_->editButton()->IsEnabled());
    long index = a_->RecordOfRow(a_->selected());
    EXPECT_STREQ("0012AB34", a_->devices()[index].device.serial);
    EXPECT_EQ(1, SimLinesWith(sim, "RX DISC"));
}

// A Search click that arrives while the window is busy (during a scan, or
// during the wait after an edit) is dropped: one search runs, and every
// device is listed exactly once with its own record.
TEST_F(LiveWindow, SearchClickWhileBusyIsDropped)
{
    AddAdapter();
    int sim = Sim({"--device", kOnset, "--device", std::string(kTempo) + ",late=300"});
    const std::set<std::string> serials = {"0012AB34", "0012AB35"};
    {
        SCOPED_TRACE("a click during a scan");
        LaterClick click(a_->searchButton(), 1000);
        Search();
        RunLoopFor(1500); // a click kept for later would start a search now
        WaitUntilIdle();
        EXPECT_EQ(1, SimLinesWith(sim, "RX DISC"));
        ExpectEachListedOnce(serials);
    }
    {
        SCOPED_TRACE("a click during the wait after an edit");
        SendListEvent(wxEVT_LIST_ITEM_SELECTED, 0);
        std::unique_ptr<LaterClick> click;
        EditWith([&](zmifsetupeditdlg *d) {
            zmifsetupeditdlg_test_access e(d);
            e.dhcpCombo()->SetSelection(1);
            Click(e.okButton());
            click.reset(new LaterClick(a_->searchButton(), 1500));
        });
        WaitUntilIdle();
        RunLoopFor(1500);
        WaitUntilIdle();
        click.reset();
        EXPECT_EQ(1, SimLinesWith(sim, "RX STUP"));
        EXPECT_EQ(2, SimLinesWith(sim, "RX DISC"));
        ExpectEachListedOnce(serials);
    }
    EXPECT_TRUE(boxes_.messages.empty());
}

// Ok closes the dialog at once and sends the settings; the wait counts down
// in the progress line while nothing else can start; then the search shows
// the device's new settings.
TEST_F(LiveWindow, EditCountsDownThenSearches)
{
    int sim = SearchOneDeviceAndSelectIt();
    Clock::time_point ok;
    EditWith([&](zmifsetupeditdlg *d) {
        zmifsetupeditdlg_test_access e(d);
        e.ipText()->SetValue("198.18.0.77");
        Click(e.okButton());
        ok = Clock::now();
    });
    EXPECT_EQ(nullptr, OpenEditDialog());
    EXPECT_EQ(Activity::Settling, a_->activity());
    EXPECT_TRUE(seg_.WaitForSimLine(sim, "RX STUP", 1000));
    EXPECT_EQ(wxString("Waiting for ONSET 0012AB34 to take its new settings: 5 s"),
              a_->progressText()->GetLabel());
    ExpectBusyLook(true);
    EXPECT_FALSE(a_->timer().IsRunning());

    RefuseAnyEditDialog();
    a_->DoEdit();
    a_->DoSearch();
    std::vector<wxString> labels;
    ASSERT_TRUE(RunLoopUntil(
        [&] {
            labels.push_back(a_->progressText()->GetLabel());
            return a_->activity() != Activity::Settling;
        },
        10000));
    EXPECT_GE(MsSince(ok), 4900) << "the search came before the wait ended";
    labels.pop_back(); // the search's first line
    for (const wxString &label : labels)
        EXPECT_TRUE(label.StartsWith("Waiting for ONSET 0012AB34 to take its new settings: "))
            << label;
    ExpectCountdown(CountdownOf(labels), 5, 4);

    EXPECT_EQ(Activity::Scanning, a_->activity());
    WaitUntilIdle();
    ASSERT_EQ(1, a_->list()->GetItemCount());
    EXPECT_EQ("198.18.0.77", Row(0)[4]);
    EXPECT_EQ(2, SimLinesWith(sim, "RX DISC"));
    EXPECT_TRUE(boxes_.messages.empty());
}

// Stop during the wait searches at once.
TEST_F(LiveWindow, StopDuringTheWaitSearchesAtOnce)
{
    int sim = SearchOneDeviceAndSelectIt();
    EditWith([](zmifsetupeditdlg *d) {
        zmifsetupeditdlg_test_access e(d);
        e.maskText()->SetValue("255.255.0.0");
        Click(e.okButton());
    });
    ASSERT_EQ(Activity::Settling, a_->activity());
    RunLoopFor(300);
    Clock::time_point stop = Clock::now();
    Click(a_->stopButton());
    EXPECT_EQ(Activity::Scanning, a_->activity());
    EXPECT_TRUE(a_->progressText()->GetLabel().StartsWith("Searching: ")) << a_->progressText()->GetLabel();
    EXPECT_TRUE(seg_.WaitForSimLines(sim, "RX DISC", 2, 1000));
    EXPECT_LT(MsSince(stop), 2000);
    WaitUntilIdle();
    ASSERT_EQ(1, a_->list()->GetItemCount());
    EXPECT_EQ("255.255.0.0", Row(0)[5]);
}

// Cancel in the dialog lets late answers come again.
TEST_F(LiveWindow, CancelInTheDialogKeepsLateAnswersComing)
{
    AddAdapter();
    int sim = Sim({"--device", kOnset, "--device", std::string(kTempo) + ",late=7500"});
    Search();
    ASSERT_EQ(1, a_->list()->GetItemCount());
    SendListEvent(wxEVT_LIST_ITEM_SELECTED, 0);
    bool timerRanInDialog = true;
    EditWith([&](zmifsetupeditdlg *d) {
        timerRanInDialog = a_->timer().IsRunning();
        Click(zmifsetupeditdlg_test_access(d).cancelButton());
    });
    EXPECT_FALSE(timerRanInDialog) << "the list stays still while the dialog is open";
    EXPECT_TRUE(a_->timer().IsRunning());
    EXPECT_EQ(Activity::Idle, a_->activity());
    ASSERT_TRUE(RunLoopUntil([&] { return a_->list()->GetItemCount() == 2; }, 10000));
    EXPECT_EQ("0012AB35", Row(1)[1]);
    ExpectRowsShowTheirRecords();
    EXPECT_EQ(0, SimLinesWith(sim, "RX STUP"));
}

// Closing the window during a search ends it: no step runs on a window on
// its way out, and the library forgets the scan and its devices.
TEST_F(LiveWindow, ClosingDuringASearchEndsIt)
{
    AddAdapter();
    Sim({"--device", kOnset});
    StartSearch();
    ASSERT_TRUE(RunLoopUntil([&] { return a_->list()->GetItemCount() == 1; }, 2000));
    device_info kept = a_->devices()[0].device;
    CloseWindow();
    RunLoopFor(100); // a step timer still armed would fire here
    scan_status status;
    scan_get_status(&status);
    EXPECT_EQ(SCAN_IDLE, status.state);
    EXPECT_EQ(-1, configure_device(&kept));
}

// The widest text a printable character of the list's font makes, n times.
wxString WidestRun(wxWindow *w, const wxString &alphabet, int n)
{
    wxChar widest = alphabet[0];
    for (wxChar c : alphabet)
        if (w->GetTextExtent(wxString(c)).x > w->GetTextExtent(wxString(widest)).x)
            widest = c;
    return wxString(widest, n);
}

// Each column fits the widest value its field can hold in the system's
// font: the list draws a cell's text within its width less 8 pixels.
TEST_F(LiveWindow, WidestValuesFitTheirColumns)
{
    wxListCtrl *list = a_->list();
    wxString printable;
    for (char c = '!'; c <= '~'; c++)
        if (c != ',')
            printable += c;
    const wxString product = WidestRun(list, printable, 16);
    const wxString octet = WidestRun(list, "0123456789abcdef", 2);
    const wxString mac = "02:" + octet + ":" + octet + ":" + octet + ":" + octet + ":" + octet;
    const wxString serial = WidestRun(list, "0123456789ABCDEF", 8);
    AddAdapter();
    Sim({"--device", (product + "," + serial + "," + mac +
                      ",yes,255.255.255.255,255.255.255.255,").ToStdString()});
    Search();
    ASSERT_EQ(1, list->GetItemCount());
    EXPECT_EQ(product.ToStdString(), Row(0)[0]);
    EXPECT_EQ(serial.ToStdString(), Row(0)[1]);
    for (int c = 0; c < 6; c++) {
        const wxString text = list->GetItemText(0, c);
        EXPECT_GE(list->GetColumnWidth(c), list->GetTextExtent(text).x + 8)
            << "column " << c << ": " << text;
    }
}

} // namespace
