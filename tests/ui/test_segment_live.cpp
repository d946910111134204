// The window on a remote site, reached with real OpenSSH (sshsite.h): the
// Segment set to the site's host, Search lists the site's devices named
// with the host, Edit sends one request on the site's segment and Undo
// another; a host that cannot be reached ends the search with a box that
// names the host and what ssh said, and sends nothing.
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/ffile.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/memconf.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "modal_helpers.h"
#include "scripted_window.h"
#include "sshsite.h"
#include "ui_access.h"
#include "watchdog.h"

namespace {

using segment::SshSite;
using uitest::Click;

const char kOnset[] = "ONSET,0012AB34,02:00:5e:10:00:0a,no,198.18.0.10,255.255.255.0,";
const char kTempo[] = "TEMPO,0012AB35,02:00:5e:10:00:0b,yes,198.18.0.11,255.255.0.0,";
const int kLimitMs = 45000;

// Records what reaches the toolkit's log.
class LogRecorder : public wxLog
{
public:
    std::vector<wxString> errors;

protected:
    void DoLogRecord(wxLogLevel level, const wxString &msg, const wxLogRecordInfo &) override
    {
        if (level == wxLOG_Error)
            errors.push_back(msg);
    }
};

// The window in the site's desk namespace, where its ssh runs (the thread
// that forks it is moved there), with the site's ssh command and the
// build's agent on the site; a configuration of its own.
class RemoteWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(site_.ok()) << site_.error();
        home_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int desk =
            open(("/var/run/netns/" + site_.DeskNetns()).c_str(), O_RDONLY | O_CLOEXEC);
        entered_ = home_ >= 0 && desk >= 0 && setns(desk, CLONE_NEWNET) == 0;
        if (desk >= 0)
            close(desk);
        ASSERT_TRUE(entered_) << "cannot enter " << site_.DeskNetns();
        UseSsh(SshSite::Client::kTrusted);
        setenv("ZMIF_REMOTE_AGENT", ZMIFSETUP_AGENT_PATH, 1);
        previousConfig_ = wxConfigBase::Set(new wxMemoryConfig);
        previousLog_ = wxLog::GetActiveTarget();
        window_ = new zmifsetupdlg(NULL, wxID_ANY, "remote", wxDefaultPosition, wxSize(600, 500),
                                   wxCAPTION | wxCLOSE_BOX);
        window_->Show();
        wxLog::SetActiveTarget(&log_); // in place of the window's log window
        a_.reset(new zmifsetupdlg_test_access(window_));
    }
    void TearDown() override
    {
        if (window_ != nullptr) {
            window_->Close(false);
            uitest::Flush();
        }
        wxLog::SetActiveTarget(previousLog_);
        delete wxConfigBase::Set(previousConfig_);
        unsetenv("ZMIF_SSH_COMMAND");
        unsetenv("ZMIF_REMOTE_AGENT");
        if (entered_)
            setns(home_, CLONE_NEWNET);
        if (home_ >= 0)
            close(home_);
    }
    void UseSsh(SshSite::Client client)
    {
        setenv("ZMIF_SSH_COMMAND", site_.SshCommand(client).c_str(), 1);
    }
    int Sim(const std::vector<std::string> &args)
    {
        const int sim = site_.segment().StartSim(0, args);
        EXPECT_GE(sim, 0) << site_.segment().error();
        return sim;
    }
    int SimLinesWith(int sim, const std::string &text)
    {
        int count = 0;
        for (const std::string &line : site_.segment().SimLines(sim))
            count += line.rfind(text, 0) == 0;
        return count;
    }
    // Search on the site's host, as the button does, until it has ended.
    void SearchOnSite()
    {
        a_->segmentCombo()->SetValue(SshSite::Host());
        a_->DoSearch();
        EXPECT_TRUE(
            uitest::RunLoopUntil([this] { return a_->activity() == Activity::Idle; }, kLimitMs))
            << "the window is still busy";
    }
    long RowOfSerial(const std::string &serial)
    {
        for (long r = 0; r < a_->list()->GetItemCount(); r++)
            if (a_->list()->GetItemText(r, 1).ToStdString() == serial)
                return r;
        return -1;
    }
    void SelectRow(long row)
    {
        a_->list()->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        uitest::Flush();
    }

    testutil::Watchdog dog_{180, "a window test on a remote site"};
    SshSite site_;
    int home_ = -1;
    bool entered_ = false;
    wxConfigBase *previousConfig_ = nullptr;
    wxLog *previousLog_ = nullptr;
    LogRecorder log_;
    zmifsetupdlg *window_ = nullptr;
    std::unique_ptr<zmifsetupdlg_test_access> a_;
    uitest::MessageRecorder boxes_;
};

TEST_F(RemoteWindow, SearchEditAndUndoOnTheSitesSegment)
{
    ASSERT_TRUE(site_.StartSshd()) << site_.error();
    const int sim = Sim({"--device", kOnset, "--device", kTempo});
    SearchOnSite();
    ASSERT_TRUE(boxes_.messages.empty()) << boxes_.messages[0];
    ASSERT_EQ(2, a_->list()->GetItemCount());
    EXPECT_TRUE(a_->progressText()->GetLabel().StartsWith("2 devices on 2 adapters, "))
        << a_->progressText()->GetLabel();
    EXPECT_EQ(1, SimLinesWith(sim, "RX DISC"));
    for (long r = 0; r < 2; r++)
        EXPECT_EQ(wxString("198.18.2.1:zmeth0"), a_->list()->GetItemText(r, 6)) << "row " << r;

    // The export names the site's adapter as zmifctl --via does.
    const wxString path = wxFileName::CreateTempFileName("zmifsetup-remote");
    ASSERT_TRUE(a_->DoExport(path, 0));
    wxString csv;
    wxFFile(path).ReadAll(&csv);
    wxRemoveFile(path);
    EXPECT_NE(wxNOT_FOUND, csv.Find(",0012AB34,")) << csv;
    EXPECT_EQ(2, csv.Freq('\n') - 1) << csv;
    EXPECT_NE(wxNOT_FOUND, csv.Find(",198.18.2.1:zmeth0\n")) << csv;

    // Edit of one: the dialog names the host beside the adapter; exactly
    // one request goes out on the site, and the rescan confirms it.
    const long row = RowOfSerial("0012AB34");
    ASSERT_GE(row, 0);
    SelectRow(row);
    wxString label;
    wxTheApp->CallAfter([&] {
        zmifsetupeditdlg *dialog = uitest::OpenEditDialog();
        if (dialog == nullptr) {
            ADD_FAILURE() << "the IP configuration dialog is not open";
            return;
        }
        zmifsetupeditdlg_test_access e(dialog);
        label = e.deviceLabel()->GetLabel();
        e.ipText()->SetValue("198.18.0.77");
        Click(e.okButton());
    });
    a_->DoEdit();
    EXPECT_TRUE(
        uitest::RunLoopUntil([this] { return a_->activity() == Activity::Idle; }, kLimitMs));
    EXPECT_EQ(wxString("ONSET, serial 0012AB34\nMAC 02:00:5e:10:00:0a\n"
                       "answered on 198.18.2.1:zmeth0, 198.18.0.1/24"),
              label);
    EXPECT_EQ(1, SimLinesWith(sim, "RX STUP"));
    EXPECT_EQ(2, SimLinesWith(sim, "RX DISC"));
    ASSERT_TRUE(boxes_.messages.empty()) << boxes_.messages[0];
    ASSERT_GE(RowOfSerial("0012AB34"), 0);
    EXPECT_EQ(wxString("198.18.0.77"), a_->list()->GetItemText(RowOfSerial("0012AB34"), 4));
    EXPECT_TRUE(a_->undoButton()->IsEnabled());

    // Undo: the one device's settings from before, one more request.
    a_->DoUndo();
    EXPECT_TRUE(
        uitest::RunLoopUntil([this] { return a_->activity() == Activity::Idle; }, kLimitMs));
    EXPECT_EQ(2, SimLinesWith(sim, "RX STUP"));
    EXPECT_EQ(3, SimLinesWith(sim, "RX DISC"));
    ASSERT_GE(RowOfSerial("0012AB34"), 0);
    EXPECT_EQ(wxString("198.18.0.10"), a_->list()->GetItemText(RowOfSerial("0012AB34"), 4));
    EXPECT_TRUE(log_.errors.empty()) << log_.errors[0];
}

// Each way the host cannot be reached ends the search with one box that
// names the host and ssh's own line; the status line and the log say the
// same, and nothing reaches the site's devices.
TEST_F(RemoteWindow, AnUnreachableHostIsSaidWithSshsLine)
{
    struct Case {
        const char *what;
        bool sshd;
        SshSite::Client client;
        const char *sshLine;
    };
    static const Case cases[] = {
        {"no sshd", false, SshSite::Client::kTrusted, "Connection refused"},
        {"an unknown host key", true, SshSite::Client::kUnknownHost,
         "Host key verification failed."},
    };
    const int sim = Sim({"--device", kOnset});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.sshd) {
            ASSERT_TRUE(site_.StartSshd()) << site_.error();
        }
        UseSsh(c.client);
        boxes_.messages.clear();
        boxes_.styles.clear();
        log_.errors.clear();
        SearchOnSite();
        EXPECT_EQ(0, a_->list()->GetItemCount());
        ASSERT_EQ(1u, boxes_.messages.size());
        const wxString box = boxes_.messages[0];
        EXPECT_TRUE(box.StartsWith("The search could not start.\n\n")) << box;
        EXPECT_NE(wxNOT_FOUND, box.Find("198.18.2.1")) << box;
        EXPECT_NE(wxNOT_FOUND, box.Find(c.sshLine)) << box;
        EXPECT_EQ(1, box.Freq('\n') - 1) << "one short message: " << box;
        EXPECT_LT(box.length(), 700u) << box;
        EXPECT_EQ(wxICON_ERROR, boxes_.styles[0] & wxICON_MASK);
        const wxString line = a_->progressText()->GetLabel();
        EXPECT_TRUE(line.StartsWith("The search could not start. ")) << line;
        EXPECT_NE(wxNOT_FOUND, line.Find(c.sshLine)) << line;
        ASSERT_EQ(1u, log_.errors.size());
        EXPECT_EQ(line, log_.errors[0]);
        EXPECT_TRUE(a_->searchButton()->IsEnabled());
    }
    EXPECT_EQ(0, SimLinesWith(sim, "RX DISC"));
}

// The connection cut while the search runs (sshd's session killed): the
// search ends with the box naming the host and what was said, and keeps
// the devices found until then.
TEST_F(RemoteWindow, ACutConnectionEndsTheSearchKeepingWhatItFound)
{
    ASSERT_TRUE(site_.StartSshd()) << site_.error();
    const int sim = Sim({"--device", kOnset, "--device", std::string(kTempo) + ",late=4000"});
    a_->segmentCombo()->SetValue(SshSite::Host());
    a_->DoSearch();
    ASSERT_TRUE(uitest::RunLoopUntil([this] { return a_->list()->GetItemCount() == 1; }, kLimitMs))
        << "the first device was not listed";
    ASSERT_EQ(Activity::Scanning, a_->activity()) << "the late device keeps the search going";
    EXPECT_GT(site_.KillSessions(), 0);
    EXPECT_TRUE(
        uitest::RunLoopUntil([this] { return a_->activity() == Activity::Idle; }, kLimitMs));
    EXPECT_EQ(1, a_->list()->GetItemCount());
    EXPECT_EQ(wxString("0012AB34"), a_->list()->GetItemText(0, 1));
    ASSERT_EQ(1u, boxes_.messages.size());
    const wxString box = boxes_.messages[0];
    EXPECT_TRUE(box.StartsWith("The search ended early.\n\n")) << box;
    EXPECT_NE(wxNOT_FOUND, box.Find("198.18.2.1")) << box;
    EXPECT_EQ(wxICON_ERROR, boxes_.styles[0] & wxICON_MASK);
    EXPECT_TRUE(a_->progressText()->GetLabel().StartsWith("The search ended early. "))
        << a_->progressText()->GetLabel();
    ASSERT_EQ(1u, log_.errors.size());
    EXPECT_EQ(0, SimLinesWith(sim, "RX STUP"));
}

// Over a slow link (each answer 150 ms late), the late-answer timer asks
// the site's agent and takes its answer at a later tick: the window's loop
// never waits for the connection, and the late device is still listed.
TEST_F(RemoteWindow, LateAnswersOverASlowLinkLeaveTheLoopFree)
{
    ASSERT_TRUE(site_.StartSshd()) << site_.error();
    Sim({"--device", kOnset, "--device", std::string(kTempo) + ",late=7000"});
    setenv("ZMIF_SSH_COMMAND",
           (std::string("/usr/bin/python3 ") + SLOWLINK_PATH + " 150 " + site_.SshCommand())
               .c_str(),
           1);
    SearchOnSite();
    ASSERT_TRUE(boxes_.messages.empty()) << boxes_.messages[0];
    ASSERT_EQ(1, a_->list()->GetItemCount()) << "the late device answers after the search";

    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    double largestGapMs = 0;
    wxTimer tick;
    tick.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
        const Clock::time_point now = Clock::now();
        largestGapMs =
            std::max(largestGapMs, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });
    tick.Start(10);
    EXPECT_TRUE(uitest::RunLoopUntil([this] { return a_->list()->GetItemCount() == 2; }, 10000))
        << "the late device was not listed";
    uitest::RunLoopFor(2500); // more ticks of the late-answer timer, nothing new
    tick.Stop();
    EXPECT_LT(largestGapMs, 100) << "the loop waited for the connection";
    EXPECT_EQ(2, a_->list()->GetItemCount());
    EXPECT_TRUE(boxes_.messages.empty()) << boxes_.messages[0];
}

} // namespace
