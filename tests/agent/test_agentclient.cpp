// The agent's client against stand-in agents (small shell scripts, no
// network): events read in order however the bytes arrive, requests
// written as the agent reads them, an empty environment, and no call that
// waits for an agent that neither reads nor writes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agentclient.h"
#include "ms_since.h"
#include "temp_dir.h"
#include "watchdog.h"

namespace {

using zmagent::AgentClient;
using zmagent::Event;
using zmagent::EventKind;
using Clock = std::chrono::steady_clock;

using testutil::MsSince;

// Each test's folder, named for this file's tests.
class TempDir : public testutil::TempDir {
 public:
  TempDir() : testutil::TempDir("zmagent-client") {}
};

// A file that cannot be opened reads as an empty string, so a missing record shows up later as a
// count of no requests.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Pumps until the agent is gone (or the time is up), collecting the events.
std::vector<Event> EventsUntilGone(AgentClient* agent, int timeout_ms) {
  std::vector<Event> events;
  const auto start = Clock::now();
  while (MsSince(start) < timeout_ms) {
    agent->Pump();
    Event event;
    while (agent->NextEvent(&event)) events.push_back(event);
    // The waiting events are taken before this check and the gone event comes last, so looking at
    // the last one is enough. When the time runs out the list is returned without it, so callers
    // must check for kGone themselves.
    if (!events.empty() && events.back().kind == EventKind::kGone) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return events;
}

const char kReady[] = R"({"event":"ready","protocol":1,"version":"1.2.0"})";
// The pieces join into one string without a line break, since a break would end the event early.
// The script puts the text between single quotes, so it must not contain one either.
const char kDeviceEvent[] =
    R"({"event":"device","id":1,"device":{"product":"ONSET","serial":"0012ABCD",)"
    R"("mac":"02:00:5e:10:00:0a","dhcp":false,"ip":"198.18.0.10","netmask":"255.255.255.0",)"
    R"("broadcast":"198.18.0.255"},"adapter":{"name":"zmeth0","mac":"02:00:00:00:01:00",)"
    R"("has_ipv4":true,"ip":"198.18.0.1","netmask":"255.255.255.0","prefix_len":24,)"
    R"("use":"used","detail":""}})";

// Lines cut in the middle and spread over several writes arrive whole and
// in order; the agent's end comes last, with its exit status.
TEST(AgentClient, ReadsEventsInOrderHoweverTheyArrive) {
  testutil::Watchdog dog(20, "reading a stand-in agent's events");
  TempDir dir;
  const std::string device = kDeviceEvent;
  // The first printf ends the ready line but cuts the device line after 40 characters, inside the
  // key product (the text stops at prod). The pause puts the rest into a later write, so the
  // client has to keep the beginning and join the two before it can read the event.
  const std::string script = dir.Write(
      "agent",
      "#!/bin/sh\n"
      "printf '%s\\n%s' '" + std::string(kReady) + "' '" + device.substr(0, 40) + "'\n"
      "/bin/sleep 0.3\n"
      "printf '%s\\n' '" + device.substr(40) + "'\n"
      "printf '%s\\n' '{\"event\":\"polled\",\"id\":2,\"count\":0}'\n"
      "exit 4\n",
      true);
  AgentClient agent;
  ASSERT_TRUE(agent.Start({script})) << agent.Error();
  EXPECT_TRUE(agent.Running());
  std::vector<Event> events = EventsUntilGone(&agent, 10000);
  ASSERT_EQ(4u, events.size());
  EXPECT_EQ(EventKind::kReady, events[0].kind);
  EXPECT_EQ(EventKind::kDevice, events[1].kind);
  EXPECT_STREQ("0012ABCD", events[1].device.serial);
  EXPECT_STREQ("zmeth0", events[1].adapter.name);
  EXPECT_EQ(24, events[1].adapter.prefix_len);
  EXPECT_EQ(EventKind::kPolled, events[2].kind);
  EXPECT_EQ(2, events[2].id);
  EXPECT_EQ(EventKind::kGone, events[3].kind);
  EXPECT_EQ("the agent ended (exit status 4)", events[3].message);
  EXPECT_EQ(events[3].message, agent.Error());
  EXPECT_FALSE(agent.Running());
  EXPECT_EQ(0, agent.Scan({}, 0)) << "no request for an agent that is gone";
}

// What the client writes is what the agent's reader takes, request by request.
TEST(AgentClient, WritesRequestsTheAgentReads) {
  testutil::Watchdog dog(20, "a stand-in agent that records its input");
  TempDir dir;
  const std::string record = dir.path() + "/requests";
  // exec puts cat in the shell's place, so the process the client watches is the one that reads
  // the requests. The second string given to Start reaches the script as $1. Programs are named by
  // full path because no PATH is passed on.
  const std::string script = dir.Write("agent", "#!/bin/sh\nexec /bin/cat > \"$1\"\n", true);
  AgentClient agent;
  ASSERT_TRUE(agent.Start({script, record})) << agent.Error();

  // Zeroed first, because the memcmp below compares the whole structure: fields left unset and the
  // bytes behind each string's end must come back as zeros.
  device_info device = {};
  std::strcpy(device.product, "KX2");
  std::strcpy(device.serial, "2D000613");
  std::strcpy(device.mac, "02:00:5e:10:00:0d");
  std::strcpy(device.ip, "198.18.0.16");
  std::strcpy(device.netmask, "255.255.255.0");
  // The elements of a braced list are evaluated from left to right, so the requests are made in
  // the order written and get the ids 1 to 8. The kinds below must keep the same order. An id of 0
  // would mean a refused request.
  const int64_t ids[] = {agent.SetLogLevel(2),       agent.Scan({"zmeth0"}, 1500),
                         agent.Cancel(),             agent.Poll(),
                         agent.Check(device),        agent.Configure(device, true),
                         agent.ListAdapters({}),     agent.Quit()};
  const zmagent::RequestKind kinds[] = {
      zmagent::RequestKind::kLogLevel, zmagent::RequestKind::kScan,
      zmagent::RequestKind::kCancel,   zmagent::RequestKind::kPoll,
      zmagent::RequestKind::kCheck,    zmagent::RequestKind::kConfigure,
      zmagent::RequestKind::kAdapters, zmagent::RequestKind::kQuit};
  for (size_t i = 0; i < 8; i++) EXPECT_EQ(static_cast<int64_t>(i + 1), ids[i]);
  agent.CloseInput();  // cat ends at the end of its input
  std::vector<Event> events = EventsUntilGone(&agent, 10000);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(EventKind::kGone, events.back().kind);

  // Read only after the gone event: cat has ended by then, so the file holds everything it took.
  std::istringstream lines(ReadFile(record));
  std::string line;
  size_t count = 0;
  while (std::getline(lines, line)) {
    zmagent::Request request;
    zmagent::RequestError error;
    // Checked before count is used as an index, so an extra line fails the test instead of reading
    // past the two arrays. Too few lines are caught by the count after the loop.
    ASSERT_LT(count, 8u) << line;
    ASSERT_TRUE(zmagent::ParseRequest(line, &request, &error)) << line << ": " << error.message;
    EXPECT_EQ(kinds[count], request.kind) << line;
    EXPECT_EQ(ids[count], request.id) << line;
    if (request.kind == zmagent::RequestKind::kConfigure) {
      EXPECT_TRUE(request.force);
      EXPECT_EQ(0, std::memcmp(&device, &request.device, sizeof device));
    }
    if (request.kind == zmagent::RequestKind::kScan) {
      EXPECT_EQ(std::vector<std::string>{"zmeth0"}, request.interfaces);
      EXPECT_EQ(1500, request.quiet_ms);
    }
    count++;
  }
  EXPECT_EQ(8u, count);
}

// The agent starts with nothing of the caller's environment.
TEST(AgentClient, StartsTheAgentWithAnEmptyEnvironment) {
  testutil::Watchdog dog(20, "env as the agent");
  setenv("ZM_CALLERS_SECRET", "1", 1);
  AgentClient agent;
  // env is started directly, since a shell in between could add variables of its own and spoil the
  // count of events.
  ASSERT_TRUE(agent.Start({"/usr/bin/env"})) << agent.Error();
  std::vector<Event> events = EventsUntilGone(&agent, 10000);
  unsetenv("ZM_CALLERS_SECRET");
  // Every variable env printed would be a line the client cannot read.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(1u, events.size()) << events[0].message;
  EXPECT_EQ(EventKind::kGone, events[0].kind);
  EXPECT_EQ("the agent ended (exit status 0)", events[0].message);
}

// An agent that neither reads nor writes: requests pile up to the bound,
// then are refused; no call waits; Stop ends it within its time.
TEST(AgentClient, NeverWaitsForAnAgentThatDoesNotRead) {
  testutil::Watchdog dog(30, "a stand-in agent that does not read");
  AgentClient agent;
  ASSERT_TRUE(agent.Start({"/bin/sleep", "60"})) << agent.Error();
  device_info device = {};
  std::strcpy(device.serial, "0012ABCD");
  size_t accepted = 0;
  double longest_ms = 0;
  // Configure returns 0 once a request is refused, which ends the loop; 5000 is only a ceiling in
  // case the queue never refuses. The time covers both the queuing and the pump, as either could
  // block on a full socket.
  for (int i = 0; i < 5000; i++) {
    const auto start = Clock::now();
    const bool queued = agent.Configure(device, false) != 0;
    agent.Pump();
    const double ms = MsSince(start);
    longest_ms = std::max(longest_ms, ms);
    if (!queued) break;
    accepted++;
  }
  EXPECT_GT(accepted, 100u) << "the socket and the queue take a good many";
  EXPECT_LT(accepted, 5000u) << "the queue is bounded";
  EXPECT_LT(longest_ms, 100.0) << "a request and a pump never wait for the agent";
  Event event;
  EXPECT_FALSE(agent.NextEvent(&event));
  EXPECT_TRUE(agent.Running());

  const auto start = Clock::now();
  // sleep never looks at its input and would run for a minute, so closing the input cannot end it.
  // Signal 9 is SIGKILL, which a process can neither catch nor ignore.
  agent.Stop(300);
  EXPECT_LT(MsSince(start), 3000.0);
  EXPECT_FALSE(agent.Running());
  EXPECT_EQ("the agent ended (killed by signal 9)", agent.Error());
}

// An agent that writes faster than the caller takes events: each pump
// reads a bounded amount, so the caller's loop keeps turning.
TEST(AgentClient, EachPumpReadsABoundedAmount) {
  testutil::Watchdog dog(60, "a stand-in agent that floods");
  TempDir dir;
  const std::string line = R"({"event":"log","level":0,"text":"some message of the library"})";
  // yes repeats the line without end and head stops after 20000, so the number of log events to
  // expect is exact.
  const std::string script = dir.Write(
      "agent", "#!/bin/sh\n/usr/bin/yes '" + line + "' | /usr/bin/head -n 20000\n", true);
  AgentClient agent;
  ASSERT_TRUE(agent.Start({script})) << agent.Error();
  size_t logs = 0;
  size_t most_in_one_pump = 0;
  bool gone = false;
  const auto start = Clock::now();
  while (!gone && MsSince(start) < 30000) {
    agent.Pump();
    size_t this_pump = 0;
    Event event;
    while (agent.NextEvent(&event)) {
      if (event.kind == EventKind::kLog) {
        EXPECT_EQ("some message of the library", event.text);
        this_pump++;
      }
      gone = event.kind == EventKind::kGone;
    }
    logs += this_pump;
    most_in_one_pump = std::max(most_in_one_pump, this_pump);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(gone);
  EXPECT_EQ(20000u, logs);
  // The line has 62 characters, 63 bytes with its newline. Were the bound 6300 bytes, a pump would
  // complete about 100 lines, and the formula would allow 6300 / 62 + 1 = 102. The added one
  // leaves room for a line begun in an earlier pump and ended in this one.
  EXPECT_LE(most_in_one_pump, zmagent::kMaxReadPerPump / line.size() + 1);
}

TEST(AgentClient, LinesItCannotReadBecomeInvalidEvents) {
  testutil::Watchdog dog(20, "a stand-in agent that writes garbage");
  TempDir dir;
  // head and tr make 70000 letters, and the echo after them ends these as one line. That line must
  // give one invalid event, not one for each piece read, and the client must pick up again at the
  // next line to read the ready event.
  const std::string script = dir.Write(
      "agent",
      "#!/bin/sh\n"
      "echo 'garbage'\n"
      "/usr/bin/head -c 70000 /dev/zero | /usr/bin/tr '\\0' a; echo\n"
      "echo '" + std::string(kReady) + "'\n",
      true);
  AgentClient agent;
  ASSERT_TRUE(agent.Start({script})) << agent.Error();
  std::vector<Event> events = EventsUntilGone(&agent, 10000);
  ASSERT_EQ(4u, events.size());
  EXPECT_EQ(EventKind::kInvalid, events[0].kind);
  EXPECT_NE(std::string::npos, events[0].message.find("garbage")) << events[0].message;
  EXPECT_EQ(EventKind::kInvalid, events[1].kind);
  EXPECT_NE(std::string::npos, events[1].message.find("longer than")) << events[1].message;
  EXPECT_EQ(EventKind::kReady, events[2].kind);
  EXPECT_EQ(EventKind::kGone, events[3].kind);
}

TEST(AgentClient, SaysWhyTheAgentCannotStart) {
  TempDir dir;
  AgentClient agent;
  EXPECT_FALSE(agent.Start({dir.path() + "/none"}));
  EXPECT_NE(std::string::npos, agent.Error().find("No such file")) << agent.Error();
  EXPECT_FALSE(agent.Running());
  const std::string plain = dir.Write("plain", "#!/bin/sh\n", false);
  EXPECT_FALSE(agent.Start({plain}));
  EXPECT_NE(std::string::npos, agent.Error().find("Permission denied")) << agent.Error();
  EXPECT_EQ(0, agent.Poll());
}

// Found beside the program (a build tree) first, else where an
// installation keeps it relative to the program's folder.
TEST(AgentClient, FindsTheAgentFromTheProgramsFolder) {
  TempDir dir;
  const std::string bin = dir.path() + "/usr/bin";
  const std::string installed = AgentClient::InstalledPath(bin);
  EXPECT_EQ(bin + "/../libexec/zmifsetup/zmifsetup-agent", installed) << "as /usr/bin and /usr/libexec";
  const std::string libexec = installed.substr(0, installed.rfind('/'));
  // The bin folder is made first: the installed path goes through bin/.., which resolves only when
  // bin exists.
  ASSERT_EQ(0, std::system(("mkdir -p '" + bin + "' '" + libexec + "'").c_str()));
  EXPECT_EQ("", AgentClient::FindAgent(bin));
  dir.Write("usr/bin/../libexec/zmifsetup/zmifsetup-agent", "#!/bin/sh\n", true);
  EXPECT_EQ(installed, AgentClient::FindAgent(bin));
  const std::string beside = dir.Write("usr/bin/zmifsetup-agent", "#!/bin/sh\n", false);
  EXPECT_EQ(installed, AgentClient::FindAgent(bin)) << "not executable: passed over";
  // Only the mode changes here, so the next result shows that the choice depends on the permission
  // to execute and is made anew at each call.
  chmod(beside.c_str(), 0755);
  EXPECT_EQ(beside, AgentClient::FindAgent(bin));
}

}  // namespace
