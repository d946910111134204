// Several sites in one zmifctl command, each a private namespace reached
// through real sshd with throw-away keys (sshfleet.h), with simulated
// devices behind it: one listing with a site column; a site that fails
// (a refused key, no sshd, no route, a cut connection) is named in one
// line while the others finish, with exit status 6; a plan's rows go only
// to their site; no more connections in flight than --parallel; Ctrl-C
// ends every site's agent and lists what was found.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_process.h"
#include "sshfleet.h"
#include "watchdog.h"

namespace {

using segment::SshFleet;
using Clock = std::chrono::steady_clock;

std::string IpTool() {
  for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
    if (access(path, X_OK) == 0) return path;
  return "/usr/sbin/ip";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string Describe(const testutil::ProcessResult& r) {
  return "status " + std::to_string(r.status) + (r.exited ? "" : " (not exited)") + "\nstdout:\n" +
         r.out + "stderr:\n" + r.err;
}

// Site i's one device: an ONSET whose serial and MAC end in i.
std::string DeviceOf(int site) {
  const std::string n = std::to_string(site);
  return "ONSET,0012AB0" + n + ",02:00:5e:10:00:0" + n + ",no,198.18.0.1" + n + ",255.255.255.0,";
}

// Its line in scan --csv with several sites.
std::string CsvRowOf(int site) {
  const std::string n = std::to_string(site);
  return "ONSET,0012AB0" + n + ",02:00:5e:10:00:0" + n + ",no,198.18.0.1" + n +
         ",255.255.255.0,198.18.0.255," + SshFleet::Host(site) + "," + SshFleet::Label(site) +
         ":zmeth0";
}

const char kCsvHeader[] = "product,serial,mac,dhcp,ip,netmask,broadcast,site,interface";

class SitesTest : public ::testing::Test {
 protected:
  // A fleet of count sites, each with its own device; sshd started on
  // every site but those in quiet.
  void MakeFleet(int count, const std::vector<int>& quiet = {}) {
    fleet_.reset(new SshFleet(count));
    ASSERT_TRUE(fleet_->ok()) << fleet_->error();
    sims_.clear();
    for (int i = 0; i < count; i++) {
      const int sim = fleet_->segment(i).StartSim(0, {"--device", DeviceOf(i)});
      ASSERT_GE(sim, 0) << fleet_->segment(i).error();
      sims_.push_back(sim);
      bool start = true;
      for (int q : quiet) start = start && q != i;
      if (start) {
        ASSERT_TRUE(fleet_->StartSshd(i)) << fleet_->error();
      }
    }
  }

  std::vector<std::string> Command(const std::vector<std::string>& args) const {
    std::vector<std::string> words = {IpTool(),
                                      "netns",
                                      "exec",
                                      fleet_->DeskNetns(),
                                      ZMIFCTL_PATH,
                                      "--remote-agent",
                                      ZMIFSETUP_AGENT_PATH};
    words.insert(words.end(), args.begin(), args.end());
    return words;
  }

  // zmifctl in the desk namespace, through the sites' sshd.
  testutil::ProcessResult Desk(const std::vector<std::string>& args, int timeout_ms = 60000) {
    return testutil::RunProcess(Command(args), {"ZMIF_SSH_COMMAND=" + fleet_->SshCommand()},
                                timeout_ms);
  }

  int CountSimLines(int site, const std::string& prefix) {
    int count = 0;
    for (const std::string& line : fleet_->segment(site).SimLines(sims_[site]))
      if (line.rfind(prefix, 0) == 0) count++;
    return count;
  }

  bool WaitForSimLine(int site, const std::string& prefix, int timeout_ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (CountSimLines(site, prefix) == 0) {
      if (Clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = fleet_->dir() + "/" + name;
    std::ofstream(path) << text;
    return path;
  }

  // Sites that run a command for zmifctl now (the agent, or the shell
  // that starts it).
  int SitesConnected() const {
    int connected = 0;
    for (int i = 0; i < fleet_->size(); i++) connected += fleet_->CommandPids(i).empty() ? 0 : 1;
    return connected;
  }

  std::unique_ptr<SshFleet> fleet_;
  std::vector<int> sims_;
};

// Three sites, the middle one failing in each way that ends a connection
// before the agent answers: the other two are listed with their site, the failing
// one is named in one line on standard error, and the status is 6.
TEST_F(SitesTest, AScanOfThreeSitesWithOneFailing) {
  testutil::Watchdog dog(240, "zmifctl scan of three sites, one failing");
  struct Case {
    const char* what;
    bool sshd;
    SshFleet::Serving serving;
    bool unrouted;
    const char* said;  // a part of the line
  };
  static const Case kCases[] = {
      {"a refused key", true, SshFleet::Serving::kRefusingTheKey, false,
       "cannot log in to 198.19.1.1: 'root@198.19.1.1: Permission denied (publickey).'"},
      {"no agent", true, SshFleet::Serving::kWithoutAgent, false,
       "the agent is not installed on 198.19.1.1"},
      {"no sshd", false, SshFleet::Serving::kAgent, false, "Connection refused"},
      {"no route", false, SshFleet::Serving::kAgent, true, "Network is unreachable"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    MakeFleet(3, {1});
    if (c.sshd) {
      ASSERT_TRUE(fleet_->StartSshd(1, c.serving)) << fleet_->error();
    }
    const std::string failing = c.unrouted ? SshFleet::UnroutedHost() : SshFleet::Host(1);
    const std::string list = SshFleet::Host(0) + "," + failing + "," + SshFleet::Host(2);
    testutil::ProcessResult scan = Desk({"--via", list, "scan", "--csv", "--quiet-time", "1"});
    ASSERT_TRUE(scan.exited) << Describe(scan);
    EXPECT_EQ(6, scan.status) << Describe(scan);
    EXPECT_EQ(std::string(kCsvHeader) + "\n" + CsvRowOf(0) + "\n" + CsvRowOf(2) + "\n", scan.out);
    const std::vector<std::string> errors = Lines(scan.err);
    ASSERT_EQ(1u, errors.size()) << scan.err;
    EXPECT_EQ(0u, errors[0].find("zmifctl: " + failing + ": ")) << errors[0];
    EXPECT_NE(std::string::npos, errors[0].find(c.said)) << errors[0];
    EXPECT_EQ(0, CountSimLines(1, "RX DISC")) << "the failing site scanned all the same";
    fleet_.reset();
  }
}

// A connection cut while the sites scan: that site is named, the others
// finish, and every device found is listed, the cut site's too.
TEST_F(SitesTest, ALostConnectionNamesItsSiteAndTheOthersFinish) {
  testutil::Watchdog dog(120, "zmifctl scan of three sites, one cut");
  MakeFleet(3);
  testutil::ProcessResult scan;
  std::thread run([&] {
    scan = Desk({"--via", SshFleet::Host(0) + "," + SshFleet::Host(1) + "," + SshFleet::Host(2),
                 "scan", "--csv", "--quiet-time", "4"});
  });
  const bool scanning = WaitForSimLine(1, "TX OFER", 20000);
  // The device's answer reaches zmifctl; the quiet period still runs.
  if (scanning) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  if (scanning) fleet_->KillSessions(1);
  run.join();
  ASSERT_TRUE(scanning) << "site 1 never answered: " << Describe(scan);
  ASSERT_TRUE(scan.exited) << Describe(scan);
  EXPECT_EQ(6, scan.status) << Describe(scan);
  // What the cut site listed before the cut is kept.
  EXPECT_EQ(std::string(kCsvHeader) + "\n" + CsvRowOf(0) + "\n" + CsvRowOf(1) + "\n" +
                CsvRowOf(2) + "\n",
            scan.out);
  const std::vector<std::string> errors = Lines(scan.err);
  ASSERT_EQ(1u, errors.size()) << scan.err;
  EXPECT_EQ(0u, errors[0].find("zmifctl: " + SshFleet::Host(1) + ": ")) << errors[0];
}

// interfaces and scan --json of every site in one listing, from a sites
// file with comments.
TEST_F(SitesTest, ASitesFileListsEverySiteOnce) {
  testutil::Watchdog dog(120, "zmifctl --sites");
  MakeFleet(2);
  const std::string sites =
      WriteFile("sites.txt", "# the fleet\n" + SshFleet::Host(1) + "   # listed first\n\n" +
                                 SshFleet::Host(0) + "\n");
  testutil::ProcessResult adapters = Desk({"--sites", sites, "interfaces", "--csv"});
  ASSERT_TRUE(adapters.exited && adapters.status == 0) << Describe(adapters);
  const std::vector<std::string> lines = Lines(adapters.out);
  ASSERT_GE(lines.size(), 3u) << adapters.out;
  EXPECT_EQ("site,interface,mac,ipv4,link,used,reason", lines[0]);
  int zmeth0 = 0;
  for (size_t i = 1; i < lines.size(); i++) {
    const bool first = lines[i].rfind(SshFleet::Host(1) + "," + SshFleet::Label(1) + ":", 0) == 0;
    const bool second = lines[i].rfind(SshFleet::Host(0) + "," + SshFleet::Label(0) + ":", 0) == 0;
    EXPECT_TRUE(first || second) << lines[i];
    if (lines[i].find(":zmeth0,") != std::string::npos) zmeth0++;
  }
  EXPECT_EQ(2, zmeth0) << adapters.out;

  testutil::ProcessResult json = Desk({"--sites", sites, "scan", "--json", "--quiet-time", "1"});
  ASSERT_TRUE(json.exited && json.status == 0) << Describe(json);
  const std::vector<std::string> objects = Lines(json.out);
  ASSERT_EQ(4u, objects.size()) << json.out;
  EXPECT_NE(std::string::npos,
            objects[1].find("\"site\":\"" + SshFleet::Host(1) + "\",\"interface\":\"" +
                            SshFleet::Label(1) + ":zmeth0\"}"))
      << objects[1];
  EXPECT_NE(std::string::npos, objects[2].find("\"site\":\"" + SshFleet::Host(0) + "\""))
      << objects[2];

  testutil::ProcessResult bad = Desk({"--sites", WriteFile("bad.txt", "site1\nsite 2\n"), "scan"});
  EXPECT_TRUE(bad.exited && bad.status == 1) << Describe(bad);
  EXPECT_EQ("zmifctl: " + fleet_->dir() + "/bad.txt:2: 'site 2': not a host",
            bad.err.substr(0, bad.err.find(" (")));
}

// A plan with a site column: each row goes to its site only, although
// both sites have a device with the serial; a site the plan gives no row
// is never reached.
TEST_F(SitesTest, APlansRowsGoOnlyToTheirSite) {
  testutil::Watchdog dog(120, "zmifctl apply with a site column");
  const char kFresh[] = "KX2,2D000613,02:00:5e:10:00:0d,no,0.0.0.0,0.0.0.0,";
  const char kTempo[] = "TEMPO,7E000422,02:00:5e:10:00:04,no,198.18.0.14,255.255.255.0,";
  fleet_.reset(new SshFleet(3));
  ASSERT_TRUE(fleet_->ok()) << fleet_->error();
  sims_ = {fleet_->segment(0).StartSim(0, {"--device", kFresh}),
           fleet_->segment(1).StartSim(0, {"--device", kFresh, "--device", kTempo}),
           fleet_->segment(2).StartSim(0, {"--device", kFresh})};
  for (int i = 0; i < 3; i++) ASSERT_GE(sims_[i], 0) << fleet_->segment(i).error();
  // Site 2 has no sshd: reaching it would fail the command.
  ASSERT_TRUE(fleet_->StartSshd(0) && fleet_->StartSshd(1)) << fleet_->error();
  const std::string plan = WriteFile("plan.csv", "site,serial,ip,dhcp\n" + SshFleet::Host(0) +
                                                     ",2D000613,198.18.0.16/24,\n" +
                                                     SshFleet::Host(1) + ",7E000422,,yes\n");
  const std::string sites = WriteFile(
      "sites.txt", SshFleet::Host(0) + "\n" + SshFleet::Host(1) + "\n" + SshFleet::Host(2) + "\n");
  testutil::ProcessResult apply =
      Desk({"--sites", sites, "apply", plan, "--json", "--settle", "0.5", "--quiet-time", "1"});
  ASSERT_TRUE(apply.exited) << Describe(apply);
  EXPECT_EQ(0, apply.status) << Describe(apply);
  const std::vector<std::string> rows = Lines(apply.out);
  ASSERT_EQ(4u, rows.size()) << apply.out;
  EXPECT_EQ(0u, rows[1].find("{\"site\":\"" + SshFleet::Host(0) +
                             "\",\"line\":2,\"serial\":\"2D000613\",\"mac\":\"02:00:5e:10:00:0d\","
                             "\"result\":\"set\","))
      << rows[1];
  EXPECT_EQ(0u, rows[2].find("{\"site\":\"" + SshFleet::Host(1) +
                             "\",\"line\":3,\"serial\":\"7E000422\",\"mac\":\"02:00:5e:10:00:04\","
                             "\"result\":\"set\","))
      << rows[2];
  EXPECT_EQ(1, CountSimLines(0, "RX STUP"));
  EXPECT_EQ(1, CountSimLines(1, "RX STUP")) << "site 1's KX2 got site 0's row";
  EXPECT_EQ(0, CountSimLines(2, "RX DISC"));

  testutil::ProcessResult after =
      Desk({"--via", SshFleet::Host(0) + "," + SshFleet::Host(1), "scan", "--csv", "--serial",
            "2D000613", "--quiet-time", "1"});
  ASSERT_TRUE(after.exited && after.status == 0) << Describe(after);
  EXPECT_EQ(std::string(kCsvHeader) + "\n" +
                "KX2,2D000613,02:00:5e:10:00:0d,no,198.18.0.16,255.255.255.0,198.18.0.255," +
                SshFleet::Host(0) + "," + SshFleet::Label(0) + ":zmeth0\n" +
                "KX2,2D000613,02:00:5e:10:00:0d,no,0.0.0.0,0.0.0.0,255.255.255.255," +
                SshFleet::Host(1) + "," + SshFleet::Label(1) + ":zmeth0\n",
            after.out);

  // A row for a site that is not given: nothing is sent anywhere.
  const std::string stray = WriteFile("stray.csv", "site,serial,dhcp\nother,2D000613,yes\n");
  testutil::ProcessResult refused = Desk({"--sites", sites, "apply", stray});
  EXPECT_TRUE(refused.exited && refused.status == 1) << Describe(refused);
  EXPECT_NE(std::string::npos, refused.err.find(":2: site 'other' is not one of the sites given"))
      << refused.err;
  EXPECT_EQ(1, CountSimLines(0, "RX STUP"));
}

// --parallel 2 over four sites: never more than two connected at once,
// and every site listed.
TEST_F(SitesTest, ParallelBoundsTheConnectionsInFlight) {
  testutil::Watchdog dog(120, "zmifctl --parallel");
  MakeFleet(4);
  std::atomic<bool> done(false);
  testutil::ProcessResult scan;
  std::thread run([&] {
    scan = Desk({"--via",
                 SshFleet::Host(0) + "," + SshFleet::Host(1) + "," + SshFleet::Host(2) + "," +
                     SshFleet::Host(3),
                 "--parallel", "2", "scan", "--csv", "--quiet-time", "1.5"});
    done = true;
  });
  int most = 0;
  while (!done) {
    most = std::max(most, SitesConnected());
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  run.join();
  ASSERT_TRUE(scan.exited && scan.status == 0) << Describe(scan);
  EXPECT_EQ(std::string(kCsvHeader) + "\n" + CsvRowOf(0) + "\n" + CsvRowOf(1) + "\n" + CsvRowOf(2) +
                "\n" + CsvRowOf(3) + "\n",
            scan.out);
  EXPECT_LE(most, 2);
  EXPECT_EQ(2, most) << "the sites were never scanned side by side";
}

// zmifctl run in the background, its output into files of the fleet's
// folder, and stopped as Ctrl-C stops it.
class Interrupted {
 public:
  Interrupted(const SshFleet& fleet, const std::vector<std::string>& words)
      : out_(fleet.dir() + "/out"), err_(fleet.dir() + "/err") {
    // Everything the child needs, made before fork.
    std::vector<std::string> copies = words;
    std::vector<char*> argv;
    for (std::string& word : copies) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    std::string ssh = "ZMIF_SSH_COMMAND=" + fleet.SshCommand();
    std::string path = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char* envp[] = {&ssh[0], &path[0], nullptr};
    const int out_fd = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err_fd = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out_fd < 0 || err_fd < 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int in = open("/dev/null", O_RDONLY);
      if (in < 0 || dup2(in, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) _exit(127);
      execve(argv[0], argv.data(), envp);
      _exit(127);
    }
    close(out_fd);
    close(err_fd);
  }
  ~Interrupted() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
    }
  }

  bool started() const { return pid_ > 0; }
  // SIGINT, then up to 20 s for the end; the seconds it took.
  double Interrupt() {
    const Clock::time_point sent = Clock::now();
    kill(pid_, SIGINT);
    while (!ended_ && Clock::now() - sent < std::chrono::seconds(20)) {
      ended_ = waitpid(pid_, &status_, WNOHANG) == pid_;
      if (!ended_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::chrono::duration<double>(Clock::now() - sent).count();
  }
  bool ended() const { return ended_; }
  int ExitStatus() const { return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
  std::string Out() const { return Read(out_); }
  std::string Err() const { return Read(err_); }

 private:
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string out_;
  std::string err_;
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
};

// Ctrl-C while three sites scan with a long quiet period: every site's
// agent ends, what was found is listed, and the status says the list may
// be incomplete.
TEST_F(SitesTest, CtrlCEndsEveryAgentAndListsWhatWasFound) {
  testutil::Watchdog dog(120, "zmifctl scan of three sites, interrupted");
  MakeFleet(3);
  Interrupted run(
      *fleet_,
      Command({"--via", SshFleet::Host(0) + "," + SshFleet::Host(1) + "," + SshFleet::Host(2),
               "scan", "--csv", "--quiet-time", "30"}));
  ASSERT_TRUE(run.started());
  bool scanning = true;
  for (int i = 0; i < 3; i++) scanning = WaitForSimLine(i, "RX DISC", 20000) && scanning;
  // The answers travel back through the agents.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const int connected = SitesConnected();
  const double seconds = run.Interrupt();
  ASSERT_TRUE(scanning) << "a site never scanned";
  EXPECT_EQ(3, connected) << "the sites were not all scanning when interrupted";
  ASSERT_TRUE(run.ended()) << "zmifctl did not end after Ctrl-C";
  EXPECT_LT(seconds, 10.0) << "ended long after Ctrl-C";
  EXPECT_EQ(4, run.ExitStatus()) << run.Err();
  EXPECT_EQ(
      std::string(kCsvHeader) + "\n" + CsvRowOf(0) + "\n" + CsvRowOf(1) + "\n" + CsvRowOf(2) + "\n",
      run.Out());
  // Every site's agent, and its connection, ends.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
  while (SitesConnected() > 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(0, SitesConnected()) << "an agent outlived zmifctl";
}

// Ctrl-C with one site at a time: the site scanning lists what it found,
// the sites after it are never reached, each named in a line.
TEST_F(SitesTest, CtrlCReachesNoFurtherSite) {
  testutil::Watchdog dog(120, "zmifctl scan of three sites one at a time, interrupted");
  MakeFleet(3);
  Interrupted run(
      *fleet_,
      Command({"--via", SshFleet::Host(0) + "," + SshFleet::Host(1) + "," + SshFleet::Host(2),
               "--parallel", "1", "scan", "--csv", "--quiet-time", "30"}));
  ASSERT_TRUE(run.started());
  const bool scanning = WaitForSimLine(0, "RX DISC", 20000);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const double seconds = run.Interrupt();
  ASSERT_TRUE(scanning) << "the first site never scanned";
  ASSERT_TRUE(run.ended()) << "zmifctl did not end after Ctrl-C";
  EXPECT_LT(seconds, 10.0);
  EXPECT_EQ(4, run.ExitStatus()) << run.Err();
  EXPECT_EQ(std::string(kCsvHeader) + "\n" + CsvRowOf(0) + "\n", run.Out());
  EXPECT_EQ("zmifctl: " + SshFleet::Host(1) + ": not reached: interrupted\nzmifctl: " +
                SshFleet::Host(2) + ": not reached: interrupted\n",
            run.Err());
  EXPECT_NE(std::string::npos, fleet_->SshdLog(0).find("Accepted publickey"));
  for (int i = 1; i < 3; i++) {
    EXPECT_EQ(0, CountSimLines(i, "RX DISC")) << "site " << i;
    EXPECT_EQ(std::string::npos, fleet_->SshdLog(i).find("Accepted publickey")) << "site " << i;
  }
}

}  // namespace
