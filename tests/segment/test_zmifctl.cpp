// zmifctl, the command-line companion, run as a user runs it, inside the
// workstation namespace of a private segment against the simulator: its
// output formats, filters, adapter choice, set with its exit statuses, and
// the --watch listing of late answers.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "segment.h"

namespace {

// ---- Running zmifctl --------------------------------------------------------

std::string CtlPath() {
  const char* from_env = std::getenv("ZMIFCTL");
  if (from_env != nullptr && from_env[0] != '\0') return from_env;
#ifdef ZMIFCTL_PATH
  return ZMIFCTL_PATH;
#else
  return "zmifctl";
#endif
}

std::string IpTool() {
  for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
    if (access(path, X_OK) == 0) return path;
  return "/usr/sbin/ip";
}

struct CtlRun {
  bool exited = false;  // false: did not start, or killed at the time limit
  int status = -1;      // exit status, or 128 + signal
  bool interrupted = false;
  std::string out;
  std::string err;
};

// Runs argv (argv[0] a path) and collects both streams.  When interrupt_on
// is not empty, SIGINT is sent once standard output contains it.  A
// process still running after timeout_ms is killed.
CtlRun RunProgram(const std::vector<std::string>& words, int timeout_ms,
               const std::string& interrupt_on = "") {
  CtlRun run;
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return run;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return run;
  }
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // Async-signal-safe calls only until exec.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) dup2(null_fd, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return run;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  bool killed = false;
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    if (poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 100))) < 0 &&
        errno != EINTR)
      break;
    for (int i = 0; i < 2; i++) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
    if (!interrupt_on.empty() && !run.interrupted && run.out.find(interrupt_on) != std::string::npos) {
      kill(pid, SIGINT);
      run.interrupted = true;
    }
  }
  for (struct pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!killed && WIFEXITED(status)) {
    run.exited = true;
    run.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.status = 128 + WTERMSIG(status);
  }
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// ---- A strict reader for the JSON that zmifctl writes -----------------------

struct JsonValue {
  bool is_string = false;
  std::string text;  // the string, or the literal true / false
};
using JsonObject = std::map<std::string, JsonValue>;

class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : s_(text) {}

  bool Array(std::vector<JsonObject>* out) {
    Blank();
    if (!Take('[')) return false;
    Blank();
    if (Take(']')) return true;
    do {
      JsonObject object;
      Blank();
      if (!Object(&object)) return false;
      out->push_back(object);
      Blank();
    } while (Take(','));
    return Take(']');
  }
  bool Object(JsonObject* out) {
    if (!Take('{')) return false;
    do {
      std::string key;
      JsonValue value;
      Blank();
      if (!String(&key)) return false;
      Blank();
      if (!Take(':')) return false;
      Blank();
      if (Peek() == '"') {
        value.is_string = true;
        if (!String(&value.text)) return false;
      } else if (s_.compare(i_, 4, "true") == 0 || s_.compare(i_, 5, "false") == 0) {
        value.text = s_[i_] == 't' ? "true" : "false";
        i_ += value.text.size();
      } else {
        return false;
      }
      if (out->count(key) != 0) return false;  // duplicate member
      (*out)[key] = value;
      Blank();
    } while (Take(','));
    return Take('}');
  }
  bool AtEnd() {
    Blank();
    return i_ == s_.size();
  }

 private:
  char Peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  bool Take(char c) {
    if (Peek() != c) return false;
    i_++;
    return true;
  }
  void Blank() {
    while (i_ < s_.size() && std::strchr(" \t\r\n", s_[i_]) != nullptr) i_++;
  }
  bool String(std::string* out) {
    if (!Take('"')) return false;
    while (i_ < s_.size()) {
      unsigned char c = static_cast<unsigned char>(s_[i_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') {
        out->push_back(static_cast<char>(c));
        continue;
      }
      char e = Peek();
      i_++;
      if (e == '"' || e == '\\' || e == '/') {
        out->push_back(e);
      } else if (e == 'u' && i_ + 4 <= s_.size()) {
        unsigned value = 0;
        for (int k = 0; k < 4; k++) {
          const char* digits = "0123456789abcdef";
          const char* at = std::strchr(digits, std::tolower(static_cast<unsigned char>(s_[i_ + k])));
          if (at == nullptr || *at == '\0') return false;
          value = value * 16 + static_cast<unsigned>(at - digits);
        }
        if (value > 0xff) return false;  // zmifctl escapes single bytes only
        out->push_back(static_cast<char>(value));
        i_ += 4;
      } else {
        return false;
      }
    }
    return false;
  }

  const std::string& s_;
  size_t i_ = 0;
};

// ---- The segment -------------------------------------------------------------

const char kDeviceA[] = "ONSET,0012ABCD,02:00:5e:10:00:0a,no,198.18.0.10,255.255.255.0,";
const char kDeviceB[] = "FAR CHANT4,0012ABCE,02:00:5e:10:00:0b,yes,198.18.0.11,255.255.0.0,";
const char kDeviceC[] = "ONSET,00000001,02:00:5e:10:00:01,no,198.18.0.12,255.255.255.0,";

class ZmifctlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(seg_.ok()) << seg_.error();
    ASSERT_EQ(0, seg_.AddAdapter("198.18.0.1/24")) << seg_.error();
  }
  int Sim(int adapter, const std::vector<std::string>& args) {
    int sim = seg_.StartSim(adapter, args);
    EXPECT_GE(sim, 0) << seg_.error();
    return sim;
  }
  // zmifctl inside the workstation namespace, never in the machine's own.
  CtlRun Ctl(const std::vector<std::string>& args, int timeout_ms = 20000,
          const std::string& interrupt_on = "") {
    std::vector<std::string> words = {IpTool(), "netns", "exec", seg_.WsNetns(), CtlPath()};
    words.insert(words.end(), args.begin(), args.end());
    return RunProgram(words, timeout_ms, interrupt_on);
  }
  // The simulator's lines so far that begin with prefix ("RX STUP").
  std::vector<std::string> SimLinesOf(int sim, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : seg_.SimLines(sim))
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
  }
  int CountSimLines(int sim, const std::string& prefix) {
    return static_cast<int>(SimLinesOf(sim, prefix).size());
  }
  // Serial numbers of a --csv listing, in order.
  static std::vector<std::string> CsvSerials(const std::string& csv) {
    std::vector<std::string> serials;
    std::vector<std::string> lines = Lines(csv);
    for (size_t i = 1; i < lines.size(); i++) {
      size_t first = lines[i].find(',');
      serials.push_back(lines[i].substr(first + 1, 8));
    }
    return serials;
  }

  segment::Segment seg_;
};

std::string Describe(const CtlRun& r) {
  return "status " + std::to_string(r.status) + (r.exited ? "" : " (not exited)") + "\nstdout:\n" +
         r.out + "stderr:\n" + r.err;
}

// Devices A, then B 200 ms later: every listing shows B first.
TEST_F(ZmifctlTest, OneScanAsTableJsonAndCsv) {
  Sim(0, {"--device", kDeviceA, "--device", std::string(kDeviceB) + ",late=200"});

  CtlRun table = Ctl({"scan", "--quiet-time", "1"});
  ASSERT_TRUE(table.exited && table.status == 0) << Describe(table);
  EXPECT_EQ(
      "Product           Serial    MAC                DHCP  IPv4             Mask             "
      "Broadcast        Interface\n"
      "FAR CHANT4        0012ABCE  02:00:5e:10:00:0b  Yes   198.18.0.11      255.255.0.0      "
      "198.18.255.255   zmeth0\n"
      "ONSET             0012ABCD  02:00:5e:10:00:0a  No    198.18.0.10      255.255.255.0    "
      "198.18.0.255     zmeth0\n",
      table.out);
  EXPECT_EQ("", table.err) << "nothing but errors reaches stderr without -v";

  CtlRun json = Ctl({"scan", "--json", "--quiet-time", "1"});
  ASSERT_TRUE(json.exited && json.status == 0) << Describe(json);
  std::vector<JsonObject> devices;
  JsonReader reader(json.out);
  ASSERT_TRUE(reader.Array(&devices) && reader.AtEnd()) << json.out;
  ASSERT_EQ(2u, devices.size());
  const char* const kFields[] = {"product", "serial",  "mac",       "dhcp",
                                 "ip",      "netmask", "broadcast", "interface"};
  const char* const kExpected[2][8] = {
      {"FAR CHANT4", "0012ABCE", "02:00:5e:10:00:0b", "true", "198.18.0.11", "255.255.0.0",
       "198.18.255.255", "zmeth0"},
      {"ONSET", "0012ABCD", "02:00:5e:10:00:0a", "false", "198.18.0.10", "255.255.255.0",
       "198.18.0.255", "zmeth0"}};
  for (size_t d = 0; d < 2; d++) {
    EXPECT_EQ(8u, devices[d].size()) << "device " << d;
    for (size_t f = 0; f < 8; f++) {
      ASSERT_EQ(1u, devices[d].count(kFields[f])) << kFields[f];
      const JsonValue& v = devices[d].at(kFields[f]);
      EXPECT_EQ(kExpected[d][f], v.text) << "device " << d << " " << kFields[f];
      EXPECT_EQ(f != 3, v.is_string) << kFields[f] << " has the wrong JSON type";
    }
  }

  CtlRun csv = Ctl({"scan", "--csv", "--quiet-time", "1"});
  ASSERT_TRUE(csv.exited && csv.status == 0) << Describe(csv);
  EXPECT_EQ(
      "product,serial,mac,dhcp,ip,netmask,broadcast,interface\n"
      "FAR CHANT4,0012ABCE,02:00:5e:10:00:0b,yes,198.18.0.11,255.255.0.0,198.18.255.255,zmeth0\n"
      "ONSET,0012ABCD,02:00:5e:10:00:0a,no,198.18.0.10,255.255.255.0,198.18.0.255,zmeth0\n",
      csv.out);
}

// Devices behind two adapters: each listing form names the adapter each
// device answered on, --watch's late answers too.
// The only adapter vanishes in the middle of a scan: zmifctl says so once,
// ends the scan then instead of waiting out its quiet period, lists what
// answered before, and exits with the status for a list that may be
// incomplete.
TEST_F(ZmifctlTest, AScanThatLosesItsAdapterSaysSoOnceAndExits4) {
  const int sim = Sim(0, {"--device", kDeviceA});
  CtlRun run;
  const auto start = std::chrono::steady_clock::now();
  std::thread scan([this, &run] { run = Ctl({"scan", "--quiet-time", "8"}); });
  const bool answered = seg_.WaitForSimLine(sim, "TX OFER", 5000);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the offer is read
  const bool deleted = seg_.Ip("link del " + seg_.WsIfName(0));
  scan.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(answered);
  ASSERT_TRUE(deleted) << seg_.error();
  EXPECT_TRUE(run.exited) << Describe(run);
  EXPECT_EQ(4, run.status) << Describe(run);
  EXPECT_NE(std::string::npos, run.out.find("0012ABCD")) << Describe(run);
  EXPECT_LT(seconds, 6.0) << "the scan waited out its quiet period";
  std::vector<std::string> failed;
  for (const std::string& line : Lines(run.err))
    if (line.find("GetNextPacket failed") != std::string::npos) failed.push_back(line);
  EXPECT_EQ(1u, failed.size()) << run.err;
  EXPECT_NE(std::string::npos,
            run.err.find("zmifctl: Adapter zmeth0 could no longer be read during the scan: the "
                         "device list may be incomplete\n"))
      << run.err;
}

TEST_F(ZmifctlTest, EveryFormNamesTheAdapterOfEachDevice) {
  ASSERT_EQ(1, seg_.AddAdapter("198.18.1.1/24")) << seg_.error();
  Sim(0, {"--device", kDeviceA});
  int behind_second = Sim(1, {"--device", std::string(kDeviceB) + ",late=300"});

  CtlRun csv = Ctl({"scan", "--csv", "--quiet-time", "1"});
  ASSERT_TRUE(csv.exited && csv.status == 0) << Describe(csv);
  EXPECT_EQ("product,serial,mac,dhcp,ip,netmask,broadcast,interface\n"
            "FAR CHANT4,0012ABCE,02:00:5e:10:00:0b,yes,198.18.0.11,255.255.0.0,198.18.255.255,"
            "zmeth1\n"
            "ONSET,0012ABCD,02:00:5e:10:00:0a,no,198.18.0.10,255.255.255.0,198.18.0.255,zmeth0\n",
            csv.out);

  CtlRun table = Ctl({"scan", "--quiet-time", "1"});
  ASSERT_TRUE(table.exited && table.status == 0) << Describe(table);
  std::vector<std::string> rows = Lines(table.out);
  ASSERT_EQ(3u, rows.size()) << table.out;
  EXPECT_EQ("Interface", rows[0].substr(rows[0].size() - 9));
  EXPECT_EQ("   zmeth1", rows[1].substr(rows[1].size() - 9));
  EXPECT_EQ("   zmeth0", rows[2].substr(rows[2].size() - 9));

  CtlRun json = Ctl({"scan", "--json", "--quiet-time", "1"});
  ASSERT_TRUE(json.exited && json.status == 0) << Describe(json);
  std::vector<JsonObject> devices;
  JsonReader reader(json.out);
  ASSERT_TRUE(reader.Array(&devices) && reader.AtEnd()) << json.out;
  ASSERT_EQ(2u, devices.size());
  EXPECT_EQ("zmeth1", devices[0]["interface"].text);
  EXPECT_EQ("zmeth0", devices[1]["interface"].text);

  // A late device answers through zmeth1 while --watch listens.  (A new
  // simulator, so that no late answer to an earlier scan reaches a later one.)
  seg_.StopSim(behind_second);
  Sim(1, {"--device", std::string(kDeviceC) + ",late=2500"});
  CtlRun watch = Ctl({"scan", "--watch", "--json", "--quiet-time", "1"}, 20000, "00000001");
  EXPECT_TRUE(watch.exited && watch.status == 0) << Describe(watch);
  std::vector<std::string> lines = Lines(watch.out);
  ASSERT_EQ(2u, lines.size()) << watch.out;
  JsonObject late;
  JsonReader late_reader(lines[1]);
  ASSERT_TRUE(late_reader.Object(&late) && late_reader.AtEnd()) << lines[2];
  EXPECT_EQ("00000001", late["serial"].text);
  EXPECT_EQ("zmeth1", late["interface"].text);
}

// The library's filter rule, which the window follows too: a part of a
// field, any case, a MAC in any of its usual forms, an address or subnet.
// Nothing listed is "nothing found": exit status 2.
TEST_F(ZmifctlTest, EachFilterMatchesAPartWithoutCase) {
  // Answer order A, B, C: listings read C, B, A.
  Sim(0, {"--device", kDeviceA, "--device", std::string(kDeviceB) + ",late=150", "--device",
          std::string(kDeviceC) + ",late=300"});
  struct Case {
    std::vector<std::string> filter;
    std::vector<std::string> serials;
  };
  const Case kCases[] = {
      {{}, {"00000001", "0012ABCE", "0012ABCD"}},
      {{"--product", "onset"}, {"00000001", "0012ABCD"}},
      {{"--product", "ZELMOR FAR CHANT4"}, {"0012ABCE"}},
      {{"--product", "chant"}, {"0012ABCE"}},
      {{"--serial", "0012abce"}, {"0012ABCE"}},
      {{"--serial", "0012"}, {"0012ABCE", "0012ABCD"}},
      {{"--serial", "12abce"}, {"0012ABCE"}},
      {{"--mac", "02:00:5E:10:00:01"}, {"00000001"}},
      {{"--mac", "02-00-5e-10-00-01"}, {"00000001"}},
      {{"--mac", "00:0b"}, {"0012ABCE"}},
      {{"--ip", "198.18.0.12"}, {"00000001"}},
      {{"--ip", "198.18.0.8/30"}, {"0012ABCE", "0012ABCD"}},
      {{"--product", "ONSET", "--serial", "0012ABCE"}, {}},
      {{"--ip", "10.0.0.0/8"}, {}},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> args = {"scan", "--csv", "--quiet-time", "1"};
    args.insert(args.end(), c.filter.begin(), c.filter.end());
    CtlRun r = Ctl(args);
    std::string label = c.filter.empty() ? "no filter" : c.filter[0] + " " + c.filter[1];
    ASSERT_TRUE(r.exited && r.status == (c.serials.empty() ? 2 : 0)) << label << "\n" << Describe(r);
    EXPECT_EQ(c.serials, CsvSerials(r.out)) << label;
  }
}

TEST_F(ZmifctlTest, TableSaysWhyItIsEmpty) {
  CtlRun none = Ctl({"scan", "--quiet-time", "1"});
  ASSERT_TRUE(none.exited && none.status == 2) << Describe(none);
  EXPECT_EQ(1u, Lines(none.out).size()) << none.out;  // the header alone
  EXPECT_EQ("No products found on network!\n", none.err) << "a link: no link line";

  Sim(0, {"--device", kDeviceA});
  CtlRun filtered = Ctl({"scan", "--quiet-time", "1", "--product", "KX2"});
  ASSERT_TRUE(filtered.exited && filtered.status == 2) << Describe(filtered);
  EXPECT_EQ("No products found on network with this filter!\n", filtered.err);
}

// A pulled cable (the far end of the veth down drops the carrier) is named,
// in every output form, instead of looking like an empty segment; set says
// it too before it gives up.  An adapter with a link is not named.
TEST_F(ZmifctlTest, AnAdapterWithoutLinkIsNamedWhenNothingAnswers) {
  ASSERT_EQ(1, seg_.AddAdapter("198.18.1.1/24")) << seg_.error();
  const int sim = Sim(0, {"--device", kDeviceA});
  ASSERT_TRUE(seg_.SetDevLinkDown(0)) << seg_.error();
  const std::string kNoLink = "zmifctl: zmeth0: no link: is the cable plugged in?\n";

  CtlRun table = Ctl({"scan", "--quiet-time", "1"});
  ASSERT_TRUE(table.exited && table.status == 2) << Describe(table);
  EXPECT_EQ(kNoLink + "No products found on network!\n", table.err);
  EXPECT_EQ(1u, Lines(table.out).size()) << table.out;

  CtlRun json = Ctl({"scan", "--json", "--quiet-time", "1"});
  ASSERT_TRUE(json.exited && json.status == 2) << Describe(json);
  EXPECT_EQ("[]\n", json.out);
  EXPECT_EQ(kNoLink, json.err);

  CtlRun set = Ctl({"set", "--serial", "0012ABCD", "--dhcp", "--quiet-time", "1"});
  ASSERT_TRUE(set.exited && set.status == 2) << Describe(set);
  EXPECT_EQ(kNoLink + "zmifctl: no device 0012ABCD answered the scan\n", set.err);
  EXPECT_EQ(0, CountSimLines(sim, "RX ")) << "nothing crosses a link that is down";

  // The adapters say so too: a Link column.
  CtlRun csv = Ctl({"interfaces", "--csv"});
  ASSERT_TRUE(csv.exited && csv.status == 0) << Describe(csv);
  EXPECT_NE(std::string::npos, csv.out.find("\nzmeth0,02:00:00:00:01:00,198.18.0.1/24,down,yes,\n"))
      << csv.out;
  EXPECT_NE(std::string::npos, csv.out.find("\nzmeth1,02:00:00:00:01:01,198.18.1.1/24,up,yes,\n"))
      << csv.out;
}

// Two adapters with a simulator each: --interface scans and sends on the
// named one only.
TEST_F(ZmifctlTest, InterfaceOptionTouchesOnlyTheNamedAdapter) {
  ASSERT_EQ(1, seg_.AddAdapter("198.18.1.1/24")) << seg_.error();
  int first = Sim(0, {"--device", kDeviceA});
  int second = Sim(1, {"--device", kDeviceB});

  CtlRun r = Ctl({"scan", "--csv", "--quiet-time", "1", "--interface", seg_.WsIfName(0)});
  ASSERT_TRUE(r.exited && r.status == 0) << Describe(r);
  EXPECT_EQ((std::vector<std::string>{"0012ABCD"}), CsvSerials(r.out));
  EXPECT_EQ(1, CountSimLines(first, "RX DISC"));
  EXPECT_EQ(0, CountSimLines(second, "RX DISC")) << "the other adapter was scanned";

  // set through the first adapter cannot reach the device behind the second.
  r = Ctl({"set", "--serial", "0012ABCE", "--dhcp", "--quiet-time", "1", "--settle", "0", "-i",
           seg_.WsIfName(0)});
  EXPECT_TRUE(r.exited && r.status == 2) << Describe(r);
  EXPECT_EQ(0, CountSimLines(second, "RX DISC"));
  EXPECT_EQ(0, CountSimLines(second, "RX STUP"));

  // And the other way round.
  r = Ctl({"scan", "--csv", "--quiet-time", "1", "--interface", seg_.WsIfName(1)});
  ASSERT_TRUE(r.exited && r.status == 0) << Describe(r);
  EXPECT_EQ((std::vector<std::string>{"0012ABCE"}), CsvSerials(r.out));
  EXPECT_EQ(2, CountSimLines(first, "RX DISC"));  // the two runs above, not this one
  EXPECT_EQ(1, CountSimLines(second, "RX DISC"));

  r = Ctl({"scan", "--quiet-time", "1", "--interface", "zmnone0"});
  EXPECT_TRUE(r.exited && r.status == 1) << Describe(r);
  EXPECT_NE(std::string::npos, r.err.find("'zmnone0': no such interface")) << r.err;
}

TEST_F(ZmifctlTest, SetStaticAddressIsConfirmedByTheRescan) {
  int sim = Sim(0, {"--device", kDeviceA});
  CtlRun r = Ctl({"set", "--serial", "12abcd", "--ip", "198.18.0.77", "--mask", "255.255.255.128",
               "--quiet-time", "1", "--settle", "0"});
  ASSERT_TRUE(r.exited && r.status == 0) << Describe(r);
  EXPECT_EQ("0012ABCD (02:00:5e:10:00:0a): before: static, address 198.18.0.10, mask "
            "255.255.255.0, broadcast 198.18.0.255\n"
            "0012ABCD (02:00:5e:10:00:0a): after: static, address 198.18.0.77, mask "
            "255.255.255.128, broadcast 198.18.0.127: confirmed\n",
            r.out);
  EXPECT_EQ(1, CountSimLines(sim, "RX STUP"));
  EXPECT_EQ(2, CountSimLines(sim, "RX DISC")) << "one scan before, one after the request";

  // What the device answers now, seen by a scan of its own.
  CtlRun scan = Ctl({"scan", "--csv", "--quiet-time", "1"});
  EXPECT_EQ("product,serial,mac,dhcp,ip,netmask,broadcast,interface\n"
            "ONSET,0012ABCD,02:00:5e:10:00:0a,no,198.18.0.77,255.255.255.128,198.18.0.127,zmeth0\n",
            scan.out);
}

TEST_F(ZmifctlTest, SetDhcpIsConfirmedByTheRescan) {
  int sim = Sim(0, {"--device", kDeviceA});
  CtlRun r = Ctl({"set", "--serial", "0012ABCD", "--mac", "02:00:5E:10:00:0A", "--dhcp",
               "--quiet-time", "1", "--settle", "0.2"});
  ASSERT_TRUE(r.exited && r.status == 0) << Describe(r);
  EXPECT_NE(std::string::npos, r.out.find(": after: DHCP, address 198.18.0.10")) << r.out;
  EXPECT_EQ(1, CountSimLines(sim, "RX STUP"));
  CtlRun scan = Ctl({"scan", "--csv", "--quiet-time", "1"});
  EXPECT_NE(std::string::npos, scan.out.find("\nONSET,0012ABCD,02:00:5e:10:00:0a,yes,")) << scan.out;
}

TEST_F(ZmifctlTest, SetForAnUnknownSerialSendsNothingAndExits2) {
  int sim = Sim(0, {"--device", kDeviceA});
  CtlRun r = Ctl({"set", "--serial", "0012ABCF", "--dhcp", "--quiet-time", "1", "--settle", "0"});
  EXPECT_TRUE(r.exited && r.status == 2) << Describe(r);
  EXPECT_EQ("zmifctl: no device 0012ABCF answered the scan\n", r.err);
  EXPECT_EQ("", r.out);
  EXPECT_EQ(0, CountSimLines(sim, "RX STUP"));

  // A known serial with a MAC that is not its own is no such device
  // either; the message says which part did not match.
  struct Case {
    const char* serial;
    const char* mac;
    const char* err;
  };
  const Case kCases[] = {
      {"0012ABCD", "02:00:5e:10:00:0b",
       "zmifctl: device 0012ABCD answered with MAC 02:00:5e:10:00:0a, not with "
       "02:00:5e:10:00:0b\n"},
      {"0012ABCF", "02-00-5E-10-00-0A",
       "zmifctl: no device 0012ABCF answered the scan; 02:00:5e:10:00:0a answered as device "
       "0012ABCD\n"},
      {"0012ABCF", "02:00:5e:10:00:0f",
       "zmifctl: neither device 0012ABCF nor MAC 02:00:5e:10:00:0f answered the scan\n"},
  };
  for (const Case& c : kCases) {
    r = Ctl({"set", "--serial", c.serial, "--mac", c.mac, "--dhcp", "--quiet-time", "1",
             "--settle", "0"});
    EXPECT_TRUE(r.exited && r.status == 2) << Describe(r);
    EXPECT_EQ(c.err, r.err);
  }
  EXPECT_EQ(0, CountSimLines(sim, "RX STUP"));
}

TEST_F(ZmifctlTest, DeviceIgnoringTheRequestExits3) {
  int sim = Sim(0, {"--device", std::string(kDeviceA) + ",ignore-stup"});
  CtlRun r = Ctl({"set", "--serial", "0012ABCD", "--ip", "198.18.0.77", "--mask", "255.255.255.0",
               "--quiet-time", "1", "--settle", "0"});
  EXPECT_TRUE(r.exited && r.status == 3) << Describe(r);
  EXPECT_EQ(1, CountSimLines(sim, "RX STUP"));
  EXPECT_NE(std::string::npos,
            r.err.find("answers with static, address 198.18.0.10, mask 255.255.255.0, broadcast "
                       "198.18.0.255: not confirmed"))
      << r.err;
  // What the device had is written all the same: the request did leave.
  EXPECT_EQ("0012ABCD (02:00:5e:10:00:0a): before: static, address 198.18.0.10, mask "
            "255.255.255.0, broadcast 198.18.0.255\n",
            r.out);
}

// --json: one object with the device before and after, as scan --json
// writes a device, so that a script can undo the change.
TEST_F(ZmifctlTest, SetWritesTheSettingsBeforeAndAfterAsJson) {
  int sim = Sim(0, {"--device", kDeviceA});
  CtlRun r = Ctl({"set", "--json", "--serial", "0012ABCD", "--ip", "198.18.0.77/24",
                  "--quiet-time", "1", "--settle", "0"});
  ASSERT_TRUE(r.exited && r.status == 0) << Describe(r);
  EXPECT_EQ("{\"serial\":\"0012ABCD\",\"mac\":\"02:00:5e:10:00:0a\",\"result\":\"confirmed\","
            "\"before\":{\"product\":\"ONSET\",\"serial\":\"0012ABCD\",\"mac\":\"02:00:5e:10:00:0a\","
            "\"dhcp\":false,\"ip\":\"198.18.0.10\",\"netmask\":\"255.255.255.0\","
            "\"broadcast\":\"198.18.0.255\",\"interface\":\"zmeth0\"},"
            "\"after\":{\"product\":\"ONSET\",\"serial\":\"0012ABCD\",\"mac\":\"02:00:5e:10:00:0a\","
            "\"dhcp\":false,\"ip\":\"198.18.0.77\",\"netmask\":\"255.255.255.0\","
            "\"broadcast\":\"198.18.0.255\",\"interface\":\"zmeth0\"}}\n",
            r.out);
  EXPECT_EQ(1, CountSimLines(sim, "RX STUP"));

  // A device that ignores the request: not confirmed, with what it answers.
  seg_.StopSim(sim);
  sim = Sim(0, {"--device", std::string(kDeviceA) + ",ignore-stup"});
  r = Ctl({"set", "--json", "--serial", "0012ABCD", "--dhcp", "--quiet-time", "1", "--settle",
           "0"});
  EXPECT_TRUE(r.exited && r.status == 3) << Describe(r);
  EXPECT_EQ(0u, r.out.find("{\"serial\":\"0012ABCD\",\"mac\":\"02:00:5e:10:00:0a\","
                           "\"result\":\"not confirmed\",\"before\":{"))
      << r.out;
  EXPECT_NE(std::string::npos, r.out.find(",\"after\":{\"product\":\"ONSET\"")) << r.out;
}

// Two devices share a serial: set refuses to guess, and --mac chooses.
TEST_F(ZmifctlTest, SharedSerialNeedsTheMac) {
  int sim = Sim(0, {"--device", kDeviceA, "--device",
                    "ONSET,0012ABCD,02:00:5e:10:00:0c,no,198.18.0.12,255.255.255.0,,late=200"});
  CtlRun r = Ctl({"set", "--serial", "0012ABCD", "--dhcp", "--quiet-time", "1", "--settle", "0"});
  EXPECT_TRUE(r.exited && r.status == 1) << Describe(r);
  EXPECT_NE(std::string::npos, r.err.find("02:00:5e:10:00:0c, 02:00:5e:10:00:0a")) << r.err;
  EXPECT_EQ(0, CountSimLines(sim, "RX STUP"));

  r = Ctl({"set", "--serial", "0012ABCD", "--mac", "02:00:5e:10:00:0a", "--dhcp", "--quiet-time",
           "1", "--settle", "0"});
  EXPECT_TRUE(r.exited && r.status == 0) << Describe(r);
  ASSERT_EQ(1, CountSimLines(sim, "RX STUP"));
  for (const std::string& line : SimLinesOf(sim, "RX STUP")) {
    EXPECT_NE(std::string::npos, line.find(" dst=02:00:5e:10:00:0a ")) << line;
  }
}

// Refused before anything is sent: the simulator sees no frame at all.
TEST_F(ZmifctlTest, BadArgumentsExit1NamingTheValue) {
  int sim = Sim(0, {"--device", kDeviceA});
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case kCases[] = {
      {{"set", "--serial", "0012ABCD", "--ip", "198.18.0.300", "--mask", "255.255.255.0"},
       "zmifctl: --ip '198.18.0.300': not an IPv4 address"},
      {{"set", "--serial", "0012ABCD", "--ip", "198.18.0.7", "--mask", "255.0.255.0"},
       "zmifctl: --mask '255.0.255.0': not a network mask"},
      {{"set", "--serial", "0012ABCD", "--ip", "198.18.0.7", "--mask", "255.255.255.0",
        "--broadcast", "x"},
       "zmifctl: --broadcast 'x': not an IPv4 address"},
      {{"set", "--serial", "0012ABCDE", "--dhcp"}, "zmifctl: --serial '0012ABCDE'"},
      {{"set", "--serial", "0012ABCD", "--mac", "02:00:5e:10:00", "--dhcp"},
       "zmifctl: --mac '02:00:5e:10:00'"},
      {{"set", "--serial", "0012ABCD", "--ip", "198.18.0.7"}, "zmifctl: --ip needs --mask"},
      {{"set", "--serial", "0012ABCD"}, "zmifctl: set needs --dhcp or --ip with --mask"},
      {{"set", "--dhcp"}, "zmifctl: set needs --serial"},
      {{"scan", "--quiet-time", "soon"}, "zmifctl: --quiet-time 'soon'"},
      {{"scan", "--interface"}, "zmifctl: option --interface needs a value"},
      {{"scan", "--serial", "12x"}, "zmifctl: --serial '12x': not a serial number"},
      {{"scan", "--mac", "02:00:5e:10:00:0a:0b"},
       "zmifctl: --mac '02:00:5e:10:00:0a:0b': not a MAC address"},
      {{"scan", "--ip", "198.18.0.256"}, "zmifctl: --ip '198.18.0.256': not an IPv4 address"},
      {{"set", "--serial", "0012ABCD", "--ip", "198.018.0.1/24"},
       "zmifctl: --ip '198.018.0.1/24': not an IPv4 address with a prefix length"},
      {{"set", "--serial", "0012ABCD", "--ip", "198.018.0.1", "--mask", "255.255.255.0"},
       "zmifctl: --ip '198.018.0.1': not an IPv4 address"},
      {{}, "zmifctl: no command given"},
  };
  for (const Case& c : kCases) {
    CtlRun r = Ctl(c.args);
    EXPECT_TRUE(r.exited && r.status == 1) << c.message << "\n" << Describe(r);
    EXPECT_EQ(0u, r.err.find(c.message)) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("Try 'zmifctl --help'.")) << r.err;
    EXPECT_EQ("", r.out);
  }
  EXPECT_EQ(0, CountSimLines(sim, "RX ")) << "a refused command line sent a frame";
}

TEST_F(ZmifctlTest, HelpAndVersion) {
  CtlRun help = Ctl({"--help"});
  EXPECT_TRUE(help.exited && help.status == 0) << Describe(help);
  EXPECT_EQ(0u, help.out.find("Usage: zmifctl")) << help.out;
  CtlRun version = Ctl({"-V"});
  EXPECT_TRUE(version.exited && version.status == 0) << Describe(version);
  EXPECT_EQ(0u, version.out.find("zmifctl ")) << version.out;
  EXPECT_EQ(1u, Lines(version.out).size());
}

// The library's messages go to stderr with their levels, never into the
// listing on stdout.
TEST_F(ZmifctlTest, VerboseMessagesGoToStandardError) {
  Sim(0, {"--device", kDeviceA});
  CtlRun r = Ctl({"scan", "--csv", "-v", "--quiet-time", "1"});
  ASSERT_TRUE(r.exited && r.status == 0) << Describe(r);
  EXPECT_EQ(2u, Lines(r.out).size()) << r.out;
  EXPECT_NE(std::string::npos, r.err.find("[1] Sent dicovery request on " + seg_.WsIfName(0) + "\n"))
      << r.err;
  EXPECT_NE(std::string::npos, r.err.find("[1]   serial : 0012ABCD\n")) << r.err;
}

TEST_F(ZmifctlTest, WatchListsLateDevicesUntilInterrupted) {
  Sim(0, {"--device", kDeviceA, "--device", std::string(kDeviceB) + ",late=2500"});
  CtlRun table = Ctl({"scan", "--watch", "--quiet-time", "1"}, 20000, "0012ABCE");
  EXPECT_TRUE(table.interrupted) << Describe(table);
  EXPECT_TRUE(table.exited && table.status == 0) << Describe(table);
  std::vector<std::string> lines = Lines(table.out);
  ASSERT_EQ(3u, lines.size()) << table.out;
  EXPECT_EQ(0u, lines[0].find("Product "));
  EXPECT_EQ(0u, lines[1].find("ONSET             0012ABCD  "));
  EXPECT_EQ("FAR CHANT4        0012ABCE  02:00:5e:10:00:0b  Yes   198.18.0.11      255.255.0.0"
            "      198.18.255.255   zmeth0",
            lines[2]);

  // JSON: one object per line, the scan's devices and the late one alike.
  CtlRun json = Ctl({"scan", "--watch", "--json", "--quiet-time", "1"}, 20000, "0012ABCE");
  EXPECT_TRUE(json.exited && json.status == 0) << Describe(json);
  lines = Lines(json.out);
  ASSERT_EQ(2u, lines.size()) << json.out;
  const char* const kSerials[] = {"0012ABCD", "0012ABCE"};
  for (size_t i = 0; i < 2; i++) {
    JsonObject object;
    JsonReader reader(lines[i]);
    ASSERT_TRUE(reader.Object(&object) && reader.AtEnd()) << lines[i];
    EXPECT_EQ(kSerials[i], object["serial"].text);
  }
}

// A copy of the program in a folder every user may enter, since the build
// tree may not be; removed with its folder at the end.
// A copy of zmifctl, and of the build's agent beside it (where zmifctl
// looks for its agent), that every user may run, in a folder of root's
// own; the agent given the capture right when asked (setcap on the copy,
// never on the build's own files).
class PublicCopy {
 public:
  explicit PublicCopy(const std::string& source, bool agent_right = false) {
    char folder[] = "/tmp/zmifctl-test-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    folder_ = folder;
    path_ = folder_ + "/zmifctl";
    agent_ = folder_ + "/zmifsetup-agent";
    const std::string built_agent = source.substr(0, source.rfind('/') + 1) + "zmifsetup-agent";
    CtlRun copy = RunProgram({"/bin/cp", source, path_}, 10000);
    CtlRun copy_agent = RunProgram({"/bin/cp", "-L", built_agent, agent_}, 10000);
    bool ok = copy.exited && copy.status == 0 && copy_agent.exited && copy_agent.status == 0 &&
              chmod(folder, 0755) == 0 && chmod(path_.c_str(), 0755) == 0 &&
              chmod(agent_.c_str(), 0755) == 0;
    if (ok && agent_right) {
      CtlRun setcap = RunProgram({"/usr/sbin/setcap", "cap_net_raw=ep", agent_}, 10000);
      ok = setcap.exited && setcap.status == 0;
    }
    if (!ok) path_.clear();
  }
  ~PublicCopy() {
    if (!folder_.empty()) {
      unlink((folder_ + "/zmifctl").c_str());
      unlink(agent_.c_str());
      rmdir(folder_.c_str());
    }
  }
  const std::string& path() const { return path_; }
  const std::string& agent() const { return agent_; }

 private:
  std::string folder_;
  std::string path_;
  std::string agent_;
};

// The capabilities getcap shows on a file: "" for none.
std::string Capabilities(const std::string& path) {
  CtlRun r = RunProgram({"/usr/sbin/getcap", path}, 10000);
  const size_t space = r.out.find(' ');
  return space == std::string::npos ? "" : r.out.substr(space + 1);
}

// A scan that cannot use any adapter says why in exactly one line, with
// what to do about it; the library's own lines about it are not repeated.
// Without --interface only adapters with an IPv4 address are used.
TEST_F(ZmifctlTest, AdapterWithoutIpv4IsNamedInOneLine) {
  ASSERT_TRUE(seg_.Ip("address flush dev " + seg_.WsIfName(0))) << seg_.error();
  CtlRun r = Ctl({"scan", "--quiet-time", "1"});
  EXPECT_TRUE(r.exited && r.status == 1) << Describe(r);
  EXPECT_EQ("", r.out);
  EXPECT_EQ("zmifctl: no Ethernet adapter has an IPv4 address (zmeth0): the devices need none, "
            "but the adapter does; give it one, for example a link-local one: "
            "sudo ip address add 169.254.10.1/16 broadcast + dev zmeth0\n",
            r.err);

  // With -v every library line shows, the reason among them.
  r = Ctl({"scan", "-v", "--quiet-time", "1"});
  EXPECT_TRUE(r.exited && r.status == 1) << Describe(r);
  EXPECT_NE(std::string::npos, r.err.find("[2] Device: zmeth0 has no IPV4 address\n")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("[-1] No usable Ethernet found\n")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("zmifctl: no Ethernet adapter has an IPv4 address")) << r.err;
}

// A laptop cabled straight to a factory-fresh device has no address on
// that adapter: named with --interface, it finds the device and sets it,
// discovery and set-up frames carrying no IP.
TEST_F(ZmifctlTest, NamedAdapterWithoutIpv4FindsAndSetsTheDevice) {
  ASSERT_EQ(1, seg_.AddAdapter(nullptr)) << seg_.error();
  int sim = Sim(1, {"--device", "KX2,00ABCDEF,02:00:5e:10:00:0f,no,0.0.0.0,0.0.0.0,"});
  const std::string ifname = seg_.WsIfName(1);

  CtlRun scan = Ctl({"scan", "--csv", "--quiet-time", "1", "-i", ifname});
  ASSERT_TRUE(scan.exited && scan.status == 0) << Describe(scan);
  EXPECT_EQ("product,serial,mac,dhcp,ip,netmask,broadcast,interface\n"
            "KX2,00ABCDEF,02:00:5e:10:00:0f,no,0.0.0.0,0.0.0.0,255.255.255.255,zmeth1\n",
            scan.out);
  ASSERT_EQ(1, CountSimLines(sim, "RX DISC"));
  for (const std::string& line : SimLinesOf(sim, "RX DISC")) {
    EXPECT_NE(std::string::npos, line.find(" src=02:00:00:00:01:01 ")) << line;
  }

  CtlRun set = Ctl({"set", "--serial", "abcdef", "--ip", "198.18.9.20/24", "--quiet-time", "1",
                    "--settle", "0", "--interface=" + ifname});
  ASSERT_TRUE(set.exited && set.status == 0) << Describe(set);
  EXPECT_EQ("00ABCDEF (02:00:5e:10:00:0f): before: static, address 0.0.0.0, mask 0.0.0.0, "
            "broadcast 255.255.255.255\n"
            "00ABCDEF (02:00:5e:10:00:0f): after: static, address 198.18.9.20, mask "
            "255.255.255.0, broadcast 198.18.9.255: confirmed\n",
            set.out);
  // No subnet to compare with: a note, not a warning.
  EXPECT_EQ("zmifctl: zmeth1, on which the device answered, has no IPv4 address: whether the "
            "device will be reachable by IP from this workstation is not checked\n",
            set.err);
  EXPECT_EQ(1, CountSimLines(sim, "RX STUP"));
  for (const std::string& line : SimLinesOf(sim, "RX STUP")) {
    EXPECT_NE(std::string::npos, line.find(" src=02:00:00:00:01:01 ")) << line;
  }
}

// Without the capture rights the user is told how to get them, once.
TEST_F(ZmifctlTest, NoCapturePermissionIsExplained) {
  const char* setpriv = "/usr/bin/setpriv";
  if (access(setpriv, X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) is not installed";
  PublicCopy program(CtlPath());
  ASSERT_FALSE(program.path().empty()) << "cannot copy " << CtlPath();
  int sim = Sim(0, {"--device", kDeviceA});
  std::vector<std::string> words = {IpTool(), "netns", "exec", seg_.WsNetns(), setpriv,
                                    "--reuid=65534", "--regid=65534", "--clear-groups",
                                    "--inh-caps=-all", program.path(), "scan", "--quiet-time", "1"};
  CtlRun r = RunProgram(words, 20000);
  EXPECT_TRUE(r.exited && r.status == 1) << Describe(r);
  EXPECT_EQ("zmifctl: no permission to capture frames on zmeth0: give the program the capture "
            "rights with 'sudo zmifsetup-capture-rights grant', or run it as root\n",
            r.err);
  EXPECT_EQ(0, CountSimLines(sim, "RX "));
}

// zmifctl captures nothing itself: run by a user without any right, with
// the capture right on its agent alone, it scans and sets a device through
// the agent, as the window does.
TEST_F(ZmifctlTest, AUserWithoutRightsScansAndSetsThroughTheAgentAlone) {
  const char* setpriv = "/usr/bin/setpriv";
  if (access(setpriv, X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) is not installed";
  if (access("/usr/sbin/setcap", X_OK) != 0) GTEST_SKIP() << "setcap (libcap2-bin) is missing";
  PublicCopy program(CtlPath(), true);
  ASSERT_FALSE(program.path().empty()) << "cannot copy " << CtlPath() << " and its agent";
  EXPECT_EQ("", Capabilities(CtlPath())) << "the build's zmifctl carries no capability";
  EXPECT_EQ("", Capabilities(program.path()));
  EXPECT_EQ("cap_net_raw=ep\n", Capabilities(program.agent()));
  int sim = Sim(0, {"--device", kDeviceA});
  auto as_nobody = [&](const std::vector<std::string>& args) {
    std::vector<std::string> words = {IpTool(), "netns", "exec", seg_.WsNetns(), setpriv,
                                      "--reuid=65534", "--regid=65534", "--clear-groups",
                                      "--inh-caps=-all", program.path()};
    words.insert(words.end(), args.begin(), args.end());
    return RunProgram(words, 20000);
  };
  CtlRun scan = as_nobody({"scan", "--csv", "--quiet-time", "1"});
  ASSERT_TRUE(scan.exited && scan.status == 0) << Describe(scan);
  EXPECT_EQ("product,serial,mac,dhcp,ip,netmask,broadcast,interface\n"
            "ONSET,0012ABCD,02:00:5e:10:00:0a,no,198.18.0.10,255.255.255.0,198.18.0.255,zmeth0\n",
            scan.out);
  CtlRun set = as_nobody({"set", "--serial", "12abcd", "--ip", "198.18.0.77", "--mask",
                          "255.255.255.128", "--quiet-time", "1", "--settle", "0"});
  ASSERT_TRUE(set.exited && set.status == 0) << Describe(set);
  EXPECT_NE(std::string::npos, set.out.find("198.18.0.77, mask 255.255.255.128, broadcast "
                                            "198.18.0.127: confirmed\n"))
      << set.out;
  EXPECT_EQ(1, CountSimLines(sim, "RX STUP"));
}

// zmifctl's scans go through the agent, whose scan lock holds all the
// agents of a user: a second scan begun while one runs is refused in the
// agent's words and sends nothing, and of a burst of scans begun at once
// no more broadcast than the lock lets through, one a second at most
// (each scan lasts its quiet period of one second, holding the lock).
TEST_F(ZmifctlTest, TheAgentsScanLockHoldsZmifctlsScans) {
  const char kBusy[] = "zmifctl: another search by this user is running, or began less than "
                       "a second ago (the search agent's process ";
  const int sim = Sim(0, {"--device", kDeviceA});
  CtlRun first;
  std::thread running([&] { first = Ctl({"scan", "--csv", "--quiet-time", "3"}); });
  const bool scanning = seg_.WaitForSimLine(sim, "RX DISC", 10000);
  CtlRun second = Ctl({"scan", "--csv", "--quiet-time", "1"});
  running.join();
  ASSERT_TRUE(scanning) << Describe(first);
  EXPECT_TRUE(first.exited && first.status == 0) << Describe(first);
  EXPECT_NE(std::string::npos, first.out.find("0012ABCD")) << first.out;
  EXPECT_TRUE(second.exited && second.status == 1) << Describe(second);
  EXPECT_EQ("", second.out);
  EXPECT_EQ(0u, second.err.find(kBusy)) << second.err;
  EXPECT_EQ(1u, Lines(second.err).size()) << second.err;
  EXPECT_EQ(1, CountSimLines(sim, "RX DISC")) << "the refused scan broadcast all the same";

  constexpr int kBurst = 12;
  std::vector<CtlRun> runs(kBurst);
  std::vector<std::thread> burst;
  const auto began = std::chrono::steady_clock::now();
  for (CtlRun& run : runs)
    burst.emplace_back([&run, this] { run = Ctl({"scan", "--csv", "--quiet-time", "1"}); });
  for (std::thread& thread : burst) thread.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  int listed = 0, refused = 0;
  for (const CtlRun& run : runs) {
    if (run.exited && run.status == 0 && run.out.find("0012ABCD") != std::string::npos) listed++;
    if (run.exited && run.status == 1 && run.err.find(kBusy) == 0) refused++;
  }
  EXPECT_EQ(kBurst, listed + refused) << "each scan either lists or is refused as busy";
  EXPECT_LE(listed, 1 + static_cast<int>(seconds)) << listed << " scans in " << seconds << " s";
  EXPECT_GE(listed, 1);
  EXPECT_EQ(1 + listed, CountSimLines(sim, "RX DISC")) << "one broadcast per scan that listed";
}

// ---- Checks before set sends anything -------------------------------------------

// Each check ends set with exit status 1 and its reason before a request
// leaves; --force sends despite a conflict or a warning, never despite a
// refusal.  The simulator counts the requests it received.
TEST_F(ZmifctlTest, SetChecksStopWhatCouldBreakTheNetwork) {
  int sim = Sim(0, {"--device", kDeviceA, "--device", kDeviceB});
  const char kNothingSent[] = "zmifctl: nothing was sent; --force sends it all the same\n";
  struct Case {
    std::vector<std::string> address;  // the set words after --serial 0012ABCD
    int status;
    std::string err;
    int requests;  // STUP frames the device received
  };
  const Case kCases[] = {
      {{"--ip", "198.18.0.255/24"}, 1,
       "zmifctl: 198.18.0.255 is the broadcast address of 198.18.0.0/24: the device would not be "
       "reachable\nzmifctl: nothing was sent\n",
       0},
      {{"--ip", "198.18.0.0", "--mask", "255.255.255.0"}, 1,
       "zmifctl: 198.18.0.0 is the network address of 198.18.0.0/24: the device would not be "
       "reachable\nzmifctl: nothing was sent\n",
       0},
      {{"--ip", "198.18.0.7/30", "--force"}, 1,
       "zmifctl: 198.18.0.7 is the broadcast address of 198.18.0.4/30: the device would not be "
       "reachable\nzmifctl: nothing was sent (--force never overrides a refusal)\n",
       0},
      {{"--ip", "198.18.0.11/24"}, 1,
       std::string("zmifctl: 198.18.0.11 is already used by FAR CHANT4, serial 0012ABCE, MAC "
                   "02:00:5e:10:00:0b\n") + kNothingSent,
       0},
      {{"--ip", "198.18.0.1/24"}, 1,
       std::string("zmifctl: 198.18.0.1 is the address of this workstation on zmeth0\n") +
           kNothingSent,
       0},
      {{"--ip", "198.18.7.7/24"}, 1,
       std::string("zmifctl: 198.18.7.7 is outside 198.18.0.0/24, the subnet of zmeth0 on which "
                   "the device answered: the device will not be reachable by IP from this "
                   "workstation\n") + kNothingSent,
       0},
      // A mask that leaves the workstation (198.18.0.1) out of the device's
      // subnet: /28, /31 (which has no network or broadcast address to
      // refuse) and /32.
      {{"--ip", "198.18.0.20", "--mask", "255.255.255.240"}, 1,
       std::string("zmifctl: 198.18.0.1, the address of this workstation on zmeth0, is outside "
                   "198.18.0.16/28, the device's new subnet: the device will not reach this "
                   "workstation by IP\n") + kNothingSent,
       0},
      {{"--ip", "198.18.0.4/31"}, 1,
       std::string("zmifctl: 198.18.0.1, the address of this workstation on zmeth0, is outside "
                   "198.18.0.4/31, the device's new subnet: the device will not reach this "
                   "workstation by IP\n") + kNothingSent,
       0},
      {{"--ip", "198.18.0.30/32"}, 1,
       std::string("zmifctl: 198.18.0.1, the address of this workstation on zmeth0, is outside "
                   "198.18.0.30/32, the device's new subnet: the device will not reach this "
                   "workstation by IP\n") + kNothingSent,
       0},
      // A broadcast address checked against the address and mask.
      {{"--ip", "198.18.0.20/24", "--broadcast", "198.18.1.255"}, 1,
       std::string("zmifctl: 198.18.1.255 is not the broadcast address of 198.18.0.0/24, which "
                   "is 198.18.0.255: the device's broadcasts would not reach its subnet\n") +
           kNothingSent,
       0},
      // A mask narrower than the workstation's that keeps it in: sent and confirmed.
      {{"--ip", "198.18.0.2/30"}, 0, "", 1},
      // Insisting: sent despite the warning, and despite the conflict.
      {{"--ip", "198.18.7.7/24", "--force"}, 0,
       "zmifctl: 198.18.7.7 is outside 198.18.0.0/24, the subnet of zmeth0 on which the device "
       "answered: the device will not be reachable by IP from this workstation\n"
       "zmifctl: sending all the same (--force)\n",
       2},
      {{"--ip", "198.18.0.11/24", "--force"}, 0,
       "zmifctl: 198.18.0.11 is already used by FAR CHANT4, serial 0012ABCE, MAC "
       "02:00:5e:10:00:0b\nzmifctl: sending all the same (--force)\n",
       3},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> args = {"set", "--serial", "0012ABCD", "--quiet-time", "1",
                                      "--settle", "0"};
    args.insert(args.end(), c.address.begin(), c.address.end());
    std::string label;
    for (const std::string& word : c.address) label += word + " ";
    CtlRun r = Ctl(args);
    EXPECT_TRUE(r.exited && r.status == c.status) << label << "\n" << Describe(r);
    EXPECT_EQ(c.err, r.err) << label;
    EXPECT_EQ(c.status == 0 ? 2u : 0u, Lines(r.out).size()) << label << r.out;
    EXPECT_EQ(c.requests, CountSimLines(sim, "RX STUP")) << label;
  }
  // The conflict sent by force is there for all to see: two devices at one address.
  CtlRun scan = Ctl({"scan", "--csv", "--quiet-time", "1"});
  const std::vector<std::string> rows = Lines(scan.out);
  EXPECT_EQ(2, std::count_if(rows.begin(), rows.end(), [](const std::string& row) {
              return row.find(",198.18.0.11,") != std::string::npos;
            }))
      << scan.out;
}

// ---- apply: address plans ----------------------------------------------------------

// A plan file of the test's own, in a folder removed at the end.
class PlanFile {
 public:
  PlanFile(const std::string& text, const std::string& name = "plan.csv") {
    char folder[] = "/tmp/zmifctl-plan-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    folder_ = folder;
    path_ = folder_ + "/" + name;
    FILE* file = std::fopen(path_.c_str(), "wb");
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) path_.clear();
    if (file != nullptr) std::fclose(file);
  }
  ~PlanFile() {
    for (const std::string& extra : extras_) unlink(extra.c_str());
    if (!path_.empty()) unlink(path_.c_str());
    if (!folder_.empty()) rmdir(folder_.c_str());
  }
  const std::string& path() const { return path_; }
  // Another file in the same folder, removed with it.
  std::string Sibling(const std::string& name) {
    extras_.push_back(folder_ + "/" + name);
    return extras_.back();
  }

 private:
  std::string folder_;
  std::string path_;
  std::vector<std::string> extras_;
};

// Forty devices, serial 10000000 and up, MAC 02:00:5e:00:01:00 and up, at
// 198.18.0.100 and up.
const char kForty[] = "KX2,10000000,02:00:5e:00:01:00,no,198.18.0.100,255.255.255.0,,count=40";

std::string Serial(int k) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", 0x10000000 + k);
  return text;
}

// A plan as a spreadsheet saves it (byte order mark, CRLF): the forty
// devices to 198.18.0.<first> and up.
std::string FortyRowPlan(int first) {
  std::string plan = "\xEF\xBB\xBFSerial,IP,Mask\r\n";
  for (int k = 0; k < 40; k++)
    plan += Serial(k) + ",198.18.0." + std::to_string(first + k) + ",255.255.255.0\r\n";
  return plan;
}

// The cells of a table line, split at runs of two blanks or more.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  size_t at = 0;
  while (at < line.size()) {
    size_t gap = line.find("  ", at);
    if (gap == std::string::npos) gap = line.size();
    cells.push_back(line.substr(at, gap - at));
    at = line.find_first_not_of(' ', gap);
    if (at == std::string::npos) break;
  }
  return cells;
}

// Each row's result in apply's table, by its line in the plan: the text
// under the heading "Result" (a cell may be empty, so the columns are
// found from the heading).
std::map<int, std::string> Results(const std::string& table) {
  std::map<int, std::string> results;
  std::vector<std::string> lines = Lines(table);
  if (lines.empty()) return results;
  const size_t from = lines[0].find("Result");
  const size_t to = lines[0].find("Settings");
  if (from == std::string::npos || to == std::string::npos) return results;
  for (size_t i = 1; i < lines.size(); i++) {
    std::string result = lines[i].substr(from, to - from);
    while (!result.empty() && result.back() == ' ') result.pop_back();
    results[std::atoi(lines[i].c_str())] = result;
  }
  return results;
}

// How many of the results are this one.
int CountResults(const std::map<int, std::string>& results, const std::string& result) {
  int n = 0;
  for (const auto& r : results) n += r.second == result;
  return n;
}

// The addresses the simulator's devices were asked to take ("ip=" of each STUP).
std::vector<std::string> RequestedAddresses(const std::vector<std::string>& stups) {
  std::vector<std::string> addresses;
  for (const std::string& line : stups) {
    const size_t at = line.find(" ip=");
    if (at != std::string::npos) addresses.push_back(line.substr(at + 4, line.find(' ', at + 4) - at - 4));
  }
  std::sort(addresses.begin(), addresses.end());
  return addresses;
}

// Forty devices from a spreadsheet's plan: one scan, forty requests, one
// confirming scan, all set.  The same plan again finds every device as
// planned and sends nothing.
TEST_F(ZmifctlTest, ApplyingAPlanOf40DevicesSetsThemAndTwiceChangesNothing) {
  const int sim = Sim(0, {"--device", kForty});
  PlanFile plan(FortyRowPlan(150));
  ASSERT_FALSE(plan.path().empty());

  CtlRun r = Ctl({"apply", plan.path(), "--quiet-time", "1", "--settle", "0"}, 30000);
  ASSERT_TRUE(r.exited && r.status == 0) << Describe(r);
  EXPECT_EQ("", r.err);
  std::map<int, std::string> results = Results(r.out);
  EXPECT_EQ(40u, results.size()) << r.out;
  EXPECT_EQ(40, CountResults(results, "set")) << r.out;
  EXPECT_EQ(2, results.begin()->first) << "rows are named by their line in the plan";
  EXPECT_EQ((std::vector<std::string>{"Line", "Serial", "MAC", "Result", "Settings"}),
            Cells(Lines(r.out)[0]));
  EXPECT_EQ((std::vector<std::string>{"2", "10000000", "02:00:5e:00:01:00", "set",
                                      "static, address 198.18.0.150, mask 255.255.255.0, "
                                      "broadcast 198.18.0.255"}),
            Cells(Lines(r.out)[1]));
  std::vector<std::string> wanted;
  for (int k = 0; k < 40; k++) wanted.push_back("198.18.0." + std::to_string(150 + k));
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(wanted, RequestedAddresses(SimLinesOf(sim, "RX STUP")));
  EXPECT_EQ(2, CountSimLines(sim, "RX DISC")) << "one scan before, one to confirm";

  r = Ctl({"apply", plan.path(), "--quiet-time", "1", "--settle", "0"}, 30000);
  ASSERT_TRUE(r.exited && r.status == 0) << Describe(r);
  results = Results(r.out);
  EXPECT_EQ(40, CountResults(results, "unchanged")) << r.out;
  EXPECT_EQ(40, CountSimLines(sim, "RX STUP")) << "the second run sent a request";
  EXPECT_EQ(3, CountSimLines(sim, "RX DISC")) << "nothing sent, nothing to confirm";
}

// One row naming a device that did not answer stops the plan: nothing is
// sent.  --force leaves that row out and sends the others.
TEST_F(ZmifctlTest, APlanWithAnUnknownSerialSendsNothing) {
  const int sim = Sim(0, {"--device", kForty});
  PlanFile plan(FortyRowPlan(150) + "0FFFFFFF,198.18.0.200,255.255.255.0\r\n");
  CtlRun r = Ctl({"apply", plan.path(), "--quiet-time", "1", "--settle", "0"}, 30000);
  EXPECT_TRUE(r.exited && r.status == 2) << Describe(r);
  EXPECT_EQ("", r.out);
  EXPECT_EQ("zmifctl: " + plan.path() + ":42: no device 0FFFFFFF answered the scan\n"
            "zmifctl: nothing was sent; --force sends the other rows all the same\n",
            r.err);
  EXPECT_EQ(0, CountSimLines(sim, "RX STUP"));

  r = Ctl({"apply", plan.path(), "--force", "--quiet-time", "1", "--settle", "0"}, 30000);
  EXPECT_TRUE(r.exited && r.status == 2) << Describe(r);
  EXPECT_EQ("zmifctl: " + plan.path() + ":42: no device 0FFFFFFF answered the scan\n"
            "zmifctl: sending the other rows all the same (--force)\n",
            r.err);
  std::map<int, std::string> results = Results(r.out);
  EXPECT_EQ(40, CountResults(results, "set")) << r.out;
  EXPECT_EQ("not found", results[42]);
  EXPECT_EQ(40, CountSimLines(sim, "RX STUP"));
}

TEST_F(ZmifctlTest, ADryRunSendsNothing) {
  const int sim = Sim(0, {"--device", kForty});
  PlanFile plan(FortyRowPlan(150));
  CtlRun r = Ctl({"apply", "--dry-run", plan.path(), "--quiet-time", "1"}, 30000);
  ASSERT_TRUE(r.exited && r.status == 0) << Describe(r);
  EXPECT_EQ(40, CountResults(Results(r.out), "to send")) << r.out;
  EXPECT_FALSE(seg_.WaitForSimLine(sim, "RX STUP", 500)) << "a dry run sent a request";
  EXPECT_EQ(1, CountSimLines(sim, "RX DISC"));
}

// What stops a plan before anything is sent: a line that cannot be read
// (before even a scan), two rows for one address or for one device, an
// address no device can use.  --force sends a conflict, never a refusal.
TEST_F(ZmifctlTest, APlanStopsBeforeAnythingIsSent) {
  const int sim = Sim(0, {"--device", "KX2,10000000,02:00:5e:00:01:00,no,198.18.0.100,"
                                      "255.255.255.0,,count=3"});
  const std::string header = "serial,ip,mask\n";
  struct Case {
    std::string rows;
    std::vector<std::string> options;
    int status;
    std::vector<std::string> err;  // lines that must be on standard error
    int stups;                     // the simulator's count afterwards
    bool report;                   // a report on standard output
  };
  const std::string kNoAddress =
      ": not an IPv4 address (four numbers 0 to 255 joined by dots, without leading zeros): "
      "nothing was sent";
  const Case kCases[] = {
      {"10000000,198.18.0.150,255.255.255.0\n10000001,198.18.0.300,255.255.255.0\n", {}, 1,
       {":3: ip '198.18.0.300'" + kNoAddress}, 0, false},
      {"10000000,198.18.0.150,255.255.255.0\n10000001,198.18.0.150,255.255.255.0\n", {}, 1,
       {":2: 10000000 (02:00:5e:00:01:00): 198.18.0.150 is also given to KX2, serial 10000001, "
        "MAC 02:00:5e:00:01:01 in this batch",
        ":3: 10000001 (02:00:5e:00:01:01): 198.18.0.150 is also given to KX2, serial 10000000, "
        "MAC 02:00:5e:00:01:00 in this batch",
        "zmifctl: nothing was sent; --force sends it all the same"},
       0, false},
      {"10000000,198.18.0.150,255.255.255.0\n10000001,198.18.0.102,255.255.255.0\n", {}, 1,
       {":3: 10000001 (02:00:5e:00:01:01): 198.18.0.102 is already used by KX2, serial 10000002, "
        "MAC 02:00:5e:00:01:02"},
       0, false},
      {"10000000,198.18.0.150,255.255.255.0\n10000000,198.18.0.151,255.255.255.0\n", {}, 1,
       {":2: device 10000000 (02:00:5e:00:01:00) is named on lines 2 and 3 of the plan",
        "zmifctl: nothing was sent; --force sends the other rows all the same"},
       0, false},
      // --force leaves both rows out: nothing left to send, both refused.
      {"10000000,198.18.0.150,255.255.255.0\n10000000,198.18.0.151,255.255.255.0\n", {"--force"},
       1, {":3: device 10000000 (02:00:5e:00:01:00) is named on lines 2 and 3 of the plan"}, 0,
       true},
      {"10000000,198.18.0.150,255.255.255.0\n10000001,198.18.0.255,255.255.255.0\n", {"--force"},
       1,
       {":3: 10000001 (02:00:5e:00:01:01): 198.18.0.255 is the broadcast address of "
        "198.18.0.0/24: the device would not be reachable",
        "zmifctl: nothing was sent (--force never overrides a refusal)"},
       0, false},
      // Insisting on the conflict: both sent, both confirmed.
      {"10000000,198.18.0.150,255.255.255.0\n10000001,198.18.0.150,255.255.255.0\n", {"--force"},
       0, {"zmifctl: sending all the same (--force)"}, 2, true},
  };
  for (const Case& c : kCases) {
    PlanFile plan(header + c.rows);
    std::vector<std::string> args = {"apply", plan.path(), "--quiet-time", "1", "--settle", "0"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const int discs = CountSimLines(sim, "RX DISC");
    CtlRun r = Ctl(args);
    EXPECT_TRUE(r.exited && r.status == c.status) << c.rows << Describe(r);
    for (const std::string& line : c.err) {
      const std::string wanted = line[0] == ':' ? "zmifctl: " + plan.path() + line : line;
      EXPECT_NE(std::string::npos, r.err.find(wanted + "\n")) << c.rows << "wanted: " << wanted
                                                              << "\n" << r.err;
    }
    EXPECT_EQ(c.stups, CountSimLines(sim, "RX STUP")) << c.rows;
    if (!c.report) {
      EXPECT_EQ("", r.out) << c.rows;
    } else {
      std::map<int, std::string> results = Results(r.out);
      EXPECT_EQ(c.status == 0 ? "set" : "refused", results[2]) << r.out;
      EXPECT_EQ(c.status == 0 ? "set" : "refused", results[3]) << r.out;
    }
    if (c.err[0].find("nothing was sent") != std::string::npos && c.err[0][0] == ':') {
      EXPECT_EQ(discs, CountSimLines(sim, "RX DISC")) << "scanned for a plan it could not read";
    }
  }
}

// A scan in JSON, one address edited, is a plan; the report in JSON holds
// each device before and after, and its "before" objects are a plan that
// undoes the change.  (Python's own JSON reader checks what zmifctl writes.)
TEST_F(ZmifctlTest, AnEditedScanIsAPlanAndItsReportUndoesIt) {
  const int sim = Sim(0, {"--device", kDeviceA, "--device", kDeviceB, "--device", kDeviceC});
  CtlRun scan = Ctl({"scan", "--json", "--quiet-time", "1"});
  ASSERT_TRUE(scan.exited && scan.status == 0) << Describe(scan);
  std::string edited = scan.out;
  ASSERT_NE(std::string::npos, edited.find("\"198.18.0.10\""));
  edited.replace(edited.find("\"198.18.0.10\""), 13, "\"198.18.0.20\"");
  PlanFile plan(edited, "plan.json");

  CtlRun r = Ctl({"apply", "--json", plan.path(), "--quiet-time", "1", "--settle", "0"});
  ASSERT_TRUE(r.exited && r.status == 0) << Describe(r);
  EXPECT_EQ(1, CountSimLines(sim, "RX STUP"));
  const std::string report = plan.Sibling("report.json");
  const std::string undo = plan.Sibling("undo.json");
  FILE* file = std::fopen(report.c_str(), "wb");
  ASSERT_NE(nullptr, file);
  std::fwrite(r.out.data(), 1, r.out.size(), file);
  std::fclose(file);
  const char kSummary[] =
      "import json, sys\n"
      "rows = json.load(open(sys.argv[1]))\n"
      "print(' '.join(sorted(r['serial'] + ':' + r['result'] for r in rows)))\n"
      "print(' '.join(r['serial'] + ':' + r['before']['ip'] + '>' + r['after']['ip']\n"
      "               for r in rows if r['after']))\n"
      "print(sorted(r['line'] for r in rows))\n"
      "json.dump([r['before'] for r in rows if r['before']], open(sys.argv[2], 'w'))\n";
  CtlRun summary = RunProgram({"/usr/bin/python3", "-c", kSummary, report, undo}, 10000);
  ASSERT_TRUE(summary.exited && summary.status == 0) << Describe(summary) << r.out;
  EXPECT_EQ("00000001:unchanged 0012ABCD:set 0012ABCE:unchanged\n"
            "0012ABCD:198.18.0.10>198.18.0.20\n"
            "[2, 3, 4]\n",
            summary.out);

  r = Ctl({"apply", undo, "--quiet-time", "1", "--settle", "0"});
  ASSERT_TRUE(r.exited && r.status == 0) << Describe(r);
  EXPECT_EQ(1, CountResults(Results(r.out), "set")) << r.out;
  EXPECT_EQ(2, CountSimLines(sim, "RX STUP"));
  std::vector<std::string> stups = SimLinesOf(sim, "RX STUP");
  EXPECT_NE(std::string::npos, stups.back().find(" ip=198.18.0.10 ")) << stups.back();
}

// ---- zmifctl interfaces -------------------------------------------------------------

std::map<std::string, std::vector<std::string>> CsvByName(const std::string& csv) {
  std::map<std::string, std::vector<std::string>> rows;
  std::vector<std::string> lines = Lines(csv);
  for (size_t i = 1; i < lines.size(); i++) {
    std::vector<std::string> cells;
    std::stringstream in(lines[i]);
    std::string cell;
    while (std::getline(in, cell, ',')) cells.push_back(cell);
    if (!lines[i].empty() && lines[i].back() == ',') cells.push_back("");
    if (!cells.empty()) rows[cells[0]] = cells;
  }
  return rows;
}

// Every adapter the library sees, its link, whether a scan would use it,
// and why not; the capture library's pseudo-adapters only with --all.
TEST_F(ZmifctlTest, InterfacesListsEveryAdapterWithItsReason) {
  ASSERT_EQ(1, seg_.AddAdapter(nullptr)) << seg_.error();
  ASSERT_TRUE(seg_.Ip("tuntap add zmtun0 mode tun")) << seg_.error();
  ASSERT_TRUE(seg_.Ip("address add 198.18.9.1/24 dev zmtun0")) << seg_.error();
  ASSERT_TRUE(seg_.Ip("link set zmtun0 up")) << seg_.error();
  using Row = std::vector<std::string>;

  CtlRun csv = Ctl({"interfaces", "--csv"});
  ASSERT_TRUE(csv.exited && csv.status == 0) << Describe(csv);
  EXPECT_EQ(0u, csv.out.find("interface,mac,ipv4,link,used,reason\n")) << csv.out;
  auto rows = CsvByName(csv.out);
  EXPECT_EQ((Row{"zmeth0", "02:00:00:00:01:00", "198.18.0.1/24", "up", "yes", ""}),
            rows["zmeth0"]);
  EXPECT_EQ((Row{"zmeth1", "02:00:00:00:01:01", "", "up", "no", "no IPv4 address"}),
            rows["zmeth1"]);
  // A tunnel nobody has opened has no carrier.
  EXPECT_EQ((Row{"zmtun0", "", "198.18.9.1/24", "down", "no", "not Ethernet"}), rows["zmtun0"]);
  EXPECT_EQ((Row{"lo", "", "127.0.0.1/8", "none", "no", "loopback"}), rows["lo"]);
  // The pseudo-adapters are left out.
  EXPECT_EQ(0u, rows.count("any")) << csv.out;
  EXPECT_EQ(0u, rows.count("nflog")) << csv.out;
  EXPECT_EQ(4u, rows.size()) << csv.out;  // zmeth0, zmeth1, zmtun0 and lo
  EXPECT_EQ("", csv.err);

  // With --all they are listed, with no link to have.
  csv = Ctl({"interfaces", "--csv", "--all"});
  ASSERT_TRUE(csv.exited && csv.status == 0) << Describe(csv);
  rows = CsvByName(csv.out);
  EXPECT_EQ((Row{"any", "", "", "none", "no", "not Ethernet"}), rows["any"]);
  EXPECT_EQ((Row{"nflog", "", "", "none", "no", "not Ethernet"}), rows["nflog"]);
  EXPECT_EQ((Row{"zmeth0", "02:00:00:00:01:00", "198.18.0.1/24", "up", "yes", ""}),
            rows["zmeth0"]);

  // Named adapters: a named one needs no IPv4; the others are not chosen.
  csv = Ctl({"interfaces", "--csv", "-i", "zmeth1"});
  ASSERT_TRUE(csv.exited && csv.status == 0) << Describe(csv);
  rows = CsvByName(csv.out);
  EXPECT_EQ((Row{"zmeth1", "02:00:00:00:01:01", "", "up", "yes", ""}), rows["zmeth1"]);
  EXPECT_EQ((Row{"zmeth0", "02:00:00:00:01:00", "198.18.0.1/24", "up", "no", "not chosen"}),
            rows["zmeth0"]);

  CtlRun json = Ctl({"interfaces", "--json"});
  ASSERT_TRUE(json.exited && json.status == 0) << Describe(json);
  std::vector<JsonObject> adapters;
  JsonReader reader(json.out);
  ASSERT_TRUE(reader.Array(&adapters) && reader.AtEnd()) << json.out;
  bool seen = false;
  for (JsonObject& a : adapters) {
    EXPECT_EQ(6u, a.size());
    EXPECT_NE("any", a["interface"].text);
    if (a["interface"].text != "zmeth1") continue;
    seen = true;
    EXPECT_EQ("", a["ipv4"].text);
    EXPECT_EQ("up", a["link"].text);
    EXPECT_EQ("false", a["used"].text);
    EXPECT_FALSE(a["used"].is_string);
    EXPECT_EQ("no IPv4 address", a["reason"].text);
  }
  EXPECT_TRUE(seen) << json.out;

  CtlRun table = Ctl({"interfaces", "--all"});
  ASSERT_TRUE(table.exited && table.status == 0) << Describe(table);
  // Columns as wide as their longest text (with --all the capture
  // library's pseudo-adapters, "bluetooth-monitor" and the like, too).
  std::vector<std::string> lines = Lines(table.out);
  ASSERT_GE(lines.size(), 5u) << table.out;
  const size_t mac_column = lines[0].find("MAC ");
  ASSERT_NE(std::string::npos, mac_column) << table.out;
  EXPECT_EQ(0u, lines[0].find("Interface ")) << table.out;
  EXPECT_EQ(mac_column + 19, lines[0].find("IPv4 ")) << table.out;
  EXPECT_EQ(std::string::npos, table.out.find(" \n")) << "trailing blanks\n" << table.out;
  for (const std::string& line : lines) {
    if (line.compare(0, 7, "zmeth1 ") != 0) continue;
    EXPECT_EQ(mac_column, line.find("02:00:00:00:01:01")) << line;
    EXPECT_EQ(line.size() - 30, line.find("up       No    no IPv4 address")) << line;
  }
}

// Without capture rights every Ethernet adapter says so; listing needs none.
TEST_F(ZmifctlTest, InterfacesWithoutCaptureRights) {
  const char* setpriv = "/usr/bin/setpriv";
  if (access(setpriv, X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) is not installed";
  ASSERT_EQ(1, seg_.AddAdapter(nullptr)) << seg_.error();
  PublicCopy program(CtlPath());
  ASSERT_FALSE(program.path().empty()) << "cannot copy " << CtlPath();
  std::vector<std::string> words = {IpTool(), "netns", "exec", seg_.WsNetns(), setpriv,
                                    "--reuid=65534", "--regid=65534", "--clear-groups",
                                    "--inh-caps=-all", program.path(), "interfaces", "--csv"};
  CtlRun r = RunProgram(words, 20000);
  ASSERT_TRUE(r.exited && r.status == 0) << Describe(r);
  auto rows = CsvByName(r.out);
  using Row = std::vector<std::string>;
  EXPECT_EQ((Row{"zmeth0", "02:00:00:00:01:00", "198.18.0.1/24", "up", "no",
                 "no capture permission"}),
            rows["zmeth0"]);
  EXPECT_EQ((Row{"zmeth1", "02:00:00:00:01:01", "", "up", "no", "no IPv4 address"}),
            rows["zmeth1"]);
  EXPECT_EQ("", r.err);
}

// ---- Progress on a terminal -----------------------------------------------------------

// Runs zmifctl with standard error on a pseudo-terminal (standard output
// stays a pipe) and returns what the terminal received.
struct TerminalRun {
  int status = -1;
  std::string out;
  std::string terminal;
};

TerminalRun RunOnTerminal(const std::vector<std::string>& words, int timeout_ms) {
  TerminalRun run;
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
  const char* slave_name = ptsname(master);
  int slave = slave_name != nullptr ? open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  int out_pipe[2];
  if (slave < 0 || pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(master);
    if (slave >= 0) close(slave);
    return run;
  }
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) dup2(null_fd, 0);
    dup2(out_pipe[1], 1);
    dup2(slave, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(slave);
  close(out_pipe[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {master, POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.terminal};
  while (pid > 0 && (fds[0].fd >= 0 || fds[1].fd >= 0)) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, 100) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; i++) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {  // EIO: the terminal's last user is gone
        fds[i].fd = -1;
      }
    }
  }
  close(out_pipe[0]);
  close(master);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.status = WEXITSTATUS(status);
  return run;
}

// On a terminal a scan shows the devices so far and the time left on one
// line it rewrites, then a summary line; the listing on standard output
// is untouched.  (Not on a pipe: the other tests see an empty stderr.)
TEST_F(ZmifctlTest, ScanShowsProgressOnATerminal) {
  Sim(0, {"--device", kDeviceA, "--device", std::string(kDeviceB) + ",late=400"});
  std::vector<std::string> words = {IpTool(), "netns", "exec", seg_.WsNetns(), CtlPath(),
                                    "scan", "--csv", "--quiet-time", "2"};
  TerminalRun r = RunOnTerminal(words, 20000);
  ASSERT_EQ(0, r.status) << r.terminal;
  EXPECT_EQ(3u, Lines(r.out).size()) << r.out;
  EXPECT_NE(std::string::npos, r.terminal.find("\rScanning: 2 devices so far, 2 s left"))
      << r.terminal;
  // The last line: "2 devices on 1 adapter in S.CC s", after the progress was wiped.
  std::string terminal = r.terminal;
  while (!terminal.empty() && (terminal.back() == '\n' || terminal.back() == '\r'))
    terminal.pop_back();
  std::string last = terminal.substr(terminal.find_last_of("\r\n") + 1);
  ASSERT_EQ(0u, last.find("2 devices on 1 adapter in ")) << r.terminal;
  double seconds = std::atof(last.substr(std::strlen("2 devices on 1 adapter in ")).c_str());
  EXPECT_GE(seconds, 2.3) << last;  // the quiet period after the second device
  EXPECT_LT(seconds, 10.0) << last;
  EXPECT_EQ(" s", last.substr(last.size() - 2)) << last;
  EXPECT_EQ(std::string::npos, r.terminal.find("zmifctl:")) << r.terminal;
}

}  // namespace
