/*
 * agentsession.cpp - requests tracked from their sending to their answer,
 * and every event checked against what was asked before anyone sees it.
 */
#include "agentsession.h"

#include <poll.h>

#include <algorithm>
#include <utility>

namespace zmagent {
namespace {

// The longest a blocking wait sleeps before it looks at the time again
// (the silence limit, a scan's deadline, a request to send again): a
// fraction of each, and few enough wake-ups for an idle wait to cost
// nothing.  The agent's writing ends the sleep at once.
constexpr int kWaitSliceMs = 50;
// A library message as kept: the event line's size bounds it anyway.
constexpr size_t kMaxLogText = 1024;

// Rounds up, so a short limit never reads as none: 2500 ms gives "3 s" and 50 ms gives "1 s".
std::string Seconds(int ms) { return std::to_string((ms + 999) / 1000) + " s"; }

}  // namespace

// Upper bound for a scan's length, from its quiet time. A quiet_ms of 0 or less counts as 5000,
// giving 6 * 5000 = 30000 ms unless kScanCeilingMs is larger; larger values are cut to kMaxQuietMs
// first, which also bounds the product. Track adds kScanMarginMs to this for its deadline.
int AgentScanCeilingMs(int quiet_ms) {
  const int quiet = quiet_ms > 0 ? std::min(quiet_ms, kMaxQuietMs) : 5000;
  return std::max(kScanCeilingMs, 6 * quiet);
}

AgentSession::AgentSession(const SessionLimits& limits) : limits_(limits) {}

// Clears what an earlier connection left, its breach text included, so that Error() speaks of the
// new one. Both ways of starting call it before the client starts.
void AgentSession::Reset() {
  announced_ = false;
  breached_ = false;
  silenced_ = false;
  breach_.clear();
  tracked_.clear();
  wire_ids_.clear();
  ready_.clear();
  last_word_ = Clock::now();
}

bool AgentSession::Start(const std::string& agent_path) {
  Reset();
  who_ = "the agent";
  return client_.Start({agent_path});
}

bool AgentSession::StartThroughSsh(const SshRoute& route) {
  Reset();
  who_ = "the agent on " + RouteLabel(route);
  return client_.StartThroughSsh(route);
}

// A breach found here takes precedence over the client's text, because End has stopped the client
// itself and only breach_ tells the reason.
const std::string& AgentSession::Error() const { return breached_ ? breach_ : client_.Error(); }

// Gives -1 whenever the descriptor alone cannot tell the caller when to step: events already read
// would raise no new readiness, a request to send again becomes due by time, and an ended output
// would be readable for ever. The caller then has to step by a timer.
int AgentSession::EventFd() const {
  if (!ready_.empty() || client_.QueuedEvents() > 0 || client_.OutputEnded()) return -1;
  for (const auto& entry : tracked_)
    if (entry.second.resend) return -1;
  return client_.EventFd();
}

// ---- Requests ---------------------------------------------------------------------------

int64_t AgentSession::Track(Asked asked, std::function<int64_t()> send, size_t records,
                            int quiet_ms) {
  // The request is queued first, and nothing is recorded when the client refuses it, so an id of 0
  // leaves no trace here.
  const int64_t id = send();
  if (id == 0) return 0;
  Tracked tracked;
  tracked.asked = asked;
  // Kept so that ResendDue can repeat the request. The callers' lambdas capture by copy, so the
  // interfaces and records remain valid after the caller's own are gone.
  tracked.send = std::move(send);
  tracked.records = records;
  // Only scans get a deadline of their own; for other requests deadline_ms keeps its default and
  // the silence limit applies. It is set once, so time spent waiting to send again counts against
  // it.
  if (asked == Asked::kScan) {
    const int limit = limits_.scan_deadline_ms > 0 ? limits_.scan_deadline_ms
                                                   : AgentScanCeilingMs(quiet_ms) + kScanMarginMs;
    tracked.deadline = Clock::now() + std::chrono::milliseconds(limit);
    tracked.deadline_ms = limit;
  }
  // Has to be tested before the insertion below. A further request does not restart the silence
  // while others are still awaited.
  if (tracked_.empty()) last_word_ = Clock::now();  // the silence counts from the first request
  tracked_[id] = std::move(tracked);
  // The first id serves both as the caller's handle and as the id on the wire; they differ only
  // after a request is sent again.
  wire_ids_[id] = id;
  return id;
}

int64_t AgentSession::Scan(const std::vector<std::string>& interfaces, int quiet_ms) {
  return Track(Asked::kScan, [=] { return client_.Scan(interfaces, quiet_ms); }, 0, quiet_ms);
}

int64_t AgentSession::Poll() {
  return Track(Asked::kPoll, [this] { return client_.Poll(); });
}

int64_t AgentSession::Check(const device_info& request) {
  return Track(Asked::kOther, [=] { return client_.Check(request); });
}

int64_t AgentSession::Configure(const device_info& request, bool force) {
  return Track(Asked::kOther, [=] { return client_.Configure(request, force); });
}

int64_t AgentSession::CheckBatch(const std::vector<device_info>& requests) {
  return Track(Asked::kBatch, [=] { return client_.CheckBatch(requests); }, requests.size());
}

int64_t AgentSession::ConfigureBatch(const std::vector<device_info>& requests, bool force) {
  return Track(Asked::kBatch, [=] { return client_.ConfigureBatch(requests, force); },
               requests.size());
}

int64_t AgentSession::ListAdapters(const std::vector<std::string>& interfaces) {
  return Track(Asked::kAdapters, [=] { return client_.ListAdapters(interfaces); });
}

// Turns false when the request is answered, and also when the connection ends, since that clears
// tracked_.
bool AgentSession::Awaiting(int64_t id) const { return id != 0 && tracked_.count(id) > 0; }

bool AgentSession::Resending(int64_t id) const {
  const auto found = tracked_.find(id);
  return found != tracked_.end() && found->second.resend;
}

// A request refused for the rate goes again; one that cannot be queued
// again is answered here, as the agent would refuse it.
void AgentSession::ResendDue() {
  const Clock::time_point now = Clock::now();
  // Handles are collected here because Finish erases from tracked_, which would invalidate the
  // loop's iterator.
  std::vector<int64_t> failed;
  for (auto& entry : tracked_) {
    Tracked& tracked = entry.second;
    if (!tracked.resend || now < tracked.resend_at) continue;
    tracked.resend = false;
    const int64_t wire = tracked.send();
    if (wire == 0) {
      failed.push_back(entry.first);
      continue;
    }
    // The repeated request has a new id on the wire, yet the caller keeps the first: handle 3 sent
    // again as 7 gives wire_ids_[7] = 3, and TakeEvent turns events for 7 back into events for 3.
    wire_ids_[wire] = entry.first;
  }
  for (int64_t handle : failed) {
    Finish(handle);
    Event refused;
    refused.kind = EventKind::kError;
    refused.has_id = true;
    refused.id = handle;
    refused.reason = "not_sent";
    refused.message = "the request could not be sent again: " + client_.Error();
    ready_.push_back(std::move(refused));
  }
}

// Removes the handle with all its wire ids, as a request sent again has several. This keeps the
// rule TakeEvent relies on: each entry in wire_ids_ leads to an entry in tracked_.
void AgentSession::Finish(int64_t handle) {
  tracked_.erase(handle);
  for (auto it = wire_ids_.begin(); it != wire_ids_.end();)
    it = it->second == handle ? wire_ids_.erase(it) : std::next(it);
}

// ---- Steps ------------------------------------------------------------------------------

void AgentSession::Step() {
  // Repeats come before Pump so that they can leave in this same step. Time is checked last, so
  // that events which have just arrived renew last_word_ before the silence is measured.
  if (client_.Pid() <= 0 || breached_) return;
  ResendDue();
  client_.Pump();
  Event event;
  // At most events_per_step events are taken; the rest stay in the client for the next step. A
  // breach ends the loop before another event is drawn.
  for (size_t taken = 0; taken < limits_.events_per_step && !breached_ && client_.NextEvent(&event);
       taken++)
    TakeEvent(std::move(event));
  if (!breached_) CheckTime();
}

bool AgentSession::Next(Event* event) {
  if (ready_.empty()) return false;
  *event = std::move(ready_.front());
  ready_.pop_front();
  return true;
}

// Sleeps one slice at most, even for a longer wait_ms, and returns at once when events wait or the
// connection is over. A caller wanting the full time has to loop, as Await does.
void AgentSession::Wait(int wait_ms) {
  // A request queued since the last step leaves before the sleep, not after.
  Step();
  if (!ready_.empty() || client_.QueuedEvents() > 0 || wait_ms <= 0 || client_.Pid() <= 0 ||
      breached_)
    return;
  // The second entry is passed to poll only when the remote error descriptor is open; otherwise
  // its revents stays 0 and the test below can still read it.
  struct pollfd fds[2] = {{client_.EventFd(), POLLIN, 0}, {client_.RemoteErrorFd(), POLLIN, 0}};
  const nfds_t count = client_.RemoteErrorFd() >= 0 ? 2 : 1;
  const int slice = std::min(wait_ms, kWaitSliceMs);
  // An output that has closed stays "ready": then the end is awaited.
  if (poll(fds, count, slice) > 0 && !(fds[0].revents & POLLIN) && !(fds[1].revents & POLLIN))
    poll(nullptr, 0, slice);
  Step();
}

// True means that nothing more is awaited for id, not that it succeeded: an error, a lost
// connection or an unknown id also gives true. The events themselves are still to be taken with
// Next. A negative wait_ms sets no limit.
bool AgentSession::Await(int64_t id, int wait_ms) {
  const Clock::time_point start = Clock::now();
  for (;;) {
    Step();
    if (!Awaiting(id)) return true;
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    if (wait_ms >= 0 && waited >= wait_ms) return false;
    Wait(wait_ms >= 0 ? static_cast<int>(wait_ms - waited) : kWaitSliceMs);
  }
}

// Ends the connection on the caller's behalf: events not yet taken are dropped and no kGone is
// queued. A breach already recorded stays readable through Error().
void AgentSession::Stop(int wait_ms) {
  client_.Stop(wait_ms);
  tracked_.clear();
  wire_ids_.clear();
  ready_.clear();
}

// ---- Checks -----------------------------------------------------------------------------

void AgentSession::TakeEvent(Event event) {
  last_word_ = Clock::now();
  // Handled before the announcement check, since a connection may end without ever announcing
  // itself. The requests are dropped without an error for each; this one event stands for them
  // all.
  if (event.kind == EventKind::kGone) {
    tracked_.clear();
    wire_ids_.clear();
    ready_.push_back(std::move(event));
    return;
  }
  if (event.kind == EventKind::kInvalid) {
    End("sent " + ShownRemoteText(event.message));
    return;
  }
  if (!announced_ && !CheckAnnouncement(event)) return;
  if (event.kind == EventKind::kLog) event.text = ShownRemoteText(event.text, kMaxLogText);
  const auto wire = event.has_id ? wire_ids_.find(event.id) : wire_ids_.end();
  if (wire != wire_ids_.end()) {
    const int64_t handle = wire->second;
    Tracked& tracked = tracked_[handle];
    // Kept from the caller, who sees only a later answer. The old wire id stays mapped until
    // Finish.
    if (event.kind == EventKind::kError && event.reason == "rate_limited") {
      tracked.resend = true;
      tracked.resend_at = Clock::now() + std::chrono::milliseconds(limits_.resend_after_ms);
      return;
    }
    // After a false result End has cleared tracked_, so the reference is dead and must not be
    // touched again.
    if (!Checked(&tracked, event)) return;
    event.id = handle;
    const EventKind kind = event.kind;
    // Decided before Finish, which destroys what tracked refers to. An error answers any kind of
    // request; otherwise only the closing event of its own kind does, so a scan stays tracked
    // through its devices until kScanEnd.
    const bool answered =
        kind == EventKind::kError ||
        (tracked.asked == Asked::kScan && kind == EventKind::kScanEnd) ||
        (tracked.asked == Asked::kPoll && kind == EventKind::kPolled) ||
        (tracked.asked == Asked::kAdapters && kind == EventKind::kAdaptersDone) ||
        (tracked.asked == Asked::kBatch && kind == EventKind::kBatchEnd) ||
        (tracked.asked == Asked::kOther &&
         (kind == EventKind::kCheck || kind == EventKind::kConfigured));
    if (answered) Finish(handle);
  }
  ready_.push_back(std::move(event));
}

// The agent's first word is its announcement of this protocol.
bool AgentSession::CheckAnnouncement(const Event& event) {
  if (event.kind != EventKind::kReady) {
    End(std::string("sent '") + EventName(event.kind) + "' before its announcement");
    return false;
  }
  if (event.protocol != kProtocolVersion) {
    End("speaks protocol " + std::to_string(event.protocol) + ", this program protocol " +
        std::to_string(kProtocolVersion) + " (install both from the same version)");
    return false;
  }
  announced_ = true;
  return true;
}

// False, with the connection ended, when the event breaks a bound of what
// was asked.
bool AgentSession::Checked(Tracked* tracked, const Event& event) {
  // The limit itself is allowed: with 100, the 101st item ends the connection. One counter is
  // enough because a request is of one kind, and the kind is tested before the counter moves.
  const size_t most = limits_.devices_per_scan;
  switch (event.kind) {
    case EventKind::kDevice:
      if (tracked->asked == Asked::kScan && ++tracked->items > most) {
        End("sent more than " + std::to_string(most) + " devices in one scan");
        return false;
      }
      return true;
    case EventKind::kLate:
      if (tracked->asked == Asked::kPoll && ++tracked->items > most) {
        End("sent more than " + std::to_string(most) + " late answers to one poll");
        return false;
      }
      return true;
    case EventKind::kAdapter:
      if (tracked->asked == Asked::kAdapters && ++tracked->items > most) {
        End("sent more than " + std::to_string(most) + " adapters in one list");
        return false;
      }
      return true;
    case EventKind::kBatchCheck:
      if (tracked->asked == Asked::kBatch &&
          (event.index < 0 || static_cast<size_t>(event.index) >= tracked->records)) {
        End("sent the check of record " + std::to_string(event.index) + " of a batch of " +
            std::to_string(tracked->records));
        return false;
      }
      return true;
    case EventKind::kBatchEnd:
      return tracked->asked != Asked::kBatch || CheckBatchEnd(*tracked, event);
    default:
      return true;
  }
}

// A batch's end counts the records sent, no more left than that, and
// names only those records as unsent.
bool AgentSession::CheckBatchEnd(const Tracked& tracked, const Event& event) {
  const std::string of = " of a batch of " + std::to_string(tracked.records);
  if (event.count < 0 || static_cast<size_t>(event.count) != tracked.records) {
    End("sent the end of a batch of " + std::to_string(event.count) + " records for one of " +
        std::to_string(tracked.records));
    return false;
  }
  // The order matters: sent is compared with records first, because the unsigned subtraction after
  // it would wrap if sent were larger. With 5 records and 3 sent, at most 2 may be named unsent.
  if (event.sent < 0 || static_cast<size_t>(event.sent) > tracked.records ||
      event.unsent.size() > tracked.records - static_cast<size_t>(event.sent)) {
    End("sent the end of a batch with " + std::to_string(event.sent) + " records sent and " +
        std::to_string(event.unsent.size()) + " unsent" + of);
    return false;
  }
  for (int index : event.unsent) {
    if (index < 0 || static_cast<size_t>(index) >= tracked.records) {
      End("sent record " + std::to_string(index) + " as unsent" + of);
      return false;
    }
  }
  return true;
}

// A scan past its deadline, or an agent silent past the limit while
// answers are awaited.
void AgentSession::CheckTime() {
  if (!client_.Running() || tracked_.empty()) return;
  const Clock::time_point now = Clock::now();
  // End clears tracked_ and so ends the life of this loop's entry; the text is built before the
  // call and the return follows directly.
  for (const auto& entry : tracked_) {
    if (entry.second.deadline_ms > 0 && now > entry.second.deadline) {
      End("did not end a scan within " + Seconds(entry.second.deadline_ms));
      return;
    }
  }
  // Through ssh the client bounds the wait for the announcement.
  if (client_.Remote() && !client_.Announced()) return;
  // Any event renews last_word_, log lines and rate refusals included, so this measures complete
  // silence rather than slow answers.
  if (now - last_word_ > std::chrono::milliseconds(limits_.silence_ms)) {
    silenced_ = true;
    End("sent nothing for " + Seconds(limits_.silence_ms));
  }
}

void AgentSession::End(const std::string& what) {
  breached_ = true;
  breach_ = who_ + " " + what + ": connection closed";
  // Waits no time for the agent to end, so a caller's loop is not held up. Events still in the
  // client are lost, while those already in ready_ were checked and reach the caller before the
  // kGone added below.
  client_.Stop(0);
  tracked_.clear();
  wire_ids_.clear();
  Event gone;
  gone.kind = EventKind::kGone;
  gone.message = breach_;
  ready_.push_back(std::move(gone));
}

}  // namespace zmagent
