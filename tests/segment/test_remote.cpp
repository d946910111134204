// A remote site through real OpenSSH (sshsite.h): zmifctl --via run from
// the desk lists, sets up and names the site's devices as a local run on
// the site does, and each way the connection fails (an unknown host key,
// a refused key, no agent there, a greeting instead of the agent, a cut
// connection) ends with one clear line and exit status 5, sending nothing
// to the devices that was not asked for.  Address plans are applied
// through the host as on the site.  The scanner seam's agent
// implementation (the window's way) does the same through the host.
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "agentscanner.h"
#include "message_log.h"
#include "run_process.h"
#include "sshsite.h"
#include "watchdog.h"

namespace {

using segment::SshSite;

const char kDeviceA[] = "ONSET,0012ABCD,02:00:5e:10:00:0a,no,198.18.0.10,255.255.255.0,";
const char kDeviceB[] = "FAR CHANT4,0012ABCE,02:00:5e:10:00:0b,yes,198.18.0.11,255.255.0.0,";
const char kFresh[] = "KX2,2D000613,02:00:5e:10:00:0d,no,0.0.0.0,0.0.0.0,";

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

// Every line of text with the prefix taken off where it begins one.
std::string WithoutPrefix(const std::string& text, const std::string& prefix) {
  std::string out;
  for (const std::string& line : Lines(text)) {
    std::string kept = line;
    for (size_t at = kept.find(prefix); at != std::string::npos; at = kept.find(prefix))
      kept.erase(at, prefix.size());
    out += kept + "\n";
  }
  return out;
}

class RemoteSiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(site_.ok()) << site_.error();
    ASSERT_TRUE(site_.StartSshd()) << site_.error();
  }

  int Sim(const std::vector<std::string>& args) {
    const int sim = site_.segment().StartSim(0, args);
    EXPECT_GE(sim, 0) << site_.segment().error();
    return sim;
  }

  // zmifctl in the desk namespace, through the site's sshd, running the
  // build's agent there (the site shares this machine's files).
  testutil::ProcessResult Via(const std::vector<std::string>& args,
                              SshSite::Client client = SshSite::Client::kTrusted,
                              const std::string& agent = ZMIFSETUP_AGENT_PATH,
                              const std::string& host = SshSite::Host()) {
    std::vector<std::string> words = {IpTool(),     "netns", "exec", site_.DeskNetns(),
                                      ZMIFCTL_PATH, "--via", host,   "--remote-agent",
                                      agent};
    words.insert(words.end(), args.begin(), args.end());
    return testutil::RunProcess(words, {"ZMIF_SSH_COMMAND=" + site_.SshCommand(client)}, 30000);
  }

  // zmifctl on the site itself, as a local run there.
  testutil::ProcessResult OnSite(const std::vector<std::string>& args) {
    std::vector<std::string> words = {IpTool(), "netns", "exec", site_.segment().WsNetns(),
                                      ZMIFCTL_PATH};
    words.insert(words.end(), args.begin(), args.end());
    return testutil::RunProcess(words, {}, 30000);
  }

  int CountSimLines(int sim, const std::string& prefix) {
    int count = 0;
    for (const std::string& line : site_.segment().SimLines(sim))
      if (line.rfind(prefix, 0) == 0) count++;
    return count;
  }

  // Waits until the simulator has logged count lines beginning with prefix.
  bool WaitForSimLines(int sim, const std::string& prefix, int count, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (CountSimLines(sim, prefix) < count) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // A plan in the site's folder, which the desk's zmifctl reads.
  std::string WritePlan(const std::string& text, const std::string& name = "plan.csv") {
    const std::string path = site_.dir() + "/" + name;
    std::ofstream(path) << text;
    return path;
  }

  SshSite site_;
};

// The same listing as on the site itself, with the host in the interface
// column; the adapters too.
TEST_F(RemoteSiteTest, ScanListsTheSitesDevicesWithTheHost) {
  testutil::Watchdog dog(90, "zmifctl --via scan and interfaces");
  Sim({"--device", kDeviceA, "--device", std::string(kDeviceB) + ",late=200"});

  testutil::ProcessResult csv = Via({"scan", "--csv", "--quiet-time", "1"});
  ASSERT_TRUE(csv.exited && csv.status == 0) << Describe(csv);
  EXPECT_EQ(
      "product,serial,mac,dhcp,ip,netmask,broadcast,interface\n"
      "FAR CHANT4,0012ABCE,02:00:5e:10:00:0b,yes,198.18.0.11,255.255.0.0,198.18.255.255,"
      "198.18.2.1:zmeth0\n"
      "ONSET,0012ABCD,02:00:5e:10:00:0a,no,198.18.0.10,255.255.255.0,198.18.0.255,"
      "198.18.2.1:zmeth0\n",
      csv.out);
  EXPECT_EQ("", csv.err) << "nothing but errors reaches stderr without -v";

  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"scan", "--quiet-time", "1"},
        std::vector<std::string>{"scan", "--json", "--quiet-time", "1"},
        std::vector<std::string>{"interfaces", "--csv"}}) {
    testutil::ProcessResult remote = Via(command);
    testutil::ProcessResult local = OnSite(command);
    ASSERT_TRUE(remote.exited && remote.status == 0) << command[0] << ": " << Describe(remote);
    ASSERT_TRUE(local.exited && local.status == 0) << command[0] << ": " << Describe(local);
    EXPECT_NE(std::string::npos, remote.out.find("198.18.2.1:zmeth0")) << remote.out;
    EXPECT_EQ(local.out, WithoutPrefix(remote.out, "198.18.2.1:")) << command[0];
  }
}

// --watch through the host: the late answer comes as a line of its own,
// named with the host, until an interrupt (Ctrl-C, sent once the late
// answer is out) ends it with status 0.
TEST_F(RemoteSiteTest, WatchListsLateAnswersThroughTheHost) {
  testutil::Watchdog dog(60, "zmifctl --via scan --watch");
  Sim({"--device", kDeviceA, "--device", std::string(kDeviceB) + ",late=2500"});
  std::vector<std::string> words = {IpTool(),
                                    "netns",
                                    "exec",
                                    site_.DeskNetns(),
                                    ZMIFCTL_PATH,
                                    "--via",
                                    SshSite::Host(),
                                    "--remote-agent",
                                    ZMIFSETUP_AGENT_PATH,
                                    "scan",
                                    "--watch",
                                    "--csv",
                                    "--quiet-time",
                                    "1"};
  testutil::ProcessResult watch =
      testutil::RunProcess(words, {"ZMIF_SSH_COMMAND=" + site_.SshCommand()}, 30000, "0012ABCE");
  EXPECT_TRUE(watch.exited && watch.status == 0) << Describe(watch);
  EXPECT_EQ(
      "product,serial,mac,dhcp,ip,netmask,broadcast,interface\n"
      "ONSET,0012ABCD,02:00:5e:10:00:0a,no,198.18.0.10,255.255.255.0,198.18.0.255,"
      "198.18.2.1:zmeth0\n"
      "FAR CHANT4,0012ABCE,02:00:5e:10:00:0b,yes,198.18.0.11,255.255.0.0,198.18.255.255,"
      "198.18.2.1:zmeth0\n",
      watch.out);
  EXPECT_EQ("", watch.err);
}

// set through the host: checked by the site's agent against its scan, one
// request on the site's segment, confirmed by the rescan.
TEST_F(RemoteSiteTest, SetConfirmsWithOneRequest) {
  testutil::Watchdog dog(60, "zmifctl --via set");
  const int sim = Sim({"--device", kFresh});
  testutil::ProcessResult set = Via({"set", "--serial", "2D000613", "--ip", "198.18.0.16/24",
                                     "--settle", "0.5", "--quiet-time", "1"});
  ASSERT_TRUE(set.exited && set.status == 0) << Describe(set);
  EXPECT_EQ(
      "2D000613 (02:00:5e:10:00:0d): before: static, address 0.0.0.0, mask 0.0.0.0, "
      "broadcast 255.255.255.255\n"
      "2D000613 (02:00:5e:10:00:0d): after: static, address 198.18.0.16, mask 255.255.255.0, "
      "broadcast 198.18.0.255: confirmed\n",
      set.out);
  EXPECT_EQ(1, CountSimLines(sim, "RX STUP"));

  // The site's checks judge against the site's adapter: outside its
  // subnet, nothing is sent without --force.
  testutil::ProcessResult warned =
      Via({"set", "--serial", "2D000613", "--ip", "10.9.8.7/24", "--quiet-time", "1"});
  EXPECT_TRUE(warned.exited && warned.status == 1) << Describe(warned);
  EXPECT_NE(std::string::npos, warned.err.find("nothing was sent; --force sends it all the same"))
      << warned.err;
  EXPECT_EQ(1, CountSimLines(sim, "RX STUP"));
}

// The site's adapter without link (its cable pulled): scan and set
// through the host name it with the host, as they name it on the site,
// and say what they found; interfaces shows its link.
TEST_F(RemoteSiteTest, TheSitesAdapterWithoutLinkIsNamedWithTheHost) {
  testutil::Watchdog dog(90, "zmifctl --via with the site's adapter without link");
  const int sim = Sim({"--device", kFresh});
  ASSERT_TRUE(site_.segment().SetDevLinkDown(0)) << site_.segment().error();
  const std::string kNoLink = "zmifctl: 198.18.2.1:zmeth0: no link: is the cable plugged in?\n";

  testutil::ProcessResult scan = Via({"scan", "--quiet-time", "1"});
  EXPECT_TRUE(scan.exited && scan.status == 2) << Describe(scan);
  EXPECT_EQ(kNoLink + "No products found on network!\n", scan.err);

  testutil::ProcessResult set =
      Via({"set", "--serial", "2D000613", "--dhcp", "--quiet-time", "1"});
  EXPECT_TRUE(set.exited && set.status == 2) << Describe(set);
  EXPECT_EQ(kNoLink + "zmifctl: no device 2D000613 answered the scan\n", set.err);

  testutil::ProcessResult adapters = Via({"interfaces", "--csv"});
  ASSERT_TRUE(adapters.exited && adapters.status == 0) << Describe(adapters);
  std::string site_adapter;
  for (const std::string& line : Lines(adapters.out))
    if (line.rfind("198.18.2.1:zmeth0,", 0) == 0) site_adapter = line;
  EXPECT_NE(std::string::npos, site_adapter.find(",down,")) << adapters.out;
  EXPECT_EQ(0, CountSimLines(sim, "RX STUP"));
}

// Each failure of the connection: one line that names the host and what
// was met, exit status 5, and not a frame on the site's segment.
TEST_F(RemoteSiteTest, EachFailedConnectionSaysWhyInOneLine) {
  testutil::Watchdog dog(120, "zmifctl --via against failing connections");
  const int sim = Sim({"--device", kDeviceA});
  const std::string greeting = site_.dir() + "/greeting-agent";
  {
    std::ofstream script(greeting);
    script << "#!/bin/sh\necho 'Welcome to site 1'\nexec " << ZMIFSETUP_AGENT_PATH << "\n";
  }
  chmod(greeting.c_str(), 0755);
  struct Case {
    const char* name;
    SshSite::Client client;
    std::string agent;
    std::string host;
    std::vector<std::string> parts;  // the line holds each
  };
  const Case kCases[] = {
      {"unknown host key",
       SshSite::Client::kUnknownHost,
       ZMIFSETUP_AGENT_PATH,
       SshSite::Host(),
       {"zmifctl: cannot verify the host key of 198.18.2.1: 'Host key verification failed.': "
        "check the key and add it to known_hosts"}},
      {"refused key",
       SshSite::Client::kStranger,
       ZMIFSETUP_AGENT_PATH,
       SshSite::Host(),
       {"zmifctl: cannot log in to 198.18.2.1: 'root@198.18.2.1: Permission denied "
        "(publickey).': no password is asked for here (ssh runs in batch mode): set up a key"}},
      {"no agent there",
       SshSite::Client::kTrusted,
       "/nonexistent/zmifsetup-agent",
       SshSite::Host(),
       {"zmifctl: the agent is not installed on 198.18.2.1 (/nonexistent/zmifsetup-agent not "
        "found: '",
        "No such file or directory", "install the zmifctl package there"}},
      {"a greeting first",
       SshSite::Client::kTrusted,
       greeting,
       SshSite::Host(),
       {"zmifctl: 198.18.2.1 answered 'Welcome to site 1' instead of the agent's announcement"}},
      {"nobody listening",
       SshSite::Client::kTrusted,
       ZMIFSETUP_AGENT_PATH,
       "root@198.18.2.1:2223",
       {"zmifctl: cannot reach 198.18.2.1 through ssh: 'ssh: connect to host 198.18.2.1 port "
        "2223: Connection refused'"}},
  };
  for (const Case& c : kCases) {
    testutil::ProcessResult run = Via({"scan", "--quiet-time", "1"}, c.client, c.agent, c.host);
    EXPECT_TRUE(run.exited && run.status == 5) << c.name << ": " << Describe(run);
    EXPECT_EQ("", run.out) << c.name;
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(1u, lines.size()) << c.name << ": " << run.err;
    for (const std::string& part : c.parts)
      EXPECT_NE(std::string::npos, lines[0].find(part)) << c.name << ": " << lines[0];
  }
  EXPECT_EQ(0, CountSimLines(sim, "RX DISC")) << "a failed connection scanned all the same";
  EXPECT_EQ(0, CountSimLines(sim, "RX STUP"));
}

// A connection cut while the first scan of a command runs (sshd's session
// killed, after the device has answered): one line naming the host and
// ssh's own, exit status 5, nothing sent, and the site's agent ends with
// its connection.  scan lists the device it found before the cut; apply
// reports nothing, as it sent nothing.
TEST_F(RemoteSiteTest, ACutConnectionEndsTheCommandInOneLine) {
  testutil::Watchdog dog(120, "zmifctl --via with its connection cut");
  const int sim = Sim({"--device", kDeviceA});
  const std::string plan = WritePlan("Serial,IP,Mask\n0012ABCD,198.18.0.42,255.255.255.0\n");
  const std::vector<std::vector<std::string>> commands = {
      {"scan", "--quiet-time", "5"}, {"apply", plan, "--quiet-time", "5", "--settle", "0"}};
  int scans = 0;
  for (const std::vector<std::string>& command : commands) {
    testutil::ProcessResult run;
    std::thread running([&] { run = Via(command); });
    scans++;
    const bool scanning = WaitForSimLines(sim, "RX DISC", scans, 15000);
    // The device's answer reaches zmifctl; the quiet period still runs.
    if (scanning) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const int killed = scanning ? site_.KillSessions() : 0;
    running.join();
    ASSERT_TRUE(scanning) << command[0] << ": the scan never reached the site: " << Describe(run);
    EXPECT_GT(killed, 0) << command[0];
    EXPECT_TRUE(run.exited && run.status == 5) << command[0] << ": " << Describe(run);
    if (command[0] == "scan") {
      EXPECT_EQ(1u, Lines(run.out).size() - 1) << "the device found before the cut: " << run.out;
      EXPECT_NE(std::string::npos, run.out.find("0012ABCD")) << run.out;
    }
    if (command[0] == "apply") {
      EXPECT_EQ("", run.out) << "a report of a plan that sent nothing";
    }
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(1u, lines.size()) << command[0] << ": " << run.err;
    EXPECT_EQ(0u, lines[0].rfind("zmifctl: the connection to 198.18.2.1 was lost: '", 0))
        << lines[0];
    EXPECT_EQ(scans, CountSimLines(sim, "RX DISC")) << command[0] << ": sent after the cut";
    EXPECT_EQ(0, CountSimLines(sim, "RX STUP")) << command[0];
    bool agent_gone = false;
    for (int i = 0; i < 100 && !agent_gone; i++) {
      agent_gone = site_.SessionPids().empty();
      if (!agent_gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(agent_gone) << command[0] << ": a session outlived the cut";
  }
}

// apply through the host: the site's agent checks the plan's rows together
// against its scan and sends them as one batch; the confirming scan finds
// each with its new address, and the report names the site's adapter.
// The same plan again finds everything as planned and sends nothing.
TEST_F(RemoteSiteTest, ApplySetsAndConfirmsASmallPlan) {
  testutil::Watchdog dog(90, "zmifctl --via apply");
  const int sim = Sim({"--device", kDeviceA, "--device", kFresh});
  const std::string plan = WritePlan(
      "Serial,IP,Mask\n"
      "0012ABCD,198.18.0.40,255.255.255.0\n"
      "2D000613,198.18.0.41,255.255.255.0\n");

  testutil::ProcessResult applied =
      Via({"apply", "--json", plan, "--quiet-time", "1", "--settle", "0.5"});
  ASSERT_TRUE(applied.exited && applied.status == 0) << Describe(applied);
  EXPECT_EQ("", applied.err);
  int set = 0;
  for (size_t at = applied.out.find("\"result\":\"set\""); at != std::string::npos;
       at = applied.out.find("\"result\":\"set\"", at + 1))
    set++;
  EXPECT_EQ(2, set) << applied.out;
  EXPECT_NE(std::string::npos, applied.out.find("\"interface\":\"198.18.2.1:zmeth0\""))
      << applied.out;
  EXPECT_NE(std::string::npos, applied.out.find("\"ip\":\"198.18.0.41\"")) << applied.out;
  EXPECT_EQ(2, CountSimLines(sim, "RX STUP"));
  EXPECT_EQ(2, CountSimLines(sim, "RX DISC")) << "one scan before, one to confirm";

  testutil::ProcessResult again = Via({"apply", plan, "--quiet-time", "1"});
  ASSERT_TRUE(again.exited && again.status == 0) << Describe(again);
  EXPECT_EQ(2u, Lines(again.out).size() - 1) << again.out;
  for (const std::string& line : Lines(again.out)) {
    if (line.rfind("Line", 0) == 0) continue;  // the heading
    EXPECT_NE(std::string::npos, line.find("unchanged")) << again.out;
  }
  EXPECT_EQ(2, CountSimLines(sim, "RX STUP")) << "the second run sent a request";

  // The site's checks judge the plan against the site's adapter: outside
  // its subnet, nothing is sent without --force.
  const std::string outside =
      WritePlan("Serial,IP,Mask\n0012ABCD,10.9.8.7,255.255.255.0\n", "outside.csv");
  testutil::ProcessResult warned = Via({"apply", outside, "--quiet-time", "1"});
  EXPECT_TRUE(warned.exited && warned.status == 1) << Describe(warned);
  EXPECT_NE(std::string::npos, warned.err.find("nothing was sent; --force sends it all the same"))
      << warned.err;
  EXPECT_EQ(2, CountSimLines(sim, "RX STUP"));
}

// ---- The scanner seam through the host (the window's way) ----------------------------

// Moves the calling thread into a namespace, and back when it goes.
class InNamespace {
 public:
  explicit InNamespace(const std::string& name) {
    home_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    entered_ = home_ >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
    if (target >= 0) close(target);
  }
  ~InNamespace() {
    if (entered_) setns(home_, CLONE_NEWNET);
    if (home_ >= 0) close(home_);
  }
  bool entered() const { return entered_; }

 private:
  int home_ = -1;
  bool entered_ = false;
};

class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(std::vector<std::pair<std::string, std::string>> values)
      : values_(std::move(values)) {
    for (const auto& value : values_) setenv(value.first.c_str(), value.second.c_str(), 1);
  }
  ~ScopedEnvironment() {
    for (const auto& value : values_) unsetenv(value.first.c_str());
  }

 private:
  std::vector<std::pair<std::string, std::string>> values_;
};

// Runs the scanner's search to its end; the devices it handed over.
std::vector<FoundDevice> Search(AgentScanner* scanner, bool* begun) {
  std::vector<FoundDevice> devices;
  *begun = scanner->Begin();
  FoundDevice found = {};
  int step;
  while ((step = scanner->Step(200, &found)) != SCAN_STEP_ENDED)
    if (step == SCAN_STEP_DEVICE) devices.push_back(found);
  return devices;
}

TEST_F(RemoteSiteTest, TheAgentScannerSearchesAndSetsUpThroughTheHost) {
  testutil::Watchdog dog(60, "the agent scanner through ssh");
  set_log_callback(testutil::RecordMessage);  // the site's library messages come along
  const int sim = Sim({"--device", kFresh});
  InNamespace desk(site_.DeskNetns());
  ASSERT_TRUE(desk.entered());
  ScopedEnvironment environment(
      {{"ZMIF_SSH_COMMAND", site_.SshCommand()}, {"ZMIF_REMOTE_AGENT", ZMIFSETUP_AGENT_PATH}});
  std::vector<std::string> errors;
  AgentScanner scanner(
      "/nonexistent",  // no local agent is looked for
      [&errors](ScannerNote note, const std::string& text) {
        if (note == ScannerNote::Error) errors.push_back(text);
      },
      SshSite::Host());
  bool begun = false;
  std::vector<FoundDevice> devices = Search(&scanner, &begun);
  EXPECT_TRUE(begun);
  scan_status status;
  scanner.GetStatus(&status);
  EXPECT_EQ(SCAN_ENDED_QUIET, status.state) << scanner.FailureText(status);
  ASSERT_EQ(1u, devices.size());
  EXPECT_STREQ("2D000613", devices[0].device.serial);
  EXPECT_STREQ("zmeth0", devices[0].adapter.name) << "the site's adapter";

  device_info request = devices[0].device;
  std::snprintf(request.ip, sizeof request.ip, "%s", "198.18.0.16");
  std::snprintf(request.netmask, sizeof request.netmask, "%s", "255.255.255.0");
  request.broadcast[0] = '\0';  // the one the new subnet gives, not the device's old one
  setup_check check;
  EXPECT_EQ(SETUP_OK, scanner.CheckSetup(request, &check)) << check.message;
  EXPECT_TRUE(scanner.Configure(request, false));
  EXPECT_TRUE(site_.segment().WaitForSimLine(sim, "RX STUP", 5000));
  scanner.Close();
  set_log_callback(nullptr);
  EXPECT_EQ(1, CountSimLines(sim, "RX STUP"));
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// A host that refuses the key: the search fails with a text the window
// can show, naming the host and ssh's line.
TEST_F(RemoteSiteTest, TheAgentScannerSaysWhyTheHostCannotBeReached) {
  testutil::Watchdog dog(60, "the agent scanner with a refused key");
  const int sim = Sim({"--device", kFresh});
  InNamespace desk(site_.DeskNetns());
  ASSERT_TRUE(desk.entered());
  ScopedEnvironment environment({{"ZMIF_SSH_COMMAND", site_.SshCommand(SshSite::Client::kStranger)},
                                 {"ZMIF_REMOTE_AGENT", ZMIFSETUP_AGENT_PATH}});
  AgentScanner scanner("/nonexistent", ScannerLog(), SshSite::Host());
  bool begun = false;
  EXPECT_TRUE(Search(&scanner, &begun).empty());
  scan_status status;
  scanner.GetStatus(&status);
  EXPECT_EQ(SCAN_ENDED_FAILED, status.state);
  EXPECT_EQ(SCAN_FAILURE_AGENT_START, status.failure);
  EXPECT_EQ(0u, scanner.FailureText(status).rfind(
                    "cannot log in to 198.18.2.1: 'root@198.18.2.1: Permission denied "
                    "(publickey).': ",
                    0))
      << scanner.FailureText(status);
  EXPECT_EQ(0, CountSimLines(sim, "RX DISC"));
}

}  // namespace
