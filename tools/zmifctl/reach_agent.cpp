/*
 * reach_agent.cpp - the devices through zmifsetup-agent (Linux): the agent
 * of this machine, found as the window finds it (beside the program in a
 * build tree, else installed in libexec), or the agent of another machine,
 * which ssh starts there (--via).  zmifctl itself never captures: the
 * agent alone holds the capture right, and its request rate and scan lock
 * cover zmifctl as they cover the window.  The two routes differ in the
 * start only.
 *
 * One session (zmagent::AgentSession, the window's too) serves the whole
 * command: the agent keeps the devices of its last scan, so that set's
 * checks and request go to the scan they follow.  The session checks and
 * bounds what the agent sends, sends a request refused for the rate again
 * and ends an agent that stays silent; here each request waits for its
 * answer (the session's blocking face).  What the connection cannot do is
 * said in the session's and the client's words, with exit status 5.
 */
#include <limits.h>
#include <net/if.h>
#include <unistd.h>


#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>

#include "agentsession.h"
#include "commands.h"
#include "console.h"
#include "reach.h"

namespace zmifctl {
namespace {

using zmagent::AgentClient;
using zmagent::AgentSession;
using zmagent::Event;
using zmagent::EventKind;
using Clock = std::chrono::steady_clock;

// The longest single wait on the connection.
constexpr int kSliceMs = 50;
// How long a check, a set-up request, a poll or the list of adapters may
// take, and how long a running scan may stay silent.
constexpr int kAnswerWaitMs = 10000;
// The agent's messages: errors only, or up to details with -v.
constexpr int kQuietLogLevel = -1;
constexpr int kVerboseLogLevel = 2;

zmagent::SessionLimits CommandLimits() {
  zmagent::SessionLimits limits;
  limits.silence_ms = kAnswerWaitMs;
  return limits;
}

// The folder of zmifctl's own executable, where the agent is looked for.
std::string ProgramDir() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  const std::string self(path, static_cast<size_t>(length));
  const size_t slash = self.rfind('/');
  return slash == std::string::npos ? "." : self.substr(0, slash);
}

// Names that are no adapter of this machine are refused before any scan:
// the agent would only say that no usable adapter was found.
bool CheckInterfaces(const Options& options) {
  for (const std::string& name : options.interfaces) {
    if (if_nametoindex(name.c_str()) == 0) {
      Complain("--interface '" + SafeText(name) + "': no such interface");
      return false;
    }
  }
  return true;
}

int MsSince(Clock::time_point start) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// What a request waits for: Take sees each event that answers it (its id)
// and says when the answer is complete.
struct Awaited {
  std::function<int64_t()> send;  // sends the request, giving its id
  std::function<bool(const Event&)> take;
  bool ends_on_stop = false;  // a stop signal (--watch) ends the wait
};

class Agent : public Reach {
 public:
  // label: the host's ("" for this machine).
  explicit Agent(const std::string& label) : label_(label), agent_(CommandLimits()) {}

  ~Agent() override {
    if (agent_.Running()) {
      agent_.Quit();
      agent_.Step();
    }
    agent_.Stop();
    HoldLogLines(nullptr);
  }

  // Starts the agent of this machine and waits for its announcement.
  int ConnectHere() {
    const std::string dir = ProgramDir();
    const std::string path = AgentClient::FindAgent(dir);
    if (path.empty()) {
      Complain("the agent " + std::string(zmagent::kAgentName) + " is missing (neither " + dir +
               "/" + zmagent::kAgentName + " nor " + AgentClient::InstalledPath(dir) +
               " exists): reinstall the zmifctl package");
      return kExitError;
    }
    if (!agent_.Start(path)) {
      Complain(agent_.Error() + ": reinstall the zmifctl package");
      return kExitError;
    }
    return AwaitAnnouncement();
  }

  // Starts ssh and waits for the agent's announcement.
  int ConnectThrough(const zmagent::SshRoute& route) {
    if (!agent_.StartThroughSsh(route)) {
      Complain(agent_.Error());
      return kExitConnection;
    }
    return AwaitAnnouncement();
  }

  int AwaitAnnouncement() {
    const Clock::time_point start = Clock::now();
    while (!agent_.Announced()) {
      Event event;
      while (agent_.Next(&event))
        if (!Common(event)) return kExitConnection;
      if (!agent_.Running() && !agent_.EventsWaiting()) return kExitConnection;
      Turn(kSliceMs);
      // Through ssh the client bounds the wait; here, the silence limit.
      if (label_.empty() && MsSince(start) > kAnswerWaitMs) {
        Complain("the agent did not announce itself within " +
                 std::to_string(kAnswerWaitMs / 1000) + " s");
        return kExitConnection;
      }
    }
    agent_.SetLogLevel(Verbose() ? kVerboseLogLevel : kQuietLogLevel);
    return kExitOk;
  }

  int Scan(const Options& options, const AwaitedDevices& awaited, ScanResult* result) override {
    std::deque<DeviceRow> found;  // the newest answer first, as the library lists
    AwaitedDevices answers = awaited;
    Event end;
    std::string refused;
    std::vector<std::string> held;
    *result = ScanResult();
    // Until the scan has begun, the library's lines about adapters it
    // cannot use are held: a scan that fails says why in one line instead.
    if (!Verbose()) HoldLogLines(&held);
    const bool terminal = StderrIsTerminal();
    const Clock::time_point began = Clock::now();
    Awaited scan;
    scan.send = [&] { return agent_.Scan(options.interfaces, options.quiet_ms); };
    scan.take = [&](const Event& event) {
      if (event.kind == EventKind::kDevice || event.kind == EventKind::kProgress) {
        HoldLogLines(nullptr);
        WriteLogLines(held);
        held.clear();
      }
      if (event.kind == EventKind::kDevice) {
        found.push_front(Row(event));
        // Every awaited device has answered: the agent ends the scan, and
        // its end follows.
        if (answers.Heard(event.device)) agent_.Cancel();
      }
      if (event.kind == EventKind::kProgress && terminal)
        ShowProgress(ProgressText(event.status.found, event.status.ms_left));
      if (event.kind == EventKind::kScanEnd) end = event;
      if (event.kind == EventKind::kError) refused = event.message;
      return event.kind == EventKind::kScanEnd || event.kind == EventKind::kError;
    };
    // A stop signal (caught only while several sites are scanned) ends the
    // scan with what was found.
    scan.ends_on_stop = true;
    const int waited = Ask(scan);
    HoldLogLines(nullptr);
    if (waited == kExitConnection) {
      // Said in one line; the devices found before it are kept.
      if (terminal) ClearProgress();
      result->rows.assign(found.begin(), found.end());
    }
    if (waited != kExitOk) return waited;
    if (end.kind != EventKind::kScanEnd && refused.empty()) {
      result->rows.assign(found.begin(), found.end());
      result->incomplete = true;
      return kExitOk;
    }
    if (!refused.empty()) {
      Complain(Said(SafeText(refused)));
      return kExitError;
    }
    if (end.status.state == SCAN_ENDED_FAILED) {
      Complain(Said(FailureText(end.status)));
      return kExitError;
    }
    WriteLogLines(held);
    if (terminal) {
      ClearProgress();
      std::fprintf(stderr, "%s\n",
                   SummaryText(end.status.found, end.status.adapters, MsSince(began)).c_str());
    }
    result->rows.assign(found.begin(), found.end());
    result->incomplete = ScanMayMissDevices(end.status);
    result->adapters_without_link = LinkLines(end.link_text, label_);
    return kExitOk;
  }

  int TakeLateAnswers(std::vector<DeviceRow>* rows) override {
    Awaited poll;
    poll.send = [this] { return agent_.Poll(); };
    poll.ends_on_stop = true;
    poll.take = [&](const Event& event) {
      if (event.kind == EventKind::kLate) rows->push_back(Row(event));
      return event.kind == EventKind::kPolled || event.kind == EventKind::kError;
    };
    return Ask(poll);
  }

  int Check(const device_info& request, setup_check* check) override {
    Event answer;
    Awaited ask;
    ask.send = [&] { return agent_.Check(request); };
    ask.take = [&](const Event& event) {
      answer = event;
      return event.kind == EventKind::kCheck || event.kind == EventKind::kError;
    };
    const int waited = Ask(ask);
    if (waited != kExitOk) return waited;
    if (answer.kind != EventKind::kCheck) return CouldNotCheck(answer);
    *check = answer.check;
    return kExitOk;
  }

  int Send(const device_info& request, bool force) override {
    Event answer;
    Awaited ask;
    ask.send = [&] { return agent_.Configure(request, force); };
    ask.take = [&](const Event& event) {
      answer = event;
      return event.kind == EventKind::kConfigured || event.kind == EventKind::kError;
    };
    const int waited = Ask(ask);
    if (waited != kExitOk) {
      Complain("whether the request to " + std::string(request.serial) + " (" + request.mac +
               ") left before that is not known");
      return waited;
    }
    if (answer.kind == EventKind::kConfigured) return kExitOk;
    Complain(Said("the request to " + std::string(request.serial) + " (" + request.mac +
                  ") was not sent: " + SafeText(answer.message)));
    return kExitError;
  }

  int CheckBatch(const std::vector<device_info>& requests,
                 std::vector<setup_check>* checks) override {
    Event answer;
    const int status =
        AskBatch([&] { return agent_.CheckBatch(requests); }, requests, checks, &answer);
    if (status != kExitOk) return status;
    return answer.kind == EventKind::kBatchEnd ? kExitOk : CouldNotCheck(answer);
  }

  int SendBatch(const std::vector<device_info>& requests, bool force,
                std::vector<setup_check>* checks, std::vector<int>* sent) override {
    sent->assign(requests.size(), 0);
    Event answer;
    const int status =
        AskBatch([&] { return agent_.ConfigureBatch(requests, force); }, requests, checks, &answer);
    if (status == kExitConnection) {
      Complain("whether the requests left before that is not known");
      return status;
    }
    if (status != kExitOk) return status;
    if (answer.kind != EventKind::kBatchEnd) {
      Complain(Said("the requests were not sent: " + SafeText(answer.message)));
      return kExitError;
    }
    // The session has checked the answer against the batch: its count is
    // the batch's, and each index below it.
    sent->assign(requests.size(), 1);
    for (int index : answer.unsent) (*sent)[index] = 0;
    return kExitOk;
  }

  int ListAdapters(const Options& options, std::vector<adapter_info>* adapters) override {
    std::string refused;
    Awaited ask;
    ask.send = [&] { return agent_.ListAdapters(options.interfaces); };
    ask.take = [&](const Event& event) {
      if (event.kind == EventKind::kAdapter) adapters->push_back(event.adapter);
      if (event.kind == EventKind::kError) refused = event.message;
      return event.kind == EventKind::kAdaptersDone || event.kind == EventKind::kError;
    };
    const int waited = Ask(ask);
    if (waited != kExitOk) return waited;
    if (refused.empty()) return kExitOk;
    Complain(Said(SafeText(refused)));
    return kExitError;
  }

  std::string HostLabel() const override { return label_; }

 private:
  // A message of the agent's, with the host it came from.
  std::string Said(const std::string& text) const {
    return label_.empty() ? text : label_ + ": " + text;
  }

  DeviceRow Row(const Event& event) const {
    return DeviceRow{event.device, AdapterName(label_, event.adapter.name)};
  }

  int CouldNotCheck(const Event& answer) {
    Complain(Said("the new settings could not be checked: " + SafeText(answer.message)));
    return kExitError;
  }

  // Asks for a batch request: the checks of its records arrive one event
  // each, by index, before its end (or an error) in *answer.
  int AskBatch(const std::function<int64_t()>& send, const std::vector<device_info>& requests,
               std::vector<setup_check>* checks, Event* answer) {
    checks->assign(requests.size(), setup_check());
    if (requests.empty() || requests.size() > static_cast<size_t>(zmagent::kMaxBatchDevices)) {
      Complain(Said("the agent takes 1 to " + std::to_string(zmagent::kMaxBatchDevices) +
                    " set-ups at once, not " + std::to_string(requests.size())));
      return kExitError;
    }
    Awaited ask;
    ask.send = send;
    ask.take = [&](const Event& event) {
      // The session has checked the index against the batch.
      if (event.kind == EventKind::kBatchCheck) (*checks)[event.index] = event.check;
      if (event.kind == EventKind::kBatchEnd || event.kind == EventKind::kError) {
        *answer = event;
        return true;
      }
      return false;
    };
    return Ask(ask);
  }

  // The cause of a failed scan in the library's words, as the agent sent
  // them.
  static std::string FailureText(const scan_status& status) {
    char text[512];
    if (scan_failure_text(&status, text, sizeof text) != 0) return "the scan failed";
    return SafeText(text);
  }

  // Waits up to wait_ms for the agent (its events then wait in the
  // session) and shows what the remote end wrote to standard error.
  void Turn(int wait_ms) {
    agent_.Wait(wait_ms);
    for (const std::string& line : agent_.TakeRemoteErrorLines()) {
      if (!Verbose()) continue;
      ClearProgress();
      std::fprintf(stderr, "[ssh] %s\n", line.c_str());
    }
  }

  // What every event may be, whoever waits: a message of the library,
  // a line that could not be read, the end of the connection.
  bool Common(const Event& event) {
    switch (event.kind) {
      case EventKind::kLog:
        log_message(event.level, "%s", event.text.c_str());
        return true;
      case EventKind::kInvalid:
        // The session ends the connection for such a line.
        return true;
      case EventKind::kGone:
        Complain(event.message);
        return false;
      default:
        return true;
    }
  }

  // Sends the request and hands its answers to awaited.take until it says
  // the answer is complete.  kExitOk then; kExitConnection (said why) when
  // the connection ended, the agent stayed silent too long or sent what
  // the session does not take.  The events are taken from the session one
  // at a time, in place: those after the answer stay there for the next
  // request.
  int Ask(const Awaited& awaited) {
    const int64_t id = awaited.send();
    if (id == 0) return Lost();
    Event event;
    for (;;) {
      while (agent_.Next(&event)) {
        if (!Common(event)) return kExitConnection;
        if (!event.has_id || event.id != id) continue;  // another request's, or none
        if (awaited.take(event)) return kExitOk;
      }
      if (awaited.ends_on_stop && g_stop) return kExitOk;
      if (!agent_.Running() && !agent_.EventsWaiting()) return kExitConnection;
      Turn(kSliceMs);
    }
  }

  int Lost() {
    Complain(!agent_.Error().empty() ? agent_.Error()
             : label_.empty()        ? "the agent has ended"
                                     : "the connection to " + label_ + " has ended");
    return kExitConnection;
  }

  std::string label_;
  AgentSession agent_;
};

}  // namespace

std::unique_ptr<Reach> LocalReach(const Options& options, bool, int* status) {
  if (!CheckInterfaces(options)) {
    *status = kExitError;
    return nullptr;
  }
  std::unique_ptr<Agent> agent(new Agent(""));
  *status = agent->ConnectHere();
  if (*status != kExitOk) return nullptr;
  return std::unique_ptr<Reach>(agent.release());
}

std::unique_ptr<Reach> RemoteReach(const Options& options, int* status) {
  zmagent::SshRoute route;
  std::string error;
  if (!zmagent::MakeSshRoute(options.via, options.ssh_command, options.remote_agent, &route,
                             &error)) {
    Complain(error);
    *status = kExitError;
    return nullptr;
  }
  std::unique_ptr<Agent> remote(new Agent(zmagent::RouteLabel(route)));
  *status = remote->ConnectThrough(route);
  if (*status != kExitOk) return nullptr;
  return std::unique_ptr<Reach>(remote.release());
}

}  // namespace zmifctl
