// Capture rights go to the agent only.  The window runs here as a desktop
// user runs it: as an unprivileged user (nobody, through setpriv, with no
// capability), from a folder that user reaches, beside a copy of the agent
// with the file capability the capture-rights helper grants, on a private
// segment.  During a search the window's process holds no capability while
// its agent holds CAP_NET_RAW; code a user has GTK load into the window
// holds none either; an agent that user may not run, a missing one and one
// without the right each get the failed-scan box that says so and how to
// grant the right.  And the window's own look at its rights, with its
// warning.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <wx/log.h>

#include "run_process.h"
#include "segment.h"
#include "ui/capturerights.h"
#include "watchdog.h"

namespace {

const char kSetpriv[] = "/usr/bin/setpriv";
const char kSetcap[] = "/usr/sbin/setcap";
const uid_t kNobody = 65534;
const char kNone[] = "0000000000000000";
const char kNetRaw[] = "0000000000002000";
const char kOnset[] = "ONSET,0012AB34,02:00:5e:10:00:0a,no,198.18.0.10,255.255.255.0,";
const char kWarning[] = "rights go to the agent only";

// Lines of text that start with prefix, the prefix cut off.
std::vector<std::string> LinesAfter(const std::string &text, const std::string &prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line.substr(prefix.size()));
    return lines;
}

// A folder the unprivileged user reaches, holding copies of programs,
// removed with everything in it at the end.
class Folder
{
public:
    Folder()
    {
        char path[] = "/tmp/zmifsetup-rights-XXXXXX";
        if (mkdtemp(path) == nullptr || chmod(path, 0755) != 0) {
            error_ = "cannot make a folder in /tmp";
            return;
        }
        path_ = path;
    }
    ~Folder()
    {
        if (!path_.empty())
            testutil::RunProcess({"/bin/rm", "-rf", path_}, {}, 10000);
    }
    bool ok() const { return !path_.empty() && error_.empty(); }
    const std::string &error() const { return error_; }
    std::string Path(const std::string &name) const { return path_ + "/" + name; }

    // A copy of a program, with the mode given, with the file capability
    // cap_net_raw=ep when netRaw.
    void Copy(const std::string &from, const std::string &name, const char *mode, bool netRaw)
    {
        std::vector<std::vector<std::string>> steps = {{"/bin/cp", from, Path(name)},
                                                       {"/bin/chmod", mode, Path(name)}};
        if (netRaw)
            steps.push_back({kSetcap, "cap_net_raw=ep", Path(name)});
        for (const auto &step : steps) {
            testutil::ProcessResult r = testutil::RunProcess(step, {}, 10000);
            if (!r.exited || r.status != 0)
                error_ += step[0] + " " + step.back() + ": " + r.err;
        }
    }
    // A file the unprivileged user owns: a copy of from, or empty.
    void GiveFile(const std::string &name, const std::string &from = "")
    {
        std::string content;
        if (!from.empty()) {
            std::ifstream in(from);
            std::ostringstream text;
            text << in.rdbuf();
            content = text.str();
        }
        std::ofstream(Path(name)) << content;
        if (chown(Path(name).c_str(), kNobody, kNobody) != 0 || chmod(Path(name).c_str(), 0600))
            error_ += "cannot give " + name + " to nobody";
    }
    std::string Read(const std::string &name) const
    {
        std::ifstream in(Path(name));
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string path_;
    std::string error_;
};

class RightsOnSegment : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (access(kSetpriv, X_OK) != 0 || access(kSetcap, X_OK) != 0)
            GTEST_SKIP() << "setpriv (util-linux) or setcap (libcap2-bin) is not installed";
        ASSERT_EQ(0u, getuid()) << "the window tests run as root";
        ASSERT_TRUE(seg_.ok()) << seg_.error();
        ASSERT_TRUE(folder_.ok()) << folder_.error();
        ASSERT_EQ(0, seg_.AddAdapter("198.18.0.1/24")) << seg_.error();
        sim_ = seg_.StartSim(0, {"--device", kOnset});
        ASSERT_GE(sim_, 0) << seg_.error();
        // The display's key, for the unprivileged user.
        const char *xauthority = getenv("XAUTHORITY");
        if (xauthority != nullptr && *xauthority != '\0') {
            folder_.GiveFile("Xauthority", xauthority);
            display_ = {"XAUTHORITY=" + folder_.Path("Xauthority")};
        }
    }
    // The agent beside the window: none, one nobody may not run, one
    // without rights, or one with the file capability.
    enum class Agent { Missing, NotRunnable, WithoutRight, WithRight };
    void PlaceAgent(Agent agent)
    {
        if (agent != Agent::Missing)
            folder_.Copy(ZMIFSETUP_AGENT_PATH, "zmifsetup-agent",
                         agent == Agent::NotRunnable ? "0700" : "0755", agent == Agent::WithRight);
        ASSERT_TRUE(folder_.ok()) << folder_.error();
    }
    // Runs a program of the folder as nobody without any capability, inside
    // the segment, on the display.
    testutil::ProcessResult RunAsNobody(const std::string &name,
                                        const std::vector<std::string> &environment,
                                        int limitMs)
    {
        std::vector<std::string> env = {"GTK_MODULES", "HOME=" + folder_.Path(""),
                                        "NO_AT_BRIDGE=1"};
        env.insert(env.end(), display_.begin(), display_.end());
        env.insert(env.end(), environment.begin(), environment.end());
        EXPECT_TRUE(seg_.Enter()) << seg_.error();
        testutil::ProcessResult r = testutil::RunProcess(
            {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all",
             "--", folder_.Path(name)},
            env, limitMs);
        seg_.Leave();
        return r;
    }
    // The window program that searches once (standins/window_probe.cpp).
    testutil::ProcessResult Probe()
    {
        folder_.Copy(WINDOW_PROBE_PATH, "window_probe", "0755", false);
        EXPECT_TRUE(folder_.ok()) << folder_.error();
        return RunAsNobody("window_probe", {}, 60000);
    }
    int Frames(const std::string &kind)
    {
        int count = 0;
        for (const std::string &line : seg_.SimLines(sim_))
            count += line.compare(0, kind.size(), kind) == 0;
        return count;
    }

    testutil::Watchdog dog_{150, "a rights test"};
    segment::Segment seg_;
    Folder folder_;
    int sim_ = -1;
    std::vector<std::string> display_;
};

// The window searches through its agent: while the search runs (its one
// device listed), the window's process has no capability at all, the
// agent, run by the same user, CAP_NET_RAW and nothing else.  The window
// has nothing to warn about.
TEST_F(RightsOnSegment, DuringASearchOnlyTheAgentHoldsARight)
{
    PlaceAgent(Agent::WithRight);
    testutil::ProcessResult r = Probe();
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    const std::vector<std::string> window = LinesAfter(r.out, "probe: window ");
    const std::vector<std::string> agent = LinesAfter(r.out, "probe: agent ");
    ASSERT_EQ(1u, window.size()) << r.out;
    ASSERT_EQ(1u, agent.size()) << r.out;
    EXPECT_EQ(std::string("CapEff=") + kNone + " CapPrm=" + kNone, window[0]);
    EXPECT_EQ(0u, agent[0].find("uid=65534\t")) << agent[0];
    EXPECT_NE(std::string::npos,
              agent[0].find(std::string("CapEff=") + kNetRaw + " CapPrm=" + kNetRaw))
        << agent[0];
    EXPECT_EQ(std::vector<std::string>{"1"}, LinesAfter(r.out, "probe: rows="));
    EXPECT_TRUE(LinesAfter(r.out, "probe: box: ").empty()) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find(kWarning)) << r.out;
    EXPECT_EQ(1, Frames("RX DISC"));
}

// Without an agent the user may run, or without the right, the search
// fails before anything is sent, and its box says which, and how to grant
// the right.
TEST_F(RightsOnSegment, TheFailedSearchSaysWhatTheAgentLacks)
{
    const std::string agent = folder_.Path("zmifsetup-agent");
    const std::string grant = "'sudo zmifsetup-capture-rights grant'";
    struct Case {
        const char *name;
        Agent agent;
        std::string box;
    };
    const Case kCases[] = {
        {"no agent", Agent::Missing,
         "The search could not start.\\n\\nThe search agent is missing (neither " + agent +
             " nor /tmp/libexec/zmifsetup/zmifsetup-agent exists): reinstall the zmifsetup "
             "package, then give the agent the capture rights with " + grant + "."},
        {"an agent nobody may not run", Agent::NotRunnable,
         "The search could not start.\\n\\nThis user may not run the search agent " + agent +
             ": if its capture rights were given to one group only ('sudo "
             "zmifsetup-capture-rights grant --group GROUP'), join that group, or grant them "
             "to everyone with " + grant + "."},
        // Beside the window, as in a build tree: the installed helper would
        // not reach it.
        {"an agent without the right", Agent::WithoutRight,
         "An Ethernet adapter was found, but the search may not capture on it.\\n\\nThe "
         "search agent " + agent + " has no permission to capture frames on zmeth0: it is not "
         "the installed agent, so 'zmifsetup-capture-rights' does not reach it: give it the "
         "capture right with 'sudo setcap cap_net_raw=ep " + agent + "', or start the window "
         "from the source tree with 'sudo scripts/run', which does that for the build's agent."},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        unlink(agent.c_str());
        PlaceAgent(c.agent);
        testutil::ProcessResult r = Probe();
        ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
        EXPECT_EQ(std::vector<std::string>{c.box}, LinesAfter(r.out, "probe: box: ")) << r.out;
        EXPECT_EQ(std::vector<std::string>{"0"}, LinesAfter(r.out, "probe: rows="));
        EXPECT_EQ(0, Frames("RX ")) << "nothing sent";
    }
}

// A module that the user names in GTK_MODULES runs inside the window with
// the window's rights: none, now that the agent holds them.  Given the
// right itself, as earlier versions gave it, the window hands it to the
// module too, and says so in its log.
TEST_F(RightsOnSegment, AGtkModuleInTheWindowHoldsNoCapability)
{
    struct Case {
        const char *name;
        bool windowGivenTheRight;
        const char *rights;
    };
    const Case kCases[] = {
        {"the window as it is installed", false, kNone},
        {"the window given the right, as earlier versions did", true, kNetRaw},
    };
    PlaceAgent(Agent::WithRight);
    folder_.Copy(GTK_MODULE_STANDIN_PATH, "module.so", "0644", false);
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        folder_.Copy(ZMIFSETUP_PATH, "zmifsetup", "0755", c.windowGivenTheRight);
        folder_.GiveFile("module-report");
        ASSERT_TRUE(folder_.ok()) << folder_.error();
        testutil::ProcessResult r =
            RunAsNobody("zmifsetup",
                        {"GTK_MODULES=" + folder_.Path("module.so"),
                         "ZM_MODULE_REPORT=" + folder_.Path("module-report")},
                        30000);
        EXPECT_TRUE(r.exited && r.status == 0) << "the module ends the window: " << r.out << r.err;
        const std::string rights = std::string("CapEff=") + c.rights + " CapPrm=" + c.rights;
        EXPECT_EQ("init " + rights + "\nlater " + rights + "\n", folder_.Read("module-report"))
            << r.err;
        EXPECT_EQ(c.windowGivenTheRight, r.out.find(kWarning) != std::string::npos) << r.out;
        if (c.windowGivenTheRight) {
            EXPECT_NE(std::string::npos, r.out.find("CAP_NET_RAW (effective, permitted)"))
                << r.out;
        }
    }
}

// ---- The window's look at its own rights ------------------------------------------------

TEST(CaptureRights, ReadFromTheProcessStatus)
{
    struct Case {
        const char *name;
        const char *status;
        const char *rights;
    };
    const Case kCases[] = {
        {"none", "Name:\tzmifsetup\nCapInh:\t0000000000000000\nCapPrm:\t0000000000000000\n"
                 "CapEff:\t0000000000000000\nCapBnd:\t000001ffffffffff\n",
         ""},
        {"root", "CapPrm:\t000001ffffffffff\nCapEff:\t000001ffffffffff\n",
         "CAP_NET_RAW (effective, permitted); CAP_NET_ADMIN (effective, permitted)"},
        {"the agent's", "CapPrm:\t0000000000002000\nCapEff:\t0000000000002000\n",
         "CAP_NET_RAW (effective, permitted)"},
        {"permitted, not effective", "CapPrm:\t0000000000002000\nCapEff:\t0000000000000000\n",
         "CAP_NET_RAW (permitted)"},
        {"effective alone", "CapEff:\t0000000000001000\n", "CAP_NET_ADMIN (effective)"},
        {"both, differently", "CapPrm:\t0000000000003000\nCapEff:\t0000000000001000\n",
         "CAP_NET_RAW (permitted); CAP_NET_ADMIN (effective, permitted)"},
        {"other rights only", "CapPrm:\t0000000000200c00\nCapEff:\t0000000000200c00\n", ""},
        {"inheritable and bounding do not count",
         "CapInh:\t0000000000003000\nCapBnd:\t0000000000003000\nCapAmb:\t0000000000000000\n", ""},
        {"unreadable", "CapEff:\tzz\nCapPrm:\n", ""},
        {"nothing", "", ""},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.rights, CaptureRightsIn(c.status));
    }
}

class LevelRecorder : public wxLog
{
public:
    std::vector<std::pair<wxLogLevel, wxString>> records;

protected:
    void DoLogRecord(wxLogLevel level, const wxString &msg, const wxLogRecordInfo &) override
    {
        records.push_back({level, msg});
    }
};

// The test program runs as root, with every right: the window warns.
TEST(CaptureRights, TheWindowWarnsWhenItHoldsThem)
{
    ASSERT_EQ(0u, geteuid()) << "the window tests run as root";
    EXPECT_NE(std::string::npos,
              CaptureRightsOfThisProcess().find("CAP_NET_RAW (effective, permitted)"));
    LevelRecorder log;
    wxLog *previous = wxLog::SetActiveTarget(&log);
    WarnAboutOwnCaptureRights();
    wxLog::SetActiveTarget(previous);
    ASSERT_EQ(1u, log.records.size());
    EXPECT_EQ(wxLOG_Warning, log.records[0].first);
    EXPECT_EQ(CaptureRightsWarning(CaptureRightsOfThisProcess()), log.records[0].second);
    EXPECT_TRUE(log.records[0].second.Contains(kWarning)) << log.records[0].second;
    EXPECT_TRUE(log.records[0].second.StartsWith(
        "This window holds capture rights itself, CAP_NET_RAW (effective, permitted); "
        "CAP_NET_ADMIN (effective, permitted), and so would any module"))
        << log.records[0].second;
}

} // namespace
