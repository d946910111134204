// The window and its agent on a private segment: the agent, not the
// window, holds the captures; an agent killed or stuck in the middle of a
// search ends it with a box that says so, and the next search starts a new
// agent; one that ended while the window was idle makes an edit say that
// nothing could be checked; closing the window ends its agent; a search
// refused for another agent's search says whose.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "agentclient.h"
#include "agentscanner.h"
#include "modal_helpers.h"
#include "window_fixture.h"

namespace {

using uitest::Click;
using uitest::kOnset;
using uitest::kTempo;
using uitest::RunLoopUntil;
using uitest::WindowOnSegment;

// The inodes of the sockets a process holds open.
std::set<std::string> SocketsOf(const std::string &pid)
{
    std::set<std::string> inodes;
    const std::string folder = "/proc/" + pid + "/fd";
    DIR *fds = opendir(folder.c_str());
    if (fds == nullptr)
        return inodes;
    while (struct dirent *entry = readdir(fds)) {
        char target[256];
        const std::string link = folder + "/" + entry->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        target[n] = '\0';
        std::string text(target);
        if (text.compare(0, 8, "socket:[") == 0)
            inodes.insert(text.substr(8, text.size() - 9));
    }
    closedir(fds);
    return inodes;
}

// The inodes of the packet sockets (captures) of the calling thread's
// network namespace.
std::set<std::string> PacketSockets()
{
    std::set<std::string> inodes;
    std::ifstream table("/proc/thread-self/net/packet");
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string field, last;
        while (fields >> field)
            last = field;
        if (!last.empty())
            inodes.insert(last);
    }
    return inodes;
}

bool ProcessGone(pid_t pid)
{
    return kill(pid, 0) != 0 && errno == ESRCH;
}

class WindowAndAgent : public WindowOnSegment
{
protected:
    AgentScanner *Agent() { return dynamic_cast<AgentScanner *>(a_->scanner().get()); }
    // Starts a search with the ONSET at once and the TEMPO late, and runs
    // the loop until the ONSET is listed; the agent's process id.
    pid_t SearchUntilTheFirstRow(int tempoLateMs)
    {
        AddAdapter();
        Sim({"--device", kOnset, "--device",
             std::string(kTempo) + ",late=" + std::to_string(tempoLateMs)});
        StartSearch();
        EXPECT_TRUE(RunLoopUntil([this] { return a_->list()->GetItemCount() >= 1; }, 5000));
        EXPECT_EQ(Activity::Scanning, a_->activity());
        return Agent() != nullptr ? Agent()->AgentPid() : -1;
    }
    // A new search lists the devices that answer within it, through a new
    // agent.
    void ExpectTheNextSearchWorks(pid_t old, int rows)
    {
        boxes_.messages.clear();
        Search();
        EXPECT_TRUE(boxes_.messages.empty()) << boxes_.messages[0];
        EXPECT_EQ(rows, a_->list()->GetItemCount());
        EXPECT_GT(Agent()->AgentPid(), 0);
        EXPECT_NE(old, Agent()->AgentPid());
    }
};

// The window runs the live search through its agent: the window's process
// holds no capture at all, its agent does.
TEST_F(WindowAndAgent, OnlyTheAgentCaptures)
{
    ASSERT_NE(nullptr, Agent()) << "the window searches through its agent on Linux";
    EXPECT_EQ(-1, Agent()->AgentPid()) << "started at the first search, not before";
    const pid_t agent = SearchUntilTheFirstRow(3000);
    ASSERT_GT(agent, 0);
    const std::set<std::string> captures = PacketSockets();
    std::set<std::string> ours, theirs;
    for (const std::string &inode : SocketsOf("self"))
        if (captures.count(inode))
            ours.insert(inode);
    for (const std::string &inode : SocketsOf(std::to_string(agent)))
        if (captures.count(inode))
            theirs.insert(inode);
    EXPECT_TRUE(ours.empty()) << ours.size() << " captures in the window's process";
    EXPECT_EQ(1u, theirs.size()) << "the agent captures on zmeth0";
    WaitUntilIdle();
    EXPECT_EQ(2, a_->list()->GetItemCount());
}

// While the search waits for the late TEMPO, the window sleeps on the
// agent's events (it wakes for them, not on a short timer); the TEMPO's
// answer wakes it and is listed; once the search has ended nothing is
// watched.
TEST_F(WindowAndAgent, AWaitingSearchWatchesTheAgentsEvents)
{
    ASSERT_GT(SearchUntilTheFirstRow(1500), 0);
    EXPECT_TRUE(RunLoopUntil(
        [this] {
            return a_->watchedDescriptor() >= 0
                   && a_->watchedDescriptor() == Agent()->EventDescriptor();
        },
        1000))
        << "watched " << a_->watchedDescriptor() << ", the agent's "
        << Agent()->EventDescriptor();
    ASSERT_TRUE(RunLoopUntil([this] { return a_->list()->GetItemCount() == 2; }, 5000));
    WaitUntilIdle();
    EXPECT_EQ(-1, a_->watchedDescriptor());
    EXPECT_EQ(-1, Agent()->EventDescriptor());
    EXPECT_TRUE(boxes_.messages.empty());
}

// An agent killed while it searches: the search ends at once with a box
// that says so and keeps what was found; the next search starts another
// agent and lists everything.
TEST_F(WindowAndAgent, AKilledAgentEndsTheSearchWithABox)
{
    const pid_t agent = SearchUntilTheFirstRow(2500);
    ASSERT_GT(agent, 0);
    ASSERT_EQ(0, kill(agent, SIGKILL));
    WaitUntilIdle(3000);
    ASSERT_EQ(1u, boxes_.messages.size());
    EXPECT_EQ(wxString("The search ended early.\n\nThe search agent ended (killed by signal 9): "
                       "press Search to start it again."),
              boxes_.messages[0]);
    EXPECT_EQ(wxICON_ERROR, boxes_.styles[0] & wxICON_MASK);
    EXPECT_EQ(1, a_->list()->GetItemCount()) << "what was found is kept";
    EXPECT_EQ(-1, Agent()->AgentPid());
    EXPECT_TRUE(a_->timer().IsRunning());
    for (int tick = 0; tick < 3; tick++)
        a_->Tick(); // no agent: no late answer, and no restart
    EXPECT_EQ(-1, Agent()->AgentPid());
    ExpectTheNextSearchWorks(agent, 2);
}

// An agent that stops answering (here: stopped by a signal) cannot hold the
// window: left alone, the search ends once the agent has been silent for
// five seconds; Stop ends it within three.  Either way the stuck agent is
// ended, the box says so, and the next search works.
TEST_F(WindowAndAgent, AStuckAgentIsEndedAndReplaced)
{
    struct Case {
        const char *name;
        bool stop;
        int limitMs;
        const char *box;
    };
    const Case kCases[] = {
        {"left alone", false, 8000,
         "The search ended early.\n\nThe search agent stopped answering (nothing for 5 s) and "
         "was ended: press Search to start it again."},
        {"Stop pressed", true, 5000,
         "The search ended early.\n\nThe search agent did not stop the search when asked and "
         "was ended: press Search to start it again."},
    };
    pid_t agent = SearchUntilTheFirstRow(60000); // the TEMPO never in time
    WaitUntilIdle();
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        boxes_.messages.clear();
        a_->DoSearch();
        ASSERT_TRUE(RunLoopUntil([this] { return a_->list()->GetItemCount() >= 1; }, 5000));
        agent = Agent()->AgentPid();
        ASSERT_GT(agent, 0);
        ASSERT_EQ(0, kill(agent, SIGSTOP));
        const auto start = std::chrono::steady_clock::now();
        if (c.stop)
            Click(a_->stopButton());
        WaitUntilIdle(c.limitMs);
        const double ms = std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - start)
                              .count();
        EXPECT_LT(ms, c.limitMs);
        ASSERT_EQ(1u, boxes_.messages.size());
        EXPECT_EQ(wxString(c.box), boxes_.messages[0]);
        EXPECT_TRUE(ProcessGone(agent)) << "the stuck agent was ended";
        EXPECT_EQ(-1, Agent()->AgentPid());
    }
    ExpectTheNextSearchWorks(agent, 1);
}

// An agent that ended while the window was idle: an edit cannot be checked
// and sends nothing; the log says why; the next search starts a new agent.
TEST_F(WindowAndAgent, AnAgentThatEndedMeanwhileMakesTheEditSaySo)
{
    int sim = SearchOneDeviceAndSelectIt();
    const pid_t agent = Agent()->AgentPid();
    ASSERT_GT(agent, 0);
    ASSERT_EQ(0, kill(agent, SIGKILL));
    EditWith([](zmifsetupeditdlg *d) {
        zmifsetupeditdlg_test_access e(d);
        e.ipText()->SetValue("198.18.0.50");
        wxTEST_DIALOG(Click(e.okButton()),
                      uitest::ExpectMessage(
                          "The new settings could not be checked, so they were not sent.",
                          wxICON_ERROR));
        Click(e.cancelButton());
    });
    EXPECT_FALSE(seg_.WaitForSimLine(sim, "RX STUP", 500));
    EXPECT_EQ(-1, Agent()->AgentPid());
    EXPECT_STREQ("198.18.0.10", a_->devices()[0].device.ip);
    Search();
    EXPECT_EQ(1, a_->list()->GetItemCount());
    EXPECT_GT(Agent()->AgentPid(), 0);
    EXPECT_NE(agent, Agent()->AgentPid());
}

// Another search agent of the same user searches on the segment (another
// window, or a second program): the window's search is refused, and the
// box says why and whose search it is; nothing is broadcast.
TEST_F(WindowAndAgent, AnotherSearchOfTheUserIsNamedInTheBox)
{
    AddAdapter();
    const int sim = Sim({"--device", kOnset});
    zmagent::AgentClient other;
    ASSERT_TRUE(seg_.Enter()) << seg_.error();
    ASSERT_TRUE(other.Start({ZMIFSETUP_AGENT_PATH})) << other.Error();
    seg_.Leave();
    other.Scan({}, 4000);
    // The client writes what it queued as it is pumped.
    ASSERT_TRUE(RunLoopUntil(
        [&] {
            other.Pump();
            return SimLinesWith(sim, "RX DISC") > 0;
        },
        5000));

    boxes_.messages.clear();
    Search();
    ASSERT_EQ(1u, boxes_.messages.size());
    EXPECT_EQ(wxString::Format("The search could not start.\n\nThe search agent refused the "
                               "search: another search by this user is running, or began less "
                               "than a second ago (the search agent's process %d): search again "
                               "once it has ended.",
                               (int)other.Pid()),
              boxes_.messages[0]);
    EXPECT_EQ(wxICON_ERROR, boxes_.styles[0] & wxICON_MASK);
    EXPECT_EQ(1, SimLinesWith(sim, "RX DISC")) << "the refused search sent nothing";
    other.Stop();
}

} // namespace
