// The agent session against hostile stand-in agents (small shell scripts,
// no network), here and through a stand-in ssh: whatever the other end
// writes, the session ends that request with one printable line, hands
// over nothing beyond what was asked, and keeps what came before.  The
// window and zmifctl both reach the agent through this one session.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agentscanner.h"
#include "agentsession.h"
#include "ms_since.h"
#include "temp_dir.h"
#include "watchdog.h"

namespace {

using zmagent::AgentSession;
using zmagent::Event;
using zmagent::EventKind;
using zmagent::SessionLimits;
using Clock = std::chrono::steady_clock;

using testutil::MsSince;

// Each test's folder, named for this file's tests.
class TempDir : public testutil::TempDir {
 public:
  TempDir() : testutil::TempDir("zmagent-session") {}
};

const char kDeviceLine[] =
    R"({"event":"device","id":1,"device":{"product":"ONSET","serial":"0012ABCD",)"
    R"("mac":"02:00:5e:10:00:0a","dhcp":false,"ip":"198.18.0.10","netmask":"255.255.255.0",)"
    R"("broadcast":"198.18.0.255"},"adapter":{"name":"zmeth0","mac":"02:00:00:00:01:00",)"
    R"("has_ipv4":true,"ip":"198.18.0.1","netmask":"255.255.255.0","prefix_len":24,)"
    R"("use":"used","detail":""}})"
    "\n";

device_info SomeDevice() {
  Event event;
  std::string error;
  EXPECT_TRUE(zmagent::ParseEvent(std::string(kDeviceLine, sizeof kDeviceLine - 2), &event, &error))
      << error;
  return event.device;
}

std::string ProgressLine() {
  scan_status status = {};
  status.state = SCAN_RUNNING;
  status.found = 1;
  status.ms_left = 5000;
  return zmagent::ProgressEventLine(1, status);
}

std::string ScanEndLine() {
  scan_status status = {};
  status.state = SCAN_ENDED_QUIET;
  return zmagent::ScanEndEventLine(1, status, "", "", "");
}

// A stand-in agent: announces itself with ready_line, reads the first
// request (always id 1 here), then runs the shell text `then`, which finds
// the lines it writes as files in DIR (given as $D).  The same script
// serves as the agent here and as "ssh", which ignores its words.
std::string FakeAgent(const TempDir& dir, const std::string& ready_line, const std::string& then) {
  dir.Write("ready", ready_line, false);
  dir.Write("device", kDeviceLine, false);
  dir.Write("progress", ProgressLine(), false);
  dir.Write("scan_end", ScanEndLine(), false);
  return dir.Write("agent",
                   "#!/bin/bash\nPATH=/usr/bin:/bin\nD=" + dir.path() +
                       "\ncat \"$D/ready\"\nread -r request\n" + then + "\nsleep 30\n",
                   true);
}

bool Printable(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

enum class Ask { kScan, kBatchOfOne };

struct Case {
  const char* name;
  std::string ready;      // the announcement
  std::string then;       // the shell text after the first request
  Ask ask;
  SessionLimits limits;
  const char* breach;     // in the closing line, after "the agent[ on site1] "
  size_t devices;         // handed over before the end (at least, when least is set)
  bool least;
  int most_ms;            // the end comes within this long
};

SessionLimits Limits(std::function<void(SessionLimits*)> change) {
  SessionLimits limits;
  change(&limits);
  return limits;
}

std::vector<Case> Cases(TempDir* dir) {
  const std::string ready = zmagent::ReadyEventLine("1.2.0");
  std::vector<int> high;
  for (int i = 200; i < 256; i++) high.push_back(i);
  dir->Write("end_256", zmagent::BatchEndEventLine(1, SETUP_OK, 256, 0, high), false);
  dir->Write("end_index", zmagent::BatchEndEventLine(1, SETUP_OK, 2, 1, {1}), false);
  dir->Write("end_index1", zmagent::BatchEndEventLine(1, SETUP_OK, 1, 0, {1}), false);
  dir->Write("end_sent", zmagent::BatchEndEventLine(1, SETUP_OK, 1, 2, {}), false);
  dir->Write("end_both", zmagent::BatchEndEventLine(1, SETUP_OK, 1, 1, {0}), false);
  setup_check check = {};
  dir->Write("check_5", zmagent::BatchCheckEventLine(1, 5, check), false);
  dir->Write("log", "{\"event\":\"log\",\"level\":0,\"text\":\"a\\u001b[2Jb\\u0007c\"}\n", false);
  const SessionLimits plain;
  const SessionLimits short_scan = Limits([](SessionLimits* l) { l->scan_deadline_ms = 1500; });
  return {
      {"batch_end counting 256 records for a batch of 1", ready, "cat $D/end_256", Ask::kBatchOfOne,
       plain, "sent the end of a batch of 256 records for one of 1: connection closed", 0, false,
       5000},
      {"batch_end of 2 records naming record 1 for a batch of 1", ready, "cat $D/end_index",
       Ask::kBatchOfOne, plain, "sent the end of a batch of 2 records for one of 1", 0, false,
       5000},
      {"batch_end naming record 1 of 1 as unsent", ready, "cat $D/end_index1", Ask::kBatchOfOne,
       plain, "connection closed", 0, false, 5000},
      {"batch_end with 2 of 1 sent", ready, "cat $D/end_sent", Ask::kBatchOfOne, plain,
       "connection closed", 0, false, 5000},
      {"batch_end with a record both sent and unsent", ready, "cat $D/end_both",
       Ask::kBatchOfOne, plain, "1 records sent and 1 unsent of a batch of 1", 0, false, 5000},
      {"batch_check of record 5 of 1", ready, "cat $D/check_5", Ask::kBatchOfOne, plain,
       "sent the check of record 5 of a batch of 1: connection closed", 0, false, 5000},
      {"devices without end, to the cap", ready, "yes \"$(cat $D/device)\"", Ask::kScan, plain,
       "sent more than 65536 devices in one scan: connection closed", 65536, false, 30000},
      {"devices without end, slowly, to the deadline", ready,
       "while :; do cat $D/device; sleep 0.05; done", Ask::kScan, short_scan,
       "did not end a scan within 2 s: connection closed", 10, true, 4000},
      {"progress without end", ready, "yes \"$(cat $D/progress)\"", Ask::kScan, short_scan,
       "did not end a scan within 2 s: connection closed", 0, false, 4000},
      {"silence", ready, "", Ask::kScan, Limits([](SessionLimits* l) { l->silence_ms = 1000; }),
       "sent nothing for 1 s: connection closed", 0, false, 3000},
      {"a line of 1 MB", ready, "cat $D/device; head -c 1048576 /dev/zero | tr '\\0' x; echo",
       Ask::kScan, plain, "sent an event line longer than 65536 bytes: connection closed", 1,
       false, 5000},
      {"NUL and control characters", ready,
       "cat $D/log; cat $D/device; printf '{\"event\":\"progress\",\"id\":1,\\0\\001\\033[2J}\\n'",
       Ask::kScan, plain, ": connection closed", 1, false, 5000},
  };
}

// Runs a case's request against its stand-in, here or through ssh, until
// the session ends it; the events handed over, in order.
std::vector<Event> RunCase(const Case& c, const std::string& agent, bool remote,
                       AgentSession* session) {
  if (remote) {
    zmagent::SshRoute route;
    std::string error;
    EXPECT_TRUE(zmagent::MakeSshRoute("site1", agent, "/opt/agent", &route, &error)) << error;
    EXPECT_TRUE(session->StartThroughSsh(route)) << session->Error();
  } else {
    EXPECT_TRUE(session->Start(agent)) << session->Error();
  }
  const int64_t id = c.ask == Ask::kScan ? session->Scan({}, 0)
                                         : session->ConfigureBatch({SomeDevice()}, false);
  EXPECT_EQ(1, id);
  std::vector<Event> events;
  const auto start = Clock::now();
  while (MsSince(start) < 60000) {
    session->Wait(10);
    Event event;
    while (session->Next(&event)) events.push_back(event);
    if (!events.empty() && events.back().kind == EventKind::kGone) break;
  }
  return events;
}

class HostileAgent : public ::testing::TestWithParam<bool> {};

TEST_P(HostileAgent, EndsTheRequestWithOneLineAndKeepsWhatCameBefore) {
  const bool remote = GetParam();
  testutil::Watchdog dog(180, "the agent session against hostile agents");
  TempDir dir;
  for (const Case& c : Cases(&dir)) {
    SCOPED_TRACE(c.name);
    const std::string agent = FakeAgent(dir, c.ready, c.then);
    AgentSession session(c.limits);
    const auto start = Clock::now();
    const std::vector<Event> events = RunCase(c, agent, remote, &session);
    const double took = MsSince(start);
    ASSERT_FALSE(events.empty());
    const Event& end = events.back();
    ASSERT_EQ(EventKind::kGone, end.kind);
    const std::string who = remote ? "the agent on site1 " : "the agent ";
    EXPECT_EQ(0u, end.message.find(who)) << end.message;
    EXPECT_NE(std::string::npos, end.message.find(c.breach)) << end.message;
    EXPECT_TRUE(Printable(end.message)) << end.message;
    EXPECT_EQ(end.message, session.Error());
    EXPECT_TRUE(session.Breached());
    EXPECT_FALSE(session.Running());
    EXPECT_LE(took, c.most_ms);
    size_t devices = 0;
    for (const Event& event : events) {
      EXPECT_NE(EventKind::kBatchEnd, event.kind) << "a batch end beyond the batch came through";
      EXPECT_NE(EventKind::kBatchCheck, event.kind);
      EXPECT_NE(EventKind::kInvalid, event.kind);
      if (event.kind == EventKind::kDevice) devices++;
      if (event.kind == EventKind::kLog) {
        EXPECT_TRUE(Printable(event.text)) << event.text;
      }
    }
    if (c.least) {
      EXPECT_GE(devices, c.devices);
    } else {
      EXPECT_EQ(c.devices, devices);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(HereAndThroughSsh, HostileAgent, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "ThroughSsh" : "Here";
                         });

// An announcement of another protocol ends the session before any request.
TEST(AgentSession, RefusesAnotherProtocol) {
  testutil::Watchdog dog(30, "an agent of another protocol");
  TempDir dir;
  const std::string agent =
      FakeAgent(dir, "{\"event\":\"ready\",\"protocol\":99,\"version\":\"9.0\"}\n", "");
  for (bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "through ssh" : "here");
    AgentSession session;
    Case c{"protocol", "", "", Ask::kScan, SessionLimits(), "", 0, false, 0};
    const std::vector<Event> events = RunCase(c, agent, remote, &session);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(EventKind::kGone, events.back().kind);
    EXPECT_NE(std::string::npos, events.back().message.find("protocol 99")) << events.back().message;
    EXPECT_FALSE(session.Announced());
    for (const Event& event : events) EXPECT_NE(EventKind::kScanEnd, event.kind);
  }
}

// A well-formed batch end passes unchanged: the checks refuse only what
// breaks the request's bounds.
TEST(AgentSession, PassesABatchEndThatFitsItsBatch) {
  testutil::Watchdog dog(30, "a well-behaved batch");
  TempDir dir;
  dir.Write("end", zmagent::BatchEndEventLine(1, SETUP_OK, 2, 1, {1}), false);
  const std::string agent = FakeAgent(dir, zmagent::ReadyEventLine("1.2.0"), "cat $D/end");
  AgentSession session;
  ASSERT_TRUE(session.Start(agent));
  const int64_t id = session.ConfigureBatch({SomeDevice(), SomeDevice()}, false);
  ASSERT_TRUE(session.Await(id, 10000));
  Event event;
  std::vector<Event> events;
  while (session.Next(&event)) events.push_back(event);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(EventKind::kBatchEnd, events.back().kind);
  EXPECT_EQ(id, events.back().id);
  EXPECT_EQ(std::vector<int>{1}, events.back().unsent);
  EXPECT_TRUE(session.Running());
  EXPECT_FALSE(session.Breached());
}

// A request refused for the rate goes again by itself; its answer carries
// the id the caller was given.
TEST(AgentSession, SendsARequestRefusedForTheRateAgain) {
  testutil::Watchdog dog(30, "a rate-limited request");
  TempDir dir;
  dir.Write("limited",
            "{\"event\":\"error\",\"id\":1,\"request\":\"scan\",\"reason\":\"rate_limited\","
            "\"message\":\"too many requests\"}\n",
            false);
  const std::string then =
      "cat $D/limited; read -r again; echo \"$again\" > $D/again; "
      "sed 's/\"id\":1,/\"id\":2,/' $D/scan_end";
  const std::string agent = FakeAgent(dir, zmagent::ReadyEventLine("1.2.0"), then);
  AgentSession session;
  ASSERT_TRUE(session.Start(agent));
  const int64_t id = session.Scan({}, 0);
  ASSERT_TRUE(session.Await(id, 10000));
  Event event;
  std::vector<Event> events;
  while (session.Next(&event)) events.push_back(event);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(EventKind::kScanEnd, events.back().kind);
  EXPECT_EQ(id, events.back().id);
  for (const Event& e : events) EXPECT_NE(EventKind::kError, e.kind);
  std::ifstream again(dir.path() + "/again");
  std::string line;
  std::getline(again, line);
  EXPECT_NE(std::string::npos, line.find("\"scan\"")) << line;
}

double ThreadCpuMs() {
  struct timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

long RssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmRSS:") == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// The longest step allowed while 100 MB of standard error arrive.  Reading
// it all in one step took seconds; a bounded step takes about 13 ms in an
// optimised build.  Under AddressSanitizer the sanitizer's own work (its
// quarantine of freed lines, recycled now and then) lands in some steps,
// so the bound there only tells a bounded step from an unbounded one.
#ifdef __SANITIZE_ADDRESS__
constexpr double kLongestStepMs = 1000.0;
#else
constexpr double kLongestStepMs = 50.0;
#endif

// 100 MB of empty lines on the remote end's standard error while it keeps
// the scan going: read in bounded steps, none of them long, with the
// memory it takes staying small.
TEST(AgentSession, ReadsEndlessStandardErrorInShortSteps) {
  testutil::Watchdog dog(180, "100 MB of standard error");
  TempDir dir;
  const std::string agent =
      FakeAgent(dir, zmagent::ReadyEventLine("1.2.0"),
                "cat $D/progress; head -c 104857600 /dev/zero | tr '\\0' '\\n' >&2; "
                "cat $D/scan_end");
  SessionLimits limits;
  limits.silence_ms = 120000;  // the stand-in says nothing while it writes
  limits.scan_deadline_ms = 150000;
  AgentSession session(limits);
  zmagent::SshRoute route;
  std::string error;
  ASSERT_TRUE(zmagent::MakeSshRoute("site1", agent, "/opt/agent", &route, &error)) << error;
  ASSERT_TRUE(session.StartThroughSsh(route));
  const int64_t id = session.Scan({}, 0);
  const long before = RssKb();
  long most = before;
  double longest = 0;
  size_t steps = 0;
  bool ended = false;
  const auto start = Clock::now();
  while (!ended && session.Running() && MsSince(start) < 150000) {
    // The step's own work, on this thread's clock: on a busy machine the
    // wall clock would also count the time others ran.
    const double step = ThreadCpuMs();
    session.Step();
    longest = std::max(longest, ThreadCpuMs() - step);
    Event event;
    while (session.Next(&event)) ended = ended || (event.kind == EventKind::kScanEnd && event.id == id);
    EXPECT_LE(session.TakeRemoteErrorLines().size(), zmagent::kMaxRemoteErrorLines);
    if (++steps % 64 == 0) most = std::max(most, RssKb());
  }
  ASSERT_TRUE(ended) << session.Error();
#ifndef __SANITIZE_ADDRESS__
  // Under AddressSanitizer freed memory is held back (its quarantine), so
  // the resident size measures the sanitizer: the plain build checks it.
  EXPECT_LT(most - before, 32 * 1024) << "kB more memory while reading";
#endif
  EXPECT_LT(longest, kLongestStepMs) << "ms of CPU for the longest step";
  std::printf("100 MB of standard error: %zu steps in %.0f ms, longest %.1f ms, %ld kB more\n",
              steps, MsSince(start), longest, most - before);
}

}  // namespace

// ---- The window's scanner over the session -------------------------------------------

namespace {

// The window's scanner, its agent a stand-in that ends every scan at once
// and answers a batch of one with the end of a batch of 256 whose unsent
// records lie far beyond it: the batch fails, and nothing is written
// beyond the caller's flags (AddressSanitizer would see it).
TEST(AgentScannerOverTheSession, ABatchEndBeyondTheBatchFailsTheBatch) {
  testutil::Watchdog dog(60, "the window's scanner against a hostile agent");
  TempDir dir;
  scan_status ended = {};
  ended.state = SCAN_ENDED_QUIET;
  std::vector<int> high;
  for (int i = 200; i < 256; i++) high.push_back(i);
  dir.Write("ready", zmagent::ReadyEventLine("1.2.0"), false);
  dir.Write("scan_end", zmagent::ScanEndEventLine(999999, ended, "", "", ""), false);
  dir.Write("batch_end", zmagent::BatchEndEventLine(999999, SETUP_OK, 256, 0, high), false);
  dir.Write(zmagent::kAgentName,
            "#!/bin/bash\nPATH=/usr/bin:/bin\nD=" + dir.path() +
                "\ncat \"$D/ready\"\n"
                "while read -r line; do\n"
                "  id=$(echo \"$line\" | sed -n 's/.*\"id\":\\([0-9]*\\).*/\\1/p')\n"
                "  case \"$line\" in\n"
                "    *'\"scan\"'*) sed \"s/999999/$id/\" \"$D/scan_end\" ;;\n"
                "    *'\"configure_batch\"'*) sed \"s/999999/$id/\" \"$D/batch_end\" ;;\n"
                "  esac\n"
                "done\n",
            true);
  std::vector<std::string> notes;
  AgentScanner scanner(dir.path(), [&](ScannerNote, const std::string& text) {
    notes.push_back(text);
  });
  ASSERT_TRUE(scanner.Begin());
  FoundDevice found;
  for (int i = 0; i < 500 && scanner.Step(10, &found) != SCAN_STEP_ENDED; i++) {
  }
  std::vector<setup_check> checks;
  std::vector<bool> sent;
  EXPECT_EQ(-1, scanner.ConfigureBatch({SomeDevice()}, false, &checks, &sent));
  EXPECT_EQ(std::vector<bool>{false}, sent);
  ASSERT_FALSE(notes.empty());
  EXPECT_NE(std::string::npos,
            notes.back().find("the agent sent the end of a batch of 256 records for one of 1: "
                              "connection closed"))
      << notes.back();
}

}  // namespace
