/*
 * reach_remote.cpp - the devices on another machine's adapters (--via),
 * through the zmifsetup-agent that ssh starts there.
 *
 * One connection serves the whole command: the agent keeps the devices of
 * its last scan, so that set's checks and request go to the scan they
 * follow.  Each request waits for its answer a bounded time; a scan, which
 * reports its progress four times a second, for as long as words keep
 * coming.  What the connection cannot do is said in the words of the
 * agent client (the host, and ssh's own line), with exit status 5.
 */
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>

#include "agentclient.h"
#include "commands.h"
#include "console.h"
#include "reach.h"

namespace zmifctl {
namespace {

using zmagent::AgentClient;
using zmagent::Event;
using zmagent::EventKind;
using Clock = std::chrono::steady_clock;

// The longest single wait on the connection.
constexpr int kSliceMs = 50;
// How long a check, a set-up request, a poll or the list of adapters may
// take, and how long a running scan may stay silent.
constexpr int kAnswerWaitMs = 10000;
// A request refused for the agent's request rate is sent again after this.
constexpr int kResendAfterMs = 250;
// The agent's messages: errors only, or up to details with -v.
constexpr int kQuietLogLevel = -1;
constexpr int kVerboseLogLevel = 2;

int MsSince(Clock::time_point start) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// What a request waits for: Take sees each event that answers it (its id)
// and says when the answer is complete.
struct Awaited {
  std::function<int64_t()> send;  // sends the request, giving its id
  std::function<bool(const Event&)> take;
  bool silence_limit = false;  // the limit counts from the last word, not the start
  bool ends_on_stop = false;   // a stop signal (--watch) ends the wait
};

class Remote : public Reach {
 public:
  explicit Remote(const zmagent::SshRoute& route)
      : route_(route), label_(zmagent::RouteLabel(route)) {}

  ~Remote() override {
    if (agent_.Running()) {
      agent_.Quit();
      agent_.Pump();
    }
    agent_.Stop();
    HoldLogLines(nullptr);
  }

  // Starts ssh and waits for the agent's announcement.
  int Connect() {
    if (!agent_.StartThroughSsh(route_)) {
      Complain(agent_.Error());
      return kExitConnection;
    }
    while (!agent_.Announced()) {
      if (!Turn(kSliceMs)) return kExitConnection;
    }
    agent_.SetLogLevel(Verbose() ? kVerboseLogLevel : kQuietLogLevel);
    return kExitOk;
  }

  int Scan(const Options& options, const AwaitedDevices& awaited, ScanResult* result) override {
    std::deque<DeviceRow> found;  // the newest answer first, as the library lists
    AwaitedAnswers answers(awaited);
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
    scan.silence_limit = true;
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
    const int waited = Ask(scan);
    HoldLogLines(nullptr);
    if (waited != kExitOk) return waited;
    if (!refused.empty()) {
      Complain(label_ + ": " + SafeText(refused));
      return kExitError;
    }
    if (end.status.state == SCAN_ENDED_FAILED) {
      Complain(label_ + ": " + FailureText(end.status));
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
    Complain(label_ + ": the request to " + request.serial + " (" + request.mac +
             ") was not sent: " + SafeText(answer.message));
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
      Complain(label_ + ": the requests were not sent: " + SafeText(answer.message));
      return kExitError;
    }
    sent->assign(requests.size(), 1);
    for (int index : answer.unsent)
      if (index >= 0 && static_cast<size_t>(index) < sent->size()) (*sent)[index] = 0;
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
    Complain(label_ + ": " + SafeText(refused));
    return kExitError;
  }

  std::string HostLabel() const override { return label_; }

 private:
  DeviceRow Row(const Event& event) const {
    return DeviceRow{event.device, AdapterName(label_, event.adapter.name)};
  }

  int CouldNotCheck(const Event& answer) {
    Complain(label_ + ": the new settings could not be checked: " + SafeText(answer.message));
    return kExitError;
  }

  // Asks for a batch request: the checks of its records arrive one event
  // each, by index, before its end (or an error) in *answer.
  int AskBatch(const std::function<int64_t()>& send, const std::vector<device_info>& requests,
               std::vector<setup_check>* checks, Event* answer) {
    checks->assign(requests.size(), setup_check());
    if (requests.empty() || requests.size() > static_cast<size_t>(zmagent::kMaxBatchDevices)) {
      Complain(label_ + ": the agent takes 1 to " + std::to_string(zmagent::kMaxBatchDevices) +
               " set-ups at once, not " + std::to_string(requests.size()));
      return kExitError;
    }
    Awaited ask;
    ask.send = send;
    ask.take = [&](const Event& event) {
      if (event.kind == EventKind::kBatchCheck && event.index >= 0 &&
          static_cast<size_t>(event.index) < checks->size())
        (*checks)[event.index] = event.check;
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

  // Waits up to wait_ms for the agent, then takes what it wrote.  False
  // (said why) once the connection is gone.
  bool Turn(int wait_ms) {
    if (agent_.EventFd() >= 0 && wait_ms > 0) {
      struct pollfd output = {agent_.EventFd(), POLLIN, 0};
      // An output that has closed stays ready: then the end is awaited.
      if (poll(&output, 1, wait_ms) > 0 && !(output.revents & POLLIN)) poll(nullptr, 0, wait_ms);
    }
    agent_.Pump();
    for (const std::string& line : agent_.TakeRemoteErrorLines()) {
      if (!Verbose()) continue;
      ClearProgress();
      std::fprintf(stderr, "[ssh] %s\n", line.c_str());
    }
    Event event;
    while (agent_.NextEvent(&event)) {
      last_word_ = Clock::now();
      if (!Common(event)) return false;
      pending_.push_back(event);
    }
    return agent_.Running() || !pending_.empty();
  }

  // What every event may be, whoever waits: a message of the library,
  // a line that could not be read, the end of the connection.
  bool Common(const Event& event) {
    switch (event.kind) {
      case EventKind::kLog:
        log_message(event.level, "%s", event.text.c_str());
        return true;
      case EventKind::kInvalid:
        Complain("the agent on " + label_ +
                 " wrote what zmifctl cannot read: " + SafeText(event.message));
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
  // the connection ended or the agent stayed silent too long.
  int Ask(const Awaited& awaited) {
    int64_t id = awaited.send();
    const Clock::time_point start = Clock::now();
    last_word_ = start;
    Clock::time_point resend_at = start;
    bool resend = false;
    for (;;) {
      if (id == 0 && !resend) return Lost();
      while (!pending_.empty()) {
        const Event event = pending_.front();
        pending_.pop_front();
        if (!event.has_id || event.id != id) continue;  // another request's, or none
        if (event.kind == EventKind::kError && event.reason == "rate_limited") {
          resend = true;
          resend_at = Clock::now() + std::chrono::milliseconds(kResendAfterMs);
          continue;
        }
        if (awaited.take(event)) return kExitOk;
      }
      if (awaited.ends_on_stop && g_stop) return kExitOk;
      if (resend && Clock::now() >= resend_at) {
        resend = false;
        id = awaited.send();
      }
      const int waited = MsSince(awaited.silence_limit ? last_word_ : start);
      if (waited > kAnswerWaitMs) return Silent();
      if (!Turn(kSliceMs)) return kExitConnection;
    }
  }

  int Lost() {
    Complain(agent_.Error().empty() ? "the connection to " + label_ + " has ended"
                                    : agent_.Error());
    return kExitConnection;
  }

  int Silent() {
    agent_.Stop(0);
    Complain("no answer from the agent on " + label_ + " for " +
             std::to_string(kAnswerWaitMs / 1000) + " s: the connection was ended");
    return kExitConnection;
  }

  zmagent::SshRoute route_;
  std::string label_;
  AgentClient agent_;
  std::deque<Event> pending_;  // taken from the connection, not yet handed to a request
  Clock::time_point last_word_;
};

}  // namespace

std::unique_ptr<Reach> RemoteReach(const Options& options, int* status) {
  zmagent::SshRoute route;
  std::string error;
  if (!zmagent::MakeSshRoute(options.via, options.ssh_command, options.remote_agent, &route,
                             &error)) {
    Complain(error);
    *status = kExitError;
    return nullptr;
  }
  std::unique_ptr<Remote> remote(new Remote(route));
  *status = remote->Connect();
  if (*status != kExitOk) return nullptr;
  return std::unique_ptr<Reach>(remote.release());
}

}  // namespace zmifctl
