// zmifsetup-agent on a private segment, driven through its client as the
// window will drive it: the table of requests it refuses (nothing sent,
// and it keeps serving), scans with their devices, progress and end,
// requests out of order during a scan, late answers, set-ups whose checks
// the agent runs itself, the adapter list, the rate limits, capture rights
// (none; the file capability for an unprivileged user; only CAP_NET_RAW
// kept when run by root), and its end: input closed, quit, and a caller
// that stops reading.  The simulator's "RX" lines count the frames sent.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agent_flood.h"
#include "agentclient.h"
#include "run_process.h"
#include "segment.h"
#include "watchdog.h"

namespace {

using zmagent::AgentClient;
using zmagent::Event;
using zmagent::EventKind;
using Clock = std::chrono::steady_clock;

const char kDeviceA[] = "ONSET,0012ABCD,02:00:5e:10:00:0a,no,198.18.0.10,255.255.255.0,";
const char kDeviceB[] = "TEMPO,0012ABCE,02:00:5e:10:00:0b,yes,198.18.0.11,255.255.255.0,";
const char kSetpriv[] = "/usr/bin/setpriv";

// Requests of any kind may come 20 a second: tables go slower.
const int kPaceMs = 60;
// Scans, set-ups and adapter lists: five at once, then one a second.
const int kNetworkPaceMs = 1100;

std::string AgentPath() {
#ifdef ZMIFSETUP_AGENT_PATH
  return ZMIFSETUP_AGENT_PATH;
#else
  return "zmifsetup-agent";
#endif
}

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string Describe(const Event& e) {
  std::string text = std::string(zmagent::EventName(e.kind)) + " id " + std::to_string(e.id);
  if (e.kind == EventKind::kError) text += " " + e.request + " " + e.reason + ": " + e.message;
  if (e.kind == EventKind::kInvalid || e.kind == EventKind::kGone) text += ": " + e.message;
  if (e.kind == EventKind::kLog) text += ": " + e.text;
  if (e.kind == EventKind::kScanEnd)
    text += std::string(" ") + zmagent::ScanStateName(e.status.state) + " found " +
            std::to_string(e.status.found) + " " + e.failure_text;
  return text;
}

device_info Record(const char* serial, const char* mac, const char* ip, const char* netmask) {
  device_info device = {};
  std::snprintf(device.serial, sizeof device.serial, "%s", serial);
  std::snprintf(device.mac, sizeof device.mac, "%s", mac);
  std::snprintf(device.ip, sizeof device.ip, "%s", ip);
  std::snprintf(device.netmask, sizeof device.netmask, "%s", netmask);
  return device;
}

// The line of /proc/PID/status that begins with name ("CapEff:"), its value.
std::string StatusField(pid_t pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(name, 0) == 0) return line.substr(line.find_first_not_of(" \t", name.size()));
  return "";
}

// A copy of the agent where an unprivileged user may run it, optionally
// with the file capability the capture-rights helper grants.
class AgentCopy {
 public:
  explicit AgentCopy(bool with_capability) {
    char folder[] = "/tmp/zmagent-test-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    folder_ = folder;
    path_ = folder_ + "/zmifsetup-agent";
    std::vector<std::vector<std::string>> steps = {{"/bin/cp", AgentPath(), path_},
                                                   {"/bin/chmod", "0755", folder_, path_}};
    if (with_capability) steps.push_back({"/usr/sbin/setcap", "cap_net_raw=ep", path_});
    for (const auto& step : steps) {
      testutil::ProcessResult r = testutil::RunProcess(step, {}, 10000);
      if (!r.exited || r.status != 0) {
        error_ = step[0] + ": " + r.err;
        return;
      }
    }
    ok_ = true;
  }
  ~AgentCopy() {
    if (!path_.empty()) unlink(path_.c_str());
    if (!folder_.empty()) rmdir(folder_.c_str());
  }
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  bool ok_ = false;
  std::string folder_;
  std::string path_;
  std::string error_;
};

// Another agent, started in the segment's workstation namespace, and the
// first event of kind (or an error) for id on it (id -1: any).
bool StartAnother(segment::Segment* seg, AgentClient* agent,
                  const std::vector<std::string>& argv = {AgentPath()}) {
  if (!seg->Enter()) return false;
  const bool started = agent->Start(argv);
  seg->Leave();
  return started;
}

Event AwaitOn(AgentClient* agent, EventKind kind, int64_t id, int timeout_ms) {
  const auto start = Clock::now();
  Event event;
  while (MsSince(start) < timeout_ms) {
    agent->Pump();
    while (agent->NextEvent(&event)) {
      if (event.kind == EventKind::kGone) return event;
      const bool ours = id < 0 || (event.has_id && event.id == id);
      if (ours && (event.kind == kind || (event.kind == EventKind::kError && id >= 0)))
        return event;
    }
    SleepMs(2);
  }
  event = Event();
  event.kind = EventKind::kInvalid;
  event.message = "nothing within " + std::to_string(timeout_ms) + " ms";
  return event;
}

class AgentOnSegment : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(seg_.ok()) << seg_.error();
    ASSERT_EQ(0, seg_.AddAdapter("198.18.0.1/24")) << seg_.error();
  }
  void TearDown() override { agent_.Stop(); }

  int Sim(const std::vector<std::string>& args) {
    int sim = seg_.StartSim(0, args);
    EXPECT_GE(sim, 0) << seg_.error();
    return sim;
  }
  int Count(int sim, const std::string& prefix) {
    int n = 0;
    for (const std::string& line : seg_.SimLines(sim)) n += line.rfind(prefix, 0) == 0;
    return n;
  }

  // Starts the agent (behind a wrapper such as setpriv, if given) inside
  // the workstation namespace and waits for its ready event.
  ::testing::AssertionResult Start(const std::vector<std::string>& wrapper = {},
                                   const std::string& program = AgentPath()) {
    std::vector<std::string> argv = wrapper;
    argv.push_back(program);
    // The agent is started from this thread, which is in the namespace
    // meanwhile; it keeps the namespace it started in.
    if (!seg_.Enter()) return ::testing::AssertionFailure() << seg_.error();
    const bool started = agent_.Start(argv);
    seg_.Leave();
    if (!started) return ::testing::AssertionFailure() << agent_.Error();
    Event ready = Await(EventKind::kReady, -1, 5000);
    if (ready.kind != EventKind::kReady)
      return ::testing::AssertionFailure() << "no ready event: " << Describe(ready);
    return ::testing::AssertionSuccess();
  }

  // The next event, or kInvalid "nothing" after timeout_ms.
  Event Next(int timeout_ms) {
    const auto start = Clock::now();
    Event event;
    for (;;) {
      agent_.Pump();
      if (agent_.NextEvent(&event)) {
        seen_.push_back(event);
        return event;
      }
      if (MsSince(start) > timeout_ms) break;
      SleepMs(2);
    }
    event = Event();
    event.kind = EventKind::kInvalid;
    event.message = "nothing within " + std::to_string(timeout_ms) + " ms";
    return event;
  }

  // Events until one of kind (and id, unless -1) arrives; the ones before
  // it go to *before.  An error event of the same id ends the wait too.
  Event Await(EventKind kind, int64_t id, int timeout_ms, std::vector<Event>* before = nullptr) {
    const auto start = Clock::now();
    for (;;) {
      const int left = timeout_ms - static_cast<int>(MsSince(start));
      Event event = Next(left > 0 ? left : 0);
      const bool ours = id < 0 || (event.has_id && event.id == id);
      if ((event.kind == kind && ours) || (event.kind == EventKind::kError && ours && id >= 0) ||
          event.kind == EventKind::kGone || event.message.rfind("nothing within", 0) == 0)
        return event;
      if (before != nullptr) before->push_back(event);
    }
  }

  // Sends a raw line and returns the first answer naming no other request:
  // an error, or an event of the request it was.
  Event Answer(const std::string& line, int timeout_ms = 5000) {
    EXPECT_TRUE(SendInPieces(line + "\n"));
    for (;;) {
      Event event = Next(timeout_ms);
      if (event.kind != EventKind::kLog && event.kind != EventKind::kProgress) return event;
    }
  }

  // Bytes more than the client queues at once, handed over as the agent
  // takes them.
  bool SendInPieces(const std::string& bytes) {
    const size_t piece = zmagent::kMaxQueuedRequestBytes / 2;
    const auto start = Clock::now();
    for (size_t at = 0; at < bytes.size();) {
      const std::string part = bytes.substr(at, piece);
      if (agent_.SendRaw(part)) {
        at += part.size();
      } else if (MsSince(start) > 10000) {
        return false;
      } else {
        SleepMs(2);
      }
      agent_.Pump();
    }
    return true;
  }

  Event Scan(int quiet_ms, std::vector<Event>* before, const std::vector<std::string>& names = {}) {
    const int64_t id = agent_.Scan(names, quiet_ms);
    EXPECT_NE(0, id);
    return Await(EventKind::kScanEnd, id, quiet_ms + 40000, before);
  }

  segment::Segment seg_;
  AgentClient agent_;
  std::vector<Event> seen_;
};

// ---- Requests refused --------------------------------------------------------------------

// Every malformed, oversized or untimely request gets one error event with
// its reason, sends nothing and leaves the agent serving.
TEST_F(AgentOnSegment, RefusesWhatItCannotTakeAndKeepsServing) {
  testutil::Watchdog dog(60, "the agent's table of refusals");
  const int sim = Sim({"--device", kDeviceA});
  ASSERT_TRUE(Start());

  const std::string device_a =
      R"({"serial":"0012ABCD","mac":"02:00:5e:10:00:0a","dhcp":false,"ip":"198.18.0.20",)"
      R"("netmask":"255.255.255.0"})";
  // A scan hidden in a line longer than the limit.
  const std::string oversized =
      R"({"request":"scan","id":5,"quiet_ms":1000)" +
      std::string(zmagent::kMaxRequestLine, ' ') + "}";
  struct Case {
    std::string line;
    const char* reason;
    const char* request;
  };
  const Case kCases[] = {
      {"scan please", "bad_json", ""},
      {std::string("\x00\x01\xff{", 4), "bad_json", ""},
      {R"([{"request":"scan"}])", "bad_json", ""},
      {R"({"request":"scan","request":"scan"})", "bad_json", ""},
      {R"({"request":"frames","id":1})", "bad_request", ""},
      {R"({"request":"scan","quiet_ms":0})", "bad_field", "scan"},
      {R"({"request":"scan","interfaces":["../zmeth0"]})", "bad_field", "scan"},
      {R"({"request":"scan","interfaces":["zmnone9"]})", "no_such_adapter", "scan"},
      {R"({"request":"scan","filter":"ether proto 0x0800"})", "bad_field", "scan"},
      {R"({"request":"adapters","interfaces":["zmnone9"]})", "no_such_adapter", "adapters"},
      {R"({"request":"configure","device":{"serial":"0012ABCD","mac":"02:00:5e:10:00:0a",)"
       R"("dhcp":false,"ip":"198.18.0.020","netmask":"255.255.255.0"}})",
       "bad_field", "configure"},
      {R"({"request":"configure","force":1,"device":)" + device_a + "}", "bad_field", "configure"},
      // In the wrong order: set-up before any scan, cancel without one.
      {R"({"request":"configure","force":true,"device":)" + device_a + "}", "setup_refused",
       "configure"},
      {R"({"request":"cancel","id":3})", "no_scan", "cancel"},
      {oversized, "line_too_long", ""},
      {std::string(1 << 20, 'x'), "line_too_long", ""},
  };
  for (const Case& c : kCases) {
    SleepMs(kPaceMs);
    Event answer = Answer(c.line);
    const std::string shown = c.line.substr(0, 80);
    EXPECT_EQ(EventKind::kError, answer.kind) << shown << "\n" << Describe(answer);
    EXPECT_EQ(c.reason, answer.reason) << shown;
    EXPECT_EQ(c.request, answer.request) << shown;
    EXPECT_FALSE(answer.message.empty()) << shown;
  }
  // The setup was refused because the device is unknown: nothing answered.
  EXPECT_EQ(0, Count(sim, "RX ")) << "a refused request sent a frame";

  // Still serving, and a scan after all that works.
  SleepMs(kPaceMs);
  EXPECT_EQ(EventKind::kPolled, Answer(R"({"request":"poll","id":77})").kind);
  std::vector<Event> before;
  Event end = Scan(1000, &before);
  ASSERT_EQ(EventKind::kScanEnd, end.kind) << Describe(end);
  EXPECT_EQ(1, end.status.found);
  EXPECT_EQ(1, Count(sim, "RX DISC"));
  EXPECT_EQ(0, Count(sim, "RX STUP"));
}

// ---- Scans --------------------------------------------------------------------------------

// Each device as it arrives, with its adapter; progress while the scan
// runs; its end with the reason.  One discovery frame.
TEST_F(AgentOnSegment, ScanReportsDevicesProgressAndItsEnd) {
  testutil::Watchdog dog(40, "a scan through the agent");
  const int sim = Sim({"--device", kDeviceA, "--device", std::string(kDeviceB) + ",late=600"});
  ASSERT_TRUE(Start());
  std::vector<Event> before;
  const auto start = Clock::now();
  const int64_t id = agent_.Scan({}, 1000);
  Event end = Await(EventKind::kScanEnd, id, 30000, &before);
  const double seconds = MsSince(start) / 1000;
  ASSERT_EQ(EventKind::kScanEnd, end.kind) << Describe(end);

  std::vector<Event> devices;
  int progress = 0;
  int last_found = 0;
  for (size_t i = 0; i < before.size(); i++) {
    const Event& e = before[i];
    ASSERT_EQ(id, e.id) << Describe(e);
    if (e.kind == EventKind::kDevice) {
      devices.push_back(e);
      // A progress counts it once its burst is over (each device is a
      // burst of its own here), its quiet period anew.
      size_t next = i + 1;
      while (next < before.size() && before[next].kind != EventKind::kProgress) {
        EXPECT_EQ(EventKind::kLog, before[next].kind) << Describe(before[next]);
        next++;
      }
      ASSERT_LT(next, before.size()) << "no progress after device " << devices.size();
      EXPECT_EQ(static_cast<int>(devices.size()), before[next].status.found);
      EXPECT_GT(before[next].status.ms_left, 1000 - 100);
    }
    if (e.kind == EventKind::kProgress) {
      progress++;
      EXPECT_GE(e.status.found, last_found) << "found only grows";
      EXPECT_LE(e.status.ms_left, 1000 + 50);
      last_found = e.status.found;
    }
  }
  EXPECT_EQ(EventKind::kProgress, before.at(0).kind) << "the first event tells that the scan runs";
  EXPECT_GE(progress, 4) << "about four a second during a scan of " << seconds << " s";
  EXPECT_EQ(2, last_found);
  ASSERT_EQ(2u, devices.size());
  EXPECT_STREQ("0012ABCD", devices[0].device.serial) << "in the order they answered";
  EXPECT_STREQ("ONSET", devices[0].device.product);
  EXPECT_STREQ("02:00:5e:10:00:0a", devices[0].device.mac);
  EXPECT_EQ(0, devices[0].device.dhcp);
  EXPECT_STREQ("198.18.0.10", devices[0].device.ip);
  EXPECT_STREQ("198.18.0.255", devices[0].device.broadcast);
  EXPECT_STREQ("0012ABCE", devices[1].device.serial);
  EXPECT_EQ(1, devices[1].device.dhcp);
  for (const Event& d : devices) {
    EXPECT_STREQ("zmeth0", d.adapter.name);
    EXPECT_STREQ("198.18.0.1", d.adapter.ip);
    EXPECT_EQ(24, d.adapter.prefix_len);
    EXPECT_EQ(ADAPTER_USED, d.adapter.use);
  }
  EXPECT_EQ(SCAN_ENDED_QUIET, end.status.state);
  EXPECT_EQ(SCAN_FAILURE_NONE, end.status.failure);
  EXPECT_EQ(2, end.status.found);
  EXPECT_EQ(0u, end.status.dropped);
  EXPECT_EQ(1, end.status.adapters);
  EXPECT_EQ("", end.failure_text);
  EXPECT_EQ("", end.warning_text);
  EXPECT_GT(seconds, 1.5) << "B answered after 0.6 s, then one quiet second";
  EXPECT_LT(seconds, 5.0);
  EXPECT_EQ(1, Count(sim, "RX DISC"));
}

// Devices that answer at once are told one after another, with a progress
// after the burst rather than after each of them, and one before the end
// that counts them all.
TEST_F(AgentOnSegment, ProgressComesAfterABurstOfDevicesNotAfterEach) {
  testutil::Watchdog dog(40, "a scan of a burst of devices through the agent");
  const int kDevices = 60;
  Sim({"--device", std::string(kDeviceA) + ",count=" + std::to_string(kDevices)});
  ASSERT_TRUE(Start());
  std::vector<Event> before;
  const int64_t id = agent_.Scan({}, 500);
  Event end = Await(EventKind::kScanEnd, id, 30000, &before);
  ASSERT_EQ(EventKind::kScanEnd, end.kind) << Describe(end);
  EXPECT_EQ(kDevices, end.status.found);

  int devices = 0;
  int progress_among_devices = 0;
  const Event* last_progress = nullptr;
  for (const Event& e : before) {
    if (e.kind == EventKind::kDevice) devices++;
    if (e.kind != EventKind::kProgress) continue;
    if (devices > 0 && devices < kDevices) progress_among_devices++;
    last_progress = &e;
  }
  EXPECT_EQ(kDevices, devices);
  // One after each device would be kDevices - 1 of them; a busy machine
  // may pause the burst a few times.
  EXPECT_LE(progress_among_devices, kDevices / 4);
  ASSERT_NE(nullptr, last_progress);
  EXPECT_EQ(kDevices, last_progress->status.found);
}

// While a scan runs, what needs its end is refused; cancel ends it at
// once, keeping what it found; a second cancel finds no scan.
TEST_F(AgentOnSegment, DuringAScanCancelIsHeardAndOtherWorkRefused) {
  testutil::Watchdog dog(40, "requests during a scan");
  const int sim = Sim({"--device", kDeviceA});
  ASSERT_TRUE(Start());
  const int64_t scan = agent_.Scan({}, 5000);
  Event device = Await(EventKind::kDevice, scan, 10000);
  ASSERT_EQ(EventKind::kDevice, device.kind) << Describe(device);

  const device_info a = Record("0012ABCD", "02:00:5e:10:00:0a", "198.18.0.20", "255.255.255.0");
  const int64_t refused[] = {agent_.Scan({}, 1000), agent_.Poll(), agent_.Check(a),
                             agent_.Configure(a, true)};
  for (int64_t id : refused) {
    Event answer = Await(EventKind::kError, id, 5000);
    EXPECT_EQ(EventKind::kError, answer.kind) << Describe(answer);
    EXPECT_EQ("scan_running", answer.reason) << Describe(answer);
  }
  const int64_t level = agent_.SetLogLevel(1);
  EXPECT_EQ(EventKind::kLogLevel, Await(EventKind::kLogLevel, level, 5000).kind);

  const auto cancelled_at = Clock::now();
  agent_.Cancel();
  Event end = Await(EventKind::kScanEnd, scan, 5000);
  ASSERT_EQ(EventKind::kScanEnd, end.kind) << Describe(end);
  EXPECT_LT(MsSince(cancelled_at), 500.0) << "a cancel waits at most one short step";
  EXPECT_EQ(SCAN_ENDED_CANCELLED, end.status.state);
  EXPECT_EQ(1, end.status.found);
  Event again = Await(EventKind::kError, agent_.Cancel(), 5000);
  EXPECT_EQ("no_scan", again.reason) << Describe(again);
  EXPECT_EQ(1, Count(sim, "RX DISC"));
  EXPECT_EQ(0, Count(sim, "RX STUP"));
}

TEST_F(AgentOnSegment, LateAnswersComeWithAPoll) {
  testutil::Watchdog dog(40, "a late answer through the agent");
  Sim({"--device", std::string(kDeviceA) + ",late=2500"});
  ASSERT_TRUE(Start());
  Event end = Scan(1000, nullptr);
  ASSERT_EQ(EventKind::kScanEnd, end.kind) << Describe(end);
  EXPECT_EQ(0, end.status.found);

  Event late;
  const auto start = Clock::now();
  while (late.kind != EventKind::kLate && MsSince(start) < 10000) {
    SleepMs(300);
    std::vector<Event> before;
    const int64_t poll = agent_.Poll();
    Event polled = Await(EventKind::kPolled, poll, 5000, &before);
    ASSERT_EQ(EventKind::kPolled, polled.kind) << Describe(polled);
    for (const Event& e : before)
      if (e.kind == EventKind::kLate) late = e;
    EXPECT_EQ(late.kind == EventKind::kLate ? 1 : 0, polled.count);
  }
  ASSERT_EQ(EventKind::kLate, late.kind);
  EXPECT_STREQ("0012ABCD", late.device.serial);
  EXPECT_STREQ("zmeth0", late.adapter.name);
  EXPECT_EQ(24, late.adapter.prefix_len);
}

// The agent tells the window which adapters have a link: each device's
// adapter carries it, and a scan's end names the adapters without one in
// the library's words, for a scan that found nothing to say why.
TEST_F(AgentOnSegment, TheLinkOfEachAdapterReachesTheWindow) {
  testutil::Watchdog dog(40, "the link state through the agent");
  ASSERT_EQ(1, seg_.AddAdapter("198.18.1.1/24")) << seg_.error();
  Sim({"--device", kDeviceA});
  ASSERT_TRUE(Start());
  std::vector<Event> before;
  Event end = Scan(500, &before);
  ASSERT_EQ(EventKind::kScanEnd, end.kind) << Describe(end);
  EXPECT_EQ(1, end.status.found);
  EXPECT_EQ("", end.link_text) << "both adapters have a link";
  bool seen = false;
  for (const Event& e : before) {
    if (e.kind != EventKind::kDevice) continue;
    seen = true;
    EXPECT_STREQ("zmeth0", e.adapter.name);
    EXPECT_EQ(ADAPTER_LINK_UP, e.adapter.link);
  }
  EXPECT_TRUE(seen);

  // The cable pulled on both: nothing found, and both named.
  ASSERT_TRUE(seg_.SetDevLinkDown(0)) << seg_.error();
  ASSERT_TRUE(seg_.SetDevLinkDown(1)) << seg_.error();
  SleepMs(kNetworkPaceMs);
  end = Scan(500, nullptr);
  ASSERT_EQ(EventKind::kScanEnd, end.kind) << Describe(end);
  EXPECT_EQ(SCAN_ENDED_QUIET, end.status.state);
  EXPECT_EQ(0, end.status.found);
  EXPECT_EQ(2, end.status.adapters);
  EXPECT_EQ("zmeth0: no link: is the cable plugged in?\n"
            "zmeth1: no link: is the cable plugged in?",
            end.link_text);

  // The adapter list says the same of each.
  SleepMs(kNetworkPaceMs);
  before.clear();
  const int64_t list = agent_.ListAdapters({});
  Event done = Await(EventKind::kAdaptersDone, list, 10000, &before);
  ASSERT_EQ(EventKind::kAdaptersDone, done.kind) << Describe(done);
  std::map<std::string, int> links;
  for (const Event& e : before)
    if (e.kind == EventKind::kAdapter) links[e.adapter.name] = e.adapter.link;
  EXPECT_EQ(ADAPTER_LINK_DOWN, links["zmeth0"]);
  EXPECT_EQ(ADAPTER_LINK_DOWN, links["zmeth1"]);
  EXPECT_EQ(ADAPTER_LINK_NONE, links["any"]);
}

// A failed scan ends with its reason in the library's words.
TEST_F(AgentOnSegment, AScanThatCannotBeginSaysWhy) {
  testutil::Watchdog dog(30, "a failed scan through the agent");
  ASSERT_TRUE(seg_.Ip("address flush dev " + seg_.WsIfName(0))) << seg_.error();
  ASSERT_TRUE(Start());
  Event end = Scan(1000, nullptr);
  ASSERT_EQ(EventKind::kScanEnd, end.kind) << Describe(end);
  EXPECT_EQ(SCAN_ENDED_FAILED, end.status.state);
  EXPECT_EQ(SCAN_FAILURE_NO_IPV4, end.status.failure);
  EXPECT_STREQ("zmeth0", end.status.detail);
  EXPECT_EQ(0, end.failure_text.find("no Ethernet adapter has an IPv4 address (zmeth0)"))
      << end.failure_text;
}

// The agents of one user scan one at a time in a network namespace: a
// second agent's scan is refused, naming the first one's process, and
// sends nothing, until the first has ended.  An agent in another
// namespace (another segment) has a lock of its own.  (The second a scan
// holds the lock after it began: the next test.)
TEST_F(AgentOnSegment, AUsersAgentsScanOneAtATime) {
  testutil::Watchdog dog(60, "the scan lock of a user's agents");
  const int sim = Sim({"--device", kDeviceA});
  ASSERT_TRUE(Start());
  AgentClient second;
  ASSERT_TRUE(StartAnother(&seg_, &second)) << second.Error();
  ASSERT_EQ(EventKind::kReady, AwaitOn(&second, EventKind::kReady, -1, 5000).kind);

  const int64_t first = agent_.Scan({}, 1500);
  ASSERT_EQ(EventKind::kDevice, Await(EventKind::kDevice, first, 10000).kind);
  Event refused = AwaitOn(&second, EventKind::kScanEnd, second.Scan({}, 300), 5000);
  EXPECT_EQ(EventKind::kError, refused.kind) << Describe(refused);
  EXPECT_EQ("scan_busy", refused.reason);
  EXPECT_NE(std::string::npos,
            refused.message.find("process " + std::to_string(agent_.Pid()) + ")"))
      << refused.message;

  segment::Segment other;
  ASSERT_TRUE(other.ok()) << other.error();
  ASSERT_EQ(0, other.AddAdapter("198.18.0.1/24")) << other.error();
  ASSERT_GE(other.StartSim(0, {"--device", kDeviceB}), 0) << other.error();
  AgentClient elsewhere;
  ASSERT_TRUE(StartAnother(&other, &elsewhere)) << elsewhere.Error();
  Event there = AwaitOn(&elsewhere, EventKind::kScanEnd, elsewhere.Scan({}, 300), 10000);
  EXPECT_EQ(EventKind::kScanEnd, there.kind) << Describe(there);
  EXPECT_EQ(1, there.status.found) << "another namespace, another lock";

  ASSERT_EQ(EventKind::kScanEnd, Await(EventKind::kScanEnd, first, 10000).kind);
  EXPECT_EQ(1, Count(sim, "RX DISC")) << "the refused scan sent nothing";
  Event after = AwaitOn(&second, EventKind::kScanEnd, second.Scan({}, 300), 10000);
  EXPECT_EQ(EventKind::kScanEnd, after.kind) << Describe(after);
  EXPECT_EQ(1, after.status.found);
  seg_.WaitForSimLines(sim, "RX DISC", 2, 3000);
  EXPECT_EQ(2, Count(sim, "RX DISC"));

  second.Stop();
  elsewhere.Stop();
}

// A scan holds the lock for a second after it began, also when it ended at
// once, and whatever the user left where a lock in a folder would go:
// three agents of one user (with an open /tmp/zmifsetup-UID, as the user
// may make it), each asking for a scan every 50 ms for four seconds,
// broadcast no more than one agent may.  Counted on the wire, so that
// a slow machine makes fewer broadcasts, never an assertion that does not
// hold.
TEST_F(AgentOnSegment, AUsersAgentsTogetherBroadcastNoMoreThanOneMay) {
  testutil::Watchdog dog(60, "the broadcasts of a user's agents");
  if (access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) is not installed";
  const uid_t kUser = 54323;
  AgentCopy copy(true);
  ASSERT_TRUE(copy.ok()) << copy.error();
  const std::string folder = "/tmp/zmifsetup-" + std::to_string(kUser);
  rmdir(folder.c_str());
  ASSERT_EQ(0, mkdir(folder.c_str(), 0777)) << std::strerror(errno);
  ASSERT_EQ(0, chmod(folder.c_str(), 0777));
  ASSERT_EQ(0, chown(folder.c_str(), kUser, kUser));
  const int sim = Sim({"--device", kDeviceA});
  const std::string id = std::to_string(kUser);
  const std::vector<std::string> argv = {kSetpriv, "--reuid=" + id, "--regid=" + id,
                                         "--clear-groups", "--inh-caps=-all", copy.path()};
  AgentClient agents[3];
  for (AgentClient& agent : agents) {
    ASSERT_TRUE(StartAnother(&seg_, &agent, argv)) << agent.Error();
    ASSERT_EQ(EventKind::kReady, AwaitOn(&agent, EventKind::kReady, -1, 5000).kind);
  }
  int busy = 0;
  int ended = 0;
  auto take_events = [&] {
    for (AgentClient& agent : agents) {
      agent.Pump();
      Event e;
      while (agent.NextEvent(&e)) {
        busy += e.kind == EventKind::kError && e.reason == "scan_busy";
        ended += e.kind == EventKind::kScanEnd;
        EXPECT_NE(EventKind::kGone, e.kind) << Describe(e);
        if (e.kind == EventKind::kError) {
          EXPECT_TRUE(e.reason == "scan_busy" || e.reason == "rate_limited") << Describe(e);
        }
      }
    }
  };
  const Clock::time_point began = Clock::now();
  while (MsSince(began) < 4000) {
    for (AgentClient& agent : agents) agent.Scan({}, 1);
    SleepMs(50);
    take_events();
  }
  SleepMs(500);  // the last scans end, their broadcasts arrive
  take_events();
  const double seconds = MsSince(began) / 1000;
  const int broadcasts = Count(sim, "RX DISC");
  // No more than one agent may begin: a burst of five, then one a second
  // (three agents without the lock would begin three times as many).
  EXPECT_LE(broadcasts, 5 + static_cast<int>(seconds))
      << "in " << seconds << " s (" << busy << " scans refused as busy)";
  EXPECT_EQ(ended, broadcasts) << "each scan broadcast once";
  EXPECT_GT(busy, 0);
  EXPECT_GE(broadcasts, 1);
  for (AgentClient& agent : agents) agent.Stop();
  rmdir(folder.c_str());
}

// ---- Set-ups --------------------------------------------------------------------------------

// The agent checks every set-up itself: a caller that skips check gets
// the same refusals, and force overrides a conflict or a warning only.
TEST_F(AgentOnSegment, ConfigureRunsTheChecksItself) {
  testutil::Watchdog dog(90, "set-ups through the agent");
  const int sim = Sim({"--device", kDeviceA, "--device", kDeviceB});
  ASSERT_TRUE(Start());
  Event end = Scan(1000, nullptr);
  ASSERT_EQ(2, end.status.found) << Describe(end);

  const char kMac[] = "02:00:5e:10:00:0a";
  const device_info conflict = Record("0012ABCD", kMac, "198.18.0.11", "255.255.255.0");
  Event check = Await(EventKind::kCheck, agent_.Check(conflict), 5000);
  ASSERT_EQ(EventKind::kCheck, check.kind) << Describe(check);
  EXPECT_EQ(SETUP_CONFLICT, check.check.verdict);
  EXPECT_NE(std::string::npos, std::string(check.check.message).find("0012ABCE"))
      << check.check.message;
  EXPECT_STREQ("0012ABCE", check.check.other.serial);
  EXPECT_STREQ("zmeth0", check.check.adapter.name);

  struct Case {
    device_info request;
    bool force;
    const char* reason;  // "" for sent
    int stups;           // STUPs the simulator has seen afterwards
  };
  const Case kCases[] = {
      {conflict, false, "setup_conflict", 0},
      {Record("0012ABCD", kMac, "198.18.0.0", "255.255.255.0"), true, "setup_refused", 0},
      {Record("0012ABCD", kMac, "10.1.2.3", "255.0.0.0"), false, "setup_warning", 0},
      {Record("0012ABCE", "02:00:5e:10:00:0c", "198.18.0.30", "255.255.255.0"), true,
       "setup_refused", 0},
      {Record("0012ABCD", kMac, "198.18.0.20", "255.255.255.0"), false, "", 1},
      {Record("0012ABCD", kMac, "10.1.2.3", "255.0.0.0"), true, "", 2},
  };
  for (const Case& c : kCases) {
    SleepMs(kNetworkPaceMs);
    const int64_t id = agent_.Configure(c.request, c.force);
    Event answer = Await(EventKind::kConfigured, id, 5000);
    const std::string what = std::string(c.request.serial) + " " + c.request.ip +
                             (c.force ? " forced" : "");
    if (c.reason[0] != '\0') {
      EXPECT_EQ(EventKind::kError, answer.kind) << what << ": " << Describe(answer);
      EXPECT_EQ(c.reason, answer.reason) << what;
    } else {
      EXPECT_EQ(EventKind::kConfigured, answer.kind) << what << ": " << Describe(answer);
      EXPECT_STREQ(c.request.ip, answer.device.ip);
    }
    if (c.reason[0] != '\0')
      SleepMs(200);  // a frame that should not leave would have arrived by now
    else
      seg_.WaitForSimLines(sim, "RX STUP", static_cast<size_t>(c.stups), 3000);
    EXPECT_EQ(c.stups, Count(sim, "RX STUP")) << what;
  }
  int stup = 0;
  for (const std::string& line : seg_.SimLines(sim)) {
    if (line.rfind("RX STUP", 0) != 0) continue;
    EXPECT_NE(std::string::npos, line.find(" dst=02:00:5e:10:00:0a ")) << line;
    EXPECT_NE(std::string::npos,
              line.find(stup++ == 0 ? " ip=198.18.0.20 mask=255.255.255.0 bcast=198.18.0.255"
                                    : " ip=10.1.2.3 mask=255.0.0.0 bcast=10.255.255.255"))
        << line;
  }
}

// ---- Batches ---------------------------------------------------------------------------------

// The checks of a batch's records among the events before its answer, in
// order.
std::vector<setup_check> BatchChecks(const std::vector<Event>& before) {
  std::vector<setup_check> checks;
  for (const Event& e : before)
    if (e.kind == EventKind::kBatchCheck) {
      EXPECT_EQ(static_cast<int>(checks.size()), e.index) << "in order, each once";
      checks.push_back(e.check);
    }
  return checks;
}

// 250 devices, each moved one address up (each leaves the address the
// next one takes): one request, 250 set-ups, no rate refusal.  The agent's
// limit on set-ups then refuses a second batch at once, and takes it once
// the limit has refilled.
TEST_F(AgentOnSegment, ABatchOf250DevicesGoesThroughWithoutARateRefusal) {
  testutil::Watchdog dog(90, "a batch of 250 set-ups through the agent");
  const int sim = Sim({"--device", "KX2,10000000,02:00:5e:00:01:00,no,198.18.0.2,255.255.255.0,,"
                                   "count=250"});
  ASSERT_TRUE(Start());
  Event end = Scan(1000, nullptr);
  ASSERT_EQ(250, end.status.found) << Describe(end);

  std::vector<device_info> batch;
  for (int k = 0; k < 250; k++) {
    char serial[9];
    char mac[18];
    char ip[16];
    std::snprintf(serial, sizeof serial, "%08X", 0x10000000 + k);
    std::snprintf(mac, sizeof mac, "02:00:5e:00:01:%02x", k);
    std::snprintf(ip, sizeof ip, "198.18.0.%d", 3 + k);
    batch.push_back(Record(serial, mac, ip, "255.255.255.0"));
  }
  std::vector<Event> before;
  Event answer = Await(EventKind::kBatchEnd, agent_.CheckBatch(batch), 10000, &before);
  std::vector<setup_check> checks = BatchChecks(before);
  ASSERT_EQ(EventKind::kBatchEnd, answer.kind) << Describe(answer);
  EXPECT_EQ(SETUP_OK, answer.check.verdict);
  ASSERT_EQ(250u, checks.size());
  for (const setup_check& check : checks) EXPECT_EQ(SETUP_OK, check.verdict) << check.message;
  EXPECT_EQ(0, Count(sim, "RX STUP")) << "a check sent a frame";

  before.clear();
  answer = Await(EventKind::kBatchEnd, agent_.ConfigureBatch(batch, false), 10000, &before);
  checks = BatchChecks(before);
  ASSERT_EQ(EventKind::kBatchEnd, answer.kind) << Describe(answer);
  EXPECT_EQ(250, answer.count);
  EXPECT_EQ(250, answer.sent);
  EXPECT_TRUE(answer.unsent.empty());
  EXPECT_EQ(250u, checks.size());
  EXPECT_TRUE(seg_.WaitForSimLines(sim, "RX STUP", 250, 10000))
      << Count(sim, "RX STUP") << " set-ups arrived";

  // Straight back: over the limit of set-ups; nothing of it is sent.
  std::vector<device_info> back = batch;
  for (int k = 0; k < 250; k++)
    std::snprintf(back[k].ip, sizeof back[k].ip, "198.18.0.%d", 2 + k);
  SleepMs(kNetworkPaceMs);
  answer = Await(EventKind::kBatchEnd, agent_.ConfigureBatch(back, false), 10000);
  EXPECT_EQ(EventKind::kError, answer.kind) << Describe(answer);
  EXPECT_EQ("rate_limited", answer.reason);
  SleepMs(200);
  EXPECT_EQ(250, Count(sim, "RX STUP"));
  // Five seconds refill it (50 a second).
  SleepMs(5100);
  answer = Await(EventKind::kBatchEnd, agent_.ConfigureBatch(back, false), 10000);
  EXPECT_EQ(EventKind::kBatchEnd, answer.kind) << Describe(answer);
  EXPECT_EQ(250, answer.sent);
  EXPECT_TRUE(seg_.WaitForSimLines(sim, "RX STUP", 500, 10000));
}

// Whatever keeps one record of a batch back keeps all of it back: a record
// that cannot be read refuses the line, the checks refuse or hold the
// batch, and nothing is sent.  force sends a conflict, never a refusal.
TEST_F(AgentOnSegment, InvalidBatchesAreRefusedWhole) {
  testutil::Watchdog dog(90, "batches refused whole");
  const int sim = Sim({"--device", kDeviceA, "--device", kDeviceB});
  ASSERT_TRUE(Start());
  ASSERT_EQ(2, Scan(1000, nullptr).status.found);

  const char kMacA[] = "02:00:5e:10:00:0a";
  const char kMacB[] = "02:00:5e:10:00:0b";
  const device_info a20 = Record("0012ABCD", kMacA, "198.18.0.20", "255.255.255.0");
  const device_info b21 = Record("0012ABCE", kMacB, "198.18.0.21", "255.255.255.0");
  const device_info b20 = Record("0012ABCE", kMacB, "198.18.0.20", "255.255.255.0");
  struct Case {
    const char* name;
    std::vector<device_info> batch;
    bool force;
    const char* reason;  // "" for sent
    std::vector<int> verdicts;
    int stups;  // the simulator's count afterwards
  };
  const Case kCases[] = {
      {"one address twice", {a20, b20}, false, "setup_conflict",
       {SETUP_CONFLICT, SETUP_CONFLICT}, 0},
      {"a refused address", {a20, Record("0012ABCE", kMacB, "198.18.0.255", "255.255.255.0")},
       true, "setup_refused", {SETUP_OK, SETUP_REFUSED}, 0},
      {"a device twice", {a20, Record("0012ABCD", kMacA, "198.18.0.22", "255.255.255.0")}, true,
       "setup_refused", {SETUP_REFUSED, SETUP_REFUSED}, 0},
      {"an unknown device", {a20, Record("0012ABCF", kMacB, "198.18.0.23", "255.255.255.0")},
       true, "setup_refused", {SETUP_OK, SETUP_REFUSED}, 0},
      {"outside the subnet", {a20, Record("0012ABCE", kMacB, "10.1.2.3", "255.0.0.0")}, false,
       "setup_warning", {SETUP_OK, SETUP_WARNING}, 0},
      {"fine", {a20, b21}, false, "", {SETUP_OK, SETUP_OK}, 2},
      {"one address twice, insisted on", {Record("0012ABCD", kMacA, "198.18.0.30",
                                                 "255.255.255.0"),
                                          Record("0012ABCE", kMacB, "198.18.0.30",
                                                 "255.255.255.0")},
       true, "", {SETUP_CONFLICT, SETUP_CONFLICT}, 4},
  };
  for (const Case& c : kCases) {
    SleepMs(kNetworkPaceMs);
    std::vector<Event> before;
    const int64_t id = agent_.ConfigureBatch(c.batch, c.force);
    Event answer = Await(EventKind::kBatchEnd, id, 5000, &before);
    const std::vector<setup_check> checks = BatchChecks(before);
    if (c.reason[0] != '\0') {
      EXPECT_EQ(EventKind::kError, answer.kind) << c.name << ": " << Describe(answer);
      EXPECT_EQ(c.reason, answer.reason) << c.name;
      EXPECT_EQ("configure_batch", answer.request) << c.name;
      SleepMs(200);  // a frame that should not leave would have arrived by now
    } else {
      EXPECT_EQ(EventKind::kBatchEnd, answer.kind) << c.name << ": " << Describe(answer);
      EXPECT_EQ(static_cast<int>(c.batch.size()), answer.sent) << c.name;
      seg_.WaitForSimLines(sim, "RX STUP", static_cast<size_t>(c.stups), 3000);
    }
    ASSERT_EQ(c.verdicts.size(), checks.size()) << c.name;
    for (size_t i = 0; i < checks.size(); i++)
      EXPECT_EQ(c.verdicts[i], checks[i].verdict) << c.name << " record " << i << ": "
                                                  << checks[i].message;
    EXPECT_EQ(c.stups, Count(sim, "RX STUP")) << c.name;
  }

  // A record that cannot be read refuses the line before any check.
  SleepMs(kNetworkPaceMs);
  std::string line = zmagent::ConfigureBatchRequestLine(90, {a20, b21}, false);
  line.replace(line.find("198.18.0.21"), 11, "198.18.0.321");
  Event refused = Answer(line.substr(0, line.size() - 1));
  EXPECT_EQ(EventKind::kError, refused.kind) << Describe(refused);
  EXPECT_EQ("bad_field", refused.reason);
  EXPECT_NE(std::string::npos, refused.message.find("devices[1].ip")) << refused.message;
  SleepMs(200);
  EXPECT_EQ(4, Count(sim, "RX STUP"));
}

// ---- Adapters --------------------------------------------------------------------------------

TEST_F(AgentOnSegment, ListsEveryAdapterWithItsUseAndSendsNothing) {
  testutil::Watchdog dog(30, "the adapter list through the agent");
  ASSERT_EQ(1, seg_.AddAdapter(nullptr)) << seg_.error();
  const int sim = Sim({"--device", kDeviceA});
  ASSERT_TRUE(Start());
  for (const std::vector<std::string>& named :
       {std::vector<std::string>{}, std::vector<std::string>{"zmeth1"}}) {
    std::vector<Event> before;
    Event done = Await(EventKind::kAdaptersDone, agent_.ListAdapters(named), 10000, &before);
    ASSERT_EQ(EventKind::kAdaptersDone, done.kind) << Describe(done);
    std::map<std::string, adapter_info> listed;
    for (const Event& e : before)
      if (e.kind == EventKind::kAdapter) listed[e.adapter.name] = e.adapter;
    EXPECT_EQ(static_cast<size_t>(done.count), listed.size());
    ASSERT_EQ(1u, listed.count("zmeth0"));
    ASSERT_EQ(1u, listed.count("zmeth1"));
    ASSERT_EQ(1u, listed.count("lo"));
    EXPECT_EQ(ADAPTER_LOOPBACK, listed["lo"].use);
    if (named.empty()) {
      EXPECT_EQ(ADAPTER_USED, listed["zmeth0"].use);
      EXPECT_STREQ("198.18.0.1", listed["zmeth0"].ip);
      EXPECT_EQ(ADAPTER_NO_IPV4, listed["zmeth1"].use);
    } else {
      EXPECT_EQ(ADAPTER_NOT_CHOSEN, listed["zmeth0"].use);
      EXPECT_EQ(ADAPTER_USED, listed["zmeth1"].use) << "a named adapter needs no IPv4 address";
    }
  }
  EXPECT_EQ(0, Count(sim, "RX "));
}

// ---- Limits ------------------------------------------------------------------------------------

// A burst beyond the rate gets one answer per line: the first ones served,
// the rest refused as rate_limited; a second later it serves again.
TEST_F(AgentOnSegment, RequestsBeyondTheRateAreRefused) {
  testutil::Watchdog dog(30, "the agent's rate limits");
  const int sim = Sim({"--device", kDeviceA});
  ASSERT_TRUE(Start());
  // 40 polls, then a cancel, which only stops work and is served all the same.
  std::string burst;
  for (int i = 0; i < 40; i++) burst += R"({"request":"poll"})" "\n";
  burst += R"({"request":"cancel","id":99})" "\n";
  ASSERT_TRUE(agent_.SendRaw(burst));
  int polled = 0;
  int limited = 0;
  while (polled + limited < 40) {
    Event e = Next(5000);
    if (e.kind == EventKind::kPolled) polled++;
    if (e.kind == EventKind::kError && e.reason == "rate_limited") limited++;
    ASSERT_TRUE(e.kind == EventKind::kPolled || e.reason == "rate_limited") << Describe(e);
  }
  EXPECT_GE(polled, 20);
  EXPECT_LE(polled, 23) << "20 at once, one more every 50 ms";
  Event cancel = Next(5000);
  EXPECT_EQ(99, cancel.id);
  EXPECT_EQ("no_scan", cancel.reason) << Describe(cancel);
  SleepMs(1100);
  EXPECT_EQ(EventKind::kPolled, Answer(R"({"request":"poll"})").kind);

  // Requests that open captures or send frames: five, then one a second.
  std::vector<int64_t> ids;
  for (int i = 0; i < 7; i++) ids.push_back(agent_.ListAdapters({}));
  int listed = 0;
  limited = 0;
  for (int64_t id : ids) {
    Event e = Await(EventKind::kAdaptersDone, id, 10000);
    listed += e.kind == EventKind::kAdaptersDone;
    limited += e.kind == EventKind::kError && e.reason == "rate_limited";
  }
  EXPECT_EQ(5, listed);
  EXPECT_EQ(2, limited);
  EXPECT_EQ(0, Count(sim, "RX "));
}

// A caller that floods the agent with lines (empty ones, each a refusal
// of about 90 bytes) while it takes the events slowly, so that some always
// wait: the agent frees what it wrote, and lines that are no request buy
// no answer beyond its rate.  Its memory stays under 32 MB, and it keeps
// serving.  (bench/agent-flood runs the same flood for twenty seconds.)
TEST_F(AgentOnSegment, AFloodOfLinesLeavesItsMemoryBounded) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer holds freed memory in quarantine (hundreds of MB) and
  // slows the agent many times over: neither its memory nor its pace says
  // anything there.  The normal build runs this test.
  GTEST_SKIP() << "memory is not measurable under AddressSanitizer";
#endif
  testutil::Watchdog dog(60, "a flood of request lines");
  agentflood::FloodOptions options;
  options.agent = AgentPath();
  options.seconds = 6;
  const agentflood::FloodResult r = agentflood::FloodAgent(&seg_, options);
  ASSERT_TRUE(r.ok) << r.error;
  std::string series;
  for (double mb : r.rss_mb) series += " " + std::to_string(mb);
  EXPECT_TRUE(r.still_running) << r.error;
  EXPECT_LT(r.peak_rss_mb, 32.0) << "resident memory once a second (MB):" << series;
  EXPECT_GT(r.written_mb, 1.0) << "the agent took little of the flood";
}

// What a flooding segment leaves the agent with: a caller that reads too
// slowly for the devices' answers, or stops reading for a while, during a
// scan of 30,000 devices whose events (at log level 2, as the window asks)
// are far more than the agent may hold.  The
// agent takes no more answers while its output backs up (the capture's
// ring drops them and counts them), so the scan ends as one whose list may
// be incomplete, with every device it found listed once; the agent keeps
// serving, within 32 MB.
TEST_F(AgentOnSegment, AFloodOfDevicesEndsAsMaybeIncompleteNotAFailedAgent) {
  testutil::Watchdog dog(150, "a flood of devices through the agent");
  struct Case {
    const char* name;
    int devices;
    int size;          // of each offer frame
    int pause_ms;      // the caller stops reading after the first device
    double read_mb_s;  // then reads at most this fast (0: as fast as it can)
  };
  const Case kCases[] = {
      {"a caller that stops reading for three seconds", 30000, 98, 3000, 0},
      {"a caller that reads slowly", 30000, 98, 0, 1},
  };
  for (const Case& c : kCases) {
    segment::Segment seg;
    ASSERT_TRUE(seg.ok()) << seg.error();
    ASSERT_EQ(0, seg.AddAdapter("198.18.0.1/24")) << seg.error();
    ASSERT_GE(seg.StartSim(0, {"--device", "FLOOD,10000000,02:00:5e:00:01:00,no,198.18.0.2,"
                                           "255.255.255.0,,size=" + std::to_string(c.size) +
                                               ",count=" + std::to_string(c.devices)}),
              0)
        << seg.error();
    agentflood::SlowScanOptions options;
    options.agent = AgentPath();
    options.pause_ms = c.pause_ms;
    options.read_mb_s = c.read_mb_s;
    // Building thirty thousand answers takes the simulator a while under a
    // sanitizer on a loaded machine: the first must still fall inside the
    // quiet period that begins with the request.
    options.quiet_ms = 3000;
    const agentflood::SlowScanResult r = agentflood::SlowScan(&seg, options);
    if (r.devices == 0) {
      int heard = 0;
      for (const std::string& line : seg.SimLines(0)) heard += line.compare(0, 7, "RX DISC") == 0;
      ADD_FAILURE() << c.name << ": no device listed; the simulator heard " << heard
                    << " discovery request(s)";
    }
    EXPECT_TRUE(r.ok) << c.name << ": " << r.error << " after " << r.devices << " devices, "
                      << r.read_mb << " MB of events";
    if (!r.ok) continue;
    EXPECT_TRUE(r.alive) << c.name;
    EXPECT_EQ(SCAN_ENDED_QUIET, r.end.status.state) << c.name << ": " << Describe(r.end);
    EXPECT_GT(r.end.status.dropped, 0u) << c.name << ": the ring dropped nothing";
    EXPECT_NE(std::string::npos, r.end.warning_text.find("the device list may be incomplete"))
        << c.name << ": " << r.end.warning_text;
    EXPECT_EQ(r.end.status.found, r.devices) << c.name << ": every device found is listed";
    EXPECT_TRUE(r.distinct) << c.name;
    EXPECT_GT(r.devices, 1000) << c.name;
    std::printf("%s: %d of %d devices listed, %lu answers dropped, %.1f MB of events, peak "
                "%.1f MB\n",
                c.name, r.devices, c.devices, r.end.status.dropped, r.read_mb, r.peak_rss_mb);
    EXPECT_LT(r.devices, c.devices) << c.name;
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's quarantine says nothing of the agent's own memory.
    EXPECT_LT(r.peak_rss_mb, 32.0) << c.name;
#endif
  }
}

// ---- Rights --------------------------------------------------------------------------------

// Run by root, the agent keeps CAP_NET_RAW and gives up every other
// capability; it can gain none later.
TEST_F(AgentOnSegment, RunByRootItKeepsOnlyCapNetRaw) {
  testutil::Watchdog dog(30, "the agent's capabilities as root");
  ASSERT_EQ(0u, getuid()) << "the segment tests run as root";
  ASSERT_TRUE(Start());
  EXPECT_EQ("0000000000002000", StatusField(agent_.Pid(), "CapEff:"));
  EXPECT_EQ("0000000000002000", StatusField(agent_.Pid(), "CapPrm:"));
  EXPECT_EQ("0000000000000000", StatusField(agent_.Pid(), "CapInh:"));
  EXPECT_EQ("0000000000000000", StatusField(agent_.Pid(), "CapAmb:"));
  EXPECT_EQ("1", StatusField(agent_.Pid(), "NoNewPrivs:"));
  Sim({"--device", kDeviceA});
  Event end = Scan(1000, nullptr);
  EXPECT_EQ(1, end.status.found) << "CAP_NET_RAW is all a scan needs: " << Describe(end);
}

// A descriptor the caller lets it inherit (by mistake or on purpose) is
// closed before the agent serves: it keeps its three standard ones only.
TEST_F(AgentOnSegment, ItKeepsNoDescriptorItWasHanded) {
  testutil::Watchdog dog(30, "the agent's descriptors");
  int stray[2];
  ASSERT_EQ(0, pipe(stray));  // without close-on-exec: inherited
  ASSERT_TRUE(Start());
  close(stray[0]);
  close(stray[1]);
  std::vector<std::string> open;
  const std::string folder = "/proc/" + std::to_string(agent_.Pid()) + "/fd";
  DIR* fds = opendir(folder.c_str());
  ASSERT_NE(nullptr, fds) << folder;
  while (struct dirent* entry = readdir(fds))
    if (entry->d_name[0] != '.') open.push_back(entry->d_name);
  closedir(fds);
  std::sort(open.begin(), open.end());
  EXPECT_EQ((std::vector<std::string>{"0", "1", "2"}), open);
}

// A user without rights is told how to get them.
TEST_F(AgentOnSegment, WithoutCaptureRightsTheScanSaysHowToGetThem) {
  testutil::Watchdog dog(30, "the agent without capture rights");
  if (access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) is not installed";
  AgentCopy copy(false);
  ASSERT_TRUE(copy.ok()) << copy.error();
  const int sim = Sim({"--device", kDeviceA});
  ASSERT_TRUE(Start({kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups",
                     "--inh-caps=-all"},
                    copy.path()));
  EXPECT_EQ("0000000000000000", StatusField(agent_.Pid(), "CapEff:"));
  Event end = Scan(1000, nullptr);
  ASSERT_EQ(EventKind::kScanEnd, end.kind) << Describe(end);
  EXPECT_EQ(SCAN_ENDED_FAILED, end.status.state);
  EXPECT_EQ(SCAN_FAILURE_NO_PERMISSION, end.status.failure);
  EXPECT_NE(std::string::npos, end.failure_text.find("sudo zmifsetup-capture-rights grant"))
      << end.failure_text;
  EXPECT_EQ(0, Count(sim, "RX "));
}

// The right the capture-rights helper grants (cap_net_raw=ep on the file)
// lets an unprivileged user's agent scan, holding CAP_NET_RAW and nothing
// more.
TEST_F(AgentOnSegment, WithTheFileCapabilityAnUnprivilegedUserScans) {
  testutil::Watchdog dog(30, "the agent with its file capability");
  if (access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) is not installed";
  AgentCopy copy(true);
  ASSERT_TRUE(copy.ok()) << copy.error();
  const int sim = Sim({"--device", kDeviceA});
  ASSERT_TRUE(Start({kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups",
                     "--inh-caps=-all"},
                    copy.path()));
  EXPECT_EQ("65534", StatusField(agent_.Pid(), "Uid:").substr(0, 5));
  EXPECT_EQ("0000000000002000", StatusField(agent_.Pid(), "CapEff:"));
  EXPECT_EQ("0000000000002000", StatusField(agent_.Pid(), "CapPrm:"));
  Event end = Scan(1000, nullptr);
  ASSERT_EQ(EventKind::kScanEnd, end.kind) << Describe(end);
  EXPECT_EQ(SCAN_ENDED_QUIET, end.status.state) << end.failure_text;
  EXPECT_EQ(1, end.status.found);
  EXPECT_EQ(1, Count(sim, "RX DISC"));
}

// ---- Its end ---------------------------------------------------------------------------------

// When its input closes during a scan, the scan ends as cancelled, its end
// is still written, and the agent exits.
TEST_F(AgentOnSegment, EndsWhenItsInputCloses) {
  testutil::Watchdog dog(30, "the agent's end at end of input");
  Sim({"--device", kDeviceA});
  ASSERT_TRUE(Start());
  const int64_t scan = agent_.Scan({}, 5000);
  ASSERT_EQ(EventKind::kDevice, Await(EventKind::kDevice, scan, 10000).kind);
  const auto closed_at = Clock::now();
  agent_.CloseInput();
  Event end = Await(EventKind::kScanEnd, scan, 5000);
  ASSERT_EQ(EventKind::kScanEnd, end.kind) << Describe(end);
  EXPECT_EQ(SCAN_ENDED_CANCELLED, end.status.state);
  Event gone = Await(EventKind::kGone, -1, 5000);
  EXPECT_EQ("the agent ended (exit status 0)", gone.message);
  EXPECT_LT(MsSince(closed_at), 2000.0);
}

TEST_F(AgentOnSegment, QuitEndsItAfterTheEventsBefore) {
  testutil::Watchdog dog(30, "quit");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(agent_.SendRaw(
      "{\"request\":\"log_level\",\"id\":1,\"level\":2}\n{\"request\":\"quit\"}\n"
      "{\"request\":\"poll\",\"id\":2}\n"));
  EXPECT_EQ(EventKind::kLogLevel, Next(5000).kind);
  Event gone = Next(5000);
  EXPECT_EQ(EventKind::kGone, gone.kind) << "nothing after quit is served: " << Describe(gone);
  EXPECT_EQ("the agent ended (exit status 0)", gone.message);
}

// A caller that writes but never reads: the agent stops reading it once
// its events pile up, and after ten seconds without a byte taken it ends
// rather than wait forever.
TEST_F(AgentOnSegment, ACallerThatStopsReadingCannotHoldIt) {
  testutil::Watchdog dog(60, "a caller that never reads");
  int input[2];
  int output[2];
  ASSERT_EQ(0, pipe2(input, O_CLOEXEC));
  ASSERT_EQ(0, pipe2(output, O_CLOEXEC));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  const std::string path = AgentPath();
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  char* env[] = {nullptr};
  ASSERT_TRUE(seg_.Enter()) << seg_.error();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, env);
  seg_.Leave();
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  close(output[1]);
  ASSERT_EQ(0, spawned) << std::strerror(spawned);

  // 3,000 requests the agent answers each with an event of 40 to 100
  // bytes (most of them refused for the rate): far more than the pipe holds.
  std::string lines;
  for (int i = 0; i < 3000; i++) lines += "{\"request\":\"poll\"}\n";
  ASSERT_EQ(static_cast<ssize_t>(lines.size()), write(input[1], lines.data(), lines.size()));
  const auto start = Clock::now();
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && MsSince(start) < 30000) SleepMs(50);
  const double seconds = MsSince(start) / 1000;
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(input[1]);
  close(output[0]);
  ASSERT_EQ(pid, ended) << "still running after " << seconds << " s";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "status " << status;
  EXPECT_GT(seconds, 9.0) << "it waits ten seconds for the caller";
  EXPECT_LT(seconds, 15.0);
}

}  // namespace
