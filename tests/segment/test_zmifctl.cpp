// zmifctl, the command-line companion, run as a user runs it, inside the
// workstation namespace of a private segment against the simulator: its
// output formats, filters, adapter choice, set with its exit statuses, and
// the --watch listing of late answers.
#include <fcntl.h>
#include <poll.h>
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
  int CountSimLines(int sim, const std::string& prefix) {
    int n = 0;
    for (const std::string& line : seg_.SimLines(sim))
      if (line.rfind(prefix, 0) == 0) n++;
    return n;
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
      "Broadcast\n"
      "FAR CHANT4        0012ABCE  02:00:5e:10:00:0b  Yes   198.18.0.11      255.255.0.0      "
      "198.18.255.255\n"
      "ONSET             0012ABCD  02:00:5e:10:00:0a  No    198.18.0.10      255.255.255.0    "
      "198.18.0.255\n",
      table.out);
  EXPECT_EQ("", table.err) << "nothing but errors reaches stderr without -v";

  CtlRun json = Ctl({"scan", "--json", "--quiet-time", "1"});
  ASSERT_TRUE(json.exited && json.status == 0) << Describe(json);
  std::vector<JsonObject> devices;
  JsonReader reader(json.out);
  ASSERT_TRUE(reader.Array(&devices) && reader.AtEnd()) << json.out;
  ASSERT_EQ(2u, devices.size());
  const char* const kFields[] = {"product", "serial", "mac", "dhcp", "ip", "netmask", "broadcast"};
  const char* const kExpected[2][7] = {
      {"FAR CHANT4", "0012ABCE", "02:00:5e:10:00:0b", "true", "198.18.0.11", "255.255.0.0",
       "198.18.255.255"},
      {"ONSET", "0012ABCD", "02:00:5e:10:00:0a", "false", "198.18.0.10", "255.255.255.0",
       "198.18.0.255"}};
  for (size_t d = 0; d < 2; d++) {
    EXPECT_EQ(7u, devices[d].size()) << "device " << d;
    for (size_t f = 0; f < 7; f++) {
      ASSERT_EQ(1u, devices[d].count(kFields[f])) << kFields[f];
      const JsonValue& v = devices[d].at(kFields[f]);
      EXPECT_EQ(kExpected[d][f], v.text) << "device " << d << " " << kFields[f];
      EXPECT_EQ(f != 3, v.is_string) << kFields[f] << " has the wrong JSON type";
    }
  }

  CtlRun csv = Ctl({"scan", "--csv", "--quiet-time", "1"});
  ASSERT_TRUE(csv.exited && csv.status == 0) << Describe(csv);
  EXPECT_EQ(
      "product,serial,mac,dhcp,ip,netmask,broadcast\n"
      "FAR CHANT4,0012ABCE,02:00:5e:10:00:0b,yes,198.18.0.11,255.255.0.0,198.18.255.255\n"
      "ONSET,0012ABCD,02:00:5e:10:00:0a,no,198.18.0.10,255.255.255.0,198.18.0.255\n",
      csv.out);
}

TEST_F(ZmifctlTest, EachFilterMatchesWholeFieldsWithoutCase) {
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
      {{"--serial", "0012abce"}, {"0012ABCE"}},
      {{"--serial", "0012"}, {}},
      {{"--mac", "02:00:5E:10:00:01"}, {"00000001"}},
      {{"--mac", "02-00-5e-10-00-01"}, {}},
      {{"--product", "ONSET", "--serial", "0012ABCE"}, {}},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> args = {"scan", "--csv", "--quiet-time", "1"};
    args.insert(args.end(), c.filter.begin(), c.filter.end());
    CtlRun r = Ctl(args);
    std::string label = c.filter.empty() ? "no filter" : c.filter[0] + " " + c.filter[1];
    ASSERT_TRUE(r.exited && r.status == 0) << label << "\n" << Describe(r);
    EXPECT_EQ(c.serials, CsvSerials(r.out)) << label;
  }
}

TEST_F(ZmifctlTest, TableSaysWhyItIsEmpty) {
  CtlRun none = Ctl({"scan", "--quiet-time", "1"});
  ASSERT_TRUE(none.exited && none.status == 0) << Describe(none);
  EXPECT_EQ(1u, Lines(none.out).size()) << none.out;  // the header alone
  EXPECT_EQ("No products found on network!\n", none.err);

  Sim(0, {"--device", kDeviceA});
  CtlRun filtered = Ctl({"scan", "--quiet-time", "1", "--product", "KX2"});
  ASSERT_TRUE(filtered.exited && filtered.status == 0) << Describe(filtered);
  EXPECT_EQ("No products found on network with this filter!\n", filtered.err);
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
  EXPECT_EQ("0012ABCD (02:00:5e:10:00:0a): static, address 198.18.0.77, mask 255.255.255.128, "
            "broadcast 198.18.0.127: confirmed\n",
            r.out);
  EXPECT_EQ(1, CountSimLines(sim, "RX STUP"));
  EXPECT_EQ(2, CountSimLines(sim, "RX DISC")) << "one scan before, one after the request";

  // What the device answers now, seen by a scan of its own.
  CtlRun scan = Ctl({"scan", "--csv", "--quiet-time", "1"});
  EXPECT_EQ("product,serial,mac,dhcp,ip,netmask,broadcast\n"
            "ONSET,0012ABCD,02:00:5e:10:00:0a,no,198.18.0.77,255.255.255.128,198.18.0.127\n",
            scan.out);
}

TEST_F(ZmifctlTest, SetDhcpIsConfirmedByTheRescan) {
  int sim = Sim(0, {"--device", kDeviceA});
  CtlRun r = Ctl({"set", "--serial", "0012ABCD", "--mac", "02:00:5E:10:00:0A", "--dhcp",
               "--quiet-time", "1", "--settle", "0.2"});
  ASSERT_TRUE(r.exited && r.status == 0) << Describe(r);
  EXPECT_NE(std::string::npos, r.out.find(": DHCP, address 198.18.0.10")) << r.out;
  EXPECT_EQ(1, CountSimLines(sim, "RX STUP"));
  CtlRun scan = Ctl({"scan", "--csv", "--quiet-time", "1"});
  EXPECT_NE(std::string::npos, scan.out.find("\nONSET,0012ABCD,02:00:5e:10:00:0a,yes,")) << scan.out;
}

TEST_F(ZmifctlTest, SetForAnUnknownSerialSendsNothingAndExits2) {
  int sim = Sim(0, {"--device", kDeviceA});
  CtlRun r = Ctl({"set", "--serial", "0012ABCF", "--dhcp", "--quiet-time", "1", "--settle", "0"});
  EXPECT_TRUE(r.exited && r.status == 2) << Describe(r);
  EXPECT_NE(std::string::npos, r.err.find("no device 0012ABCF answered")) << r.err;
  EXPECT_EQ("", r.out);
  EXPECT_EQ(0, CountSimLines(sim, "RX STUP"));

  // A known serial with a MAC that is not its own is no such device either.
  r = Ctl({"set", "--serial", "0012ABCD", "--mac", "02:00:5e:10:00:0b", "--dhcp", "--quiet-time",
           "1", "--settle", "0"});
  EXPECT_TRUE(r.exited && r.status == 2) << Describe(r);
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
  EXPECT_EQ("", r.out);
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
  for (const std::string& line : seg_.SimLines(sim)) {
    if (line.rfind("RX STUP", 0) == 0) {
      EXPECT_NE(std::string::npos, line.find(" dst=02:00:5e:10:00:0a ")) << line;
    }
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
            "      198.18.255.255",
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
class PublicCopy {
 public:
  explicit PublicCopy(const std::string& source) {
    char folder[] = "/tmp/zmifctl-test-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    folder_ = folder;
    path_ = folder_ + "/zmifctl";
    CtlRun copy = RunProgram({"/bin/cp", source, path_}, 10000);
    if (!copy.exited || copy.status != 0 || chmod(folder, 0755) != 0 || chmod(path_.c_str(), 0755) != 0)
      path_.clear();
  }
  ~PublicCopy() {
    if (!path_.empty()) unlink(path_.c_str());
    if (!folder_.empty()) rmdir(folder_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
};

// A scan that cannot use any adapter says why in exactly one line, with
// what to do about it; the library's own lines about it are not repeated.
TEST_F(ZmifctlTest, AdapterWithoutIpv4IsNamedInOneLine) {
  ASSERT_EQ(1, seg_.AddAdapter(nullptr)) << seg_.error();
  CtlRun r = Ctl({"scan", "--quiet-time", "1", "--interface", seg_.WsIfName(1)});
  EXPECT_TRUE(r.exited && r.status == 1) << Describe(r);
  EXPECT_EQ("", r.out);
  EXPECT_EQ("zmifctl: no Ethernet adapter has an IPv4 address (zmeth1): the devices need none, "
            "but the adapter does; give it one, for example a link-local one: "
            "sudo ip address add 169.254.10.1/16 broadcast + dev zmeth1\n",
            r.err);

  // With -v every library line shows, the reason among them.
  r = Ctl({"scan", "-v", "--quiet-time", "1", "--interface", seg_.WsIfName(1)});
  EXPECT_TRUE(r.exited && r.status == 1) << Describe(r);
  EXPECT_NE(std::string::npos, r.err.find("[2] Device: zmeth1 has no IPV4 address\n")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("[-1] No usable Ethernet found\n")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("zmifctl: no Ethernet adapter has an IPv4 address")) << r.err;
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

}  // namespace
