/*
 * agentsession.h - one session with zmifsetup-agent, the one way both the
 * window and zmifctl reach the devices: on this machine, or on another
 * through ssh.  The agent at the other end is trusted no more than a
 * device on the wire.
 *
 * AgentSession starts the agent (AgentClient does the talking: lines,
 * parsing, never blocking), checks its announcement and protocol, numbers
 * the requests, sends a request again after a refusal for the agent's
 * request rate, keeps the silence limit, and bounds what the agent can
 * make the caller hold or wait for:
 *   - an event line (kMaxEventLine), the bytes and events taken per step,
 *     the standard error read per step and the lines of it kept (client);
 *   - the devices of one scan (and late answers of one poll, adapters of
 *     one list), and a scan's time: the agent's own ceiling plus a margin;
 *   - every index and count of an answer against what was asked: a batch
 *     whose end counts other records than were sent, an index at or above
 *     that count, or more sent than asked.
 * A breach ends the connection with one kGone event whose message is one
 * line ("the agent on HOST sent ...: connection closed"); the events
 * before it, devices already found included, have been handed over.
 *
 * The stepping face (Step, Next) never waits: the window's loop.  The
 * blocking face (Wait, Await) waits with deadlines: zmifctl.  A request's
 * events carry the id its call returned, also after it was sent again.
 *
 *     AgentSession session;
 *     if (!session.Start(path)) report(session.Error());
 *     int64_t scan = session.Scan({}, 0);
 *     ... session.Step(); while (session.Next(&event)) handle(event);
 */
#ifndef ZMAGENT_AGENTSESSION_H
#define ZMAGENT_AGENTSESSION_H

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "agentclient.h"

namespace zmagent {

// The most devices one scan may report (and late answers one poll,
// adapters one list): far beyond any segment, small enough to hold.
constexpr size_t kMaxSessionDevices = 65536;
// The agent ends a scan at its ceiling: 30 s, or six quiet periods when
// that is longer (the library's rule).  A scan still running this long
// after the ceiling is the agent's fault.
constexpr int kScanCeilingMs = 30000;
constexpr int kScanMarginMs = 5000;
// The agent's ceiling for a scan with this quiet period (0: the default).
int AgentScanCeilingMs(int quiet_ms);

struct SessionLimits {
  // A request unanswered, or a running scan silent, this long: the agent
  // is stuck and is ended.
  int silence_ms = 10000;
  // Events handed over by one Step; the rest wait for the next.
  size_t events_per_step = 256;
  size_t devices_per_scan = kMaxSessionDevices;
  // A scan's deadline from its request; 0: AgentScanCeilingMs + kScanMarginMs.
  int scan_deadline_ms = 0;
  // A request refused for the agent's rate is sent again after this.
  int resend_after_ms = 250;
};

class AgentSession {
 public:
  explicit AgentSession(const SessionLimits& limits = SessionLimits());
  AgentSession(const AgentSession&) = delete;
  AgentSession& operator=(const AgentSession&) = delete;

  // Starts the agent at agent_path here, or on another machine through
  // ssh.  False, with Error() saying why, when it could not be started.
  bool Start(const std::string& agent_path);
  bool StartThroughSsh(const SshRoute& route);

  bool Running() const { return client_.Running(); }
  bool Remote() const { return client_.Remote(); }
  // The agent's "ready" of this protocol has come.
  bool Announced() const { return announced_; }
  pid_t Pid() const { return client_.Pid(); }
  // "the agent" or "the agent on HOST": how messages name the other end.
  const std::string& Who() const { return who_; }
  // Why it could not start, how it ended, or the breach that ended it.
  const std::string& Error() const;
  // The session ended the connection for what the agent sent (or did not).
  bool Breached() const { return breached_; }
  // ... because it stayed silent past the silence limit (a breach too).
  bool Silenced() const { return silenced_; }
  // The descriptor that becomes readable when the agent has written; -1
  // when a step is due anyway (events wait here, a request is to be sent
  // again, the output has ended) or none runs.
  int EventFd() const;
  // Lines the remote end wrote to standard error since the last call.
  std::vector<std::string> TakeRemoteErrorLines() { return client_.TakeRemoteErrorLines(); }

  // Requests whose answers are awaited and checked: the id their events
  // carry, 0 when the request could not be queued.
  int64_t Scan(const std::vector<std::string>& interfaces, int quiet_ms);
  int64_t Poll();
  int64_t Check(const device_info& request);
  int64_t Configure(const device_info& request, bool force);
  int64_t CheckBatch(const std::vector<device_info>& requests);
  int64_t ConfigureBatch(const std::vector<device_info>& requests, bool force);
  int64_t ListAdapters(const std::vector<std::string>& interfaces);
  // Requests whose answers nobody awaits.
  int64_t Cancel() { return client_.Cancel(); }
  int64_t SetLogLevel(int level) { return client_.SetLogLevel(level); }
  int64_t Quit() { return client_.Quit(); }
  // The request's answer has not come yet (and the session runs).
  bool Awaiting(int64_t id) const;
  // The request was refused for the rate and waits to be sent again.
  bool Resending(int64_t id) const;
  // Awaits the request no more: its later events pass unchecked.
  void Forget(int64_t id) { Finish(id); }

  // Stepping face: moves what can be moved now and checks it; never waits.
  void Step();
  // The next checked event, in the agent's order; false when none waits.
  bool Next(Event* event);
  // Events wait to be checked or taken (also after the agent has ended).
  bool EventsWaiting() const { return !ready_.empty() || client_.QueuedEvents() > 0; }

  // Blocking face: waits up to wait_ms for the agent to write, then steps.
  void Wait(int wait_ms);
  // Waits until request id is answered (its events are in Next), at most
  // wait_ms (negative: the session's own limits only).  False when the
  // time ran out or the session ended first.
  bool Await(int64_t id, int wait_ms);

  // Closes the agent's input so that it ends; its output is still read.
  void CloseInput() { client_.CloseInput(); }
  // Ends the agent (waiting up to wait_ms), forgetting everything.
  void Stop(int wait_ms = kStopWaitMs);

 private:
  using Clock = std::chrono::steady_clock;
  enum class Asked { kScan, kPoll, kAdapters, kBatch, kOther };
  struct Tracked {
    Asked asked = Asked::kOther;
    std::function<int64_t()> send;  // sends it (again), giving the wire's id
    size_t records = 0;             // a batch's
    size_t items = 0;               // devices, late answers, adapters taken so far
    bool resend = false;
    Clock::time_point resend_at;
    Clock::time_point deadline;  // a scan's
    int deadline_ms = 0;         // 0: none
  };

  int64_t Track(Asked asked, std::function<int64_t()> send, size_t records = 0,
                int quiet_ms = 0);
  void Reset();
  void ResendDue();
  void TakeEvent(Event event);
  bool CheckAnnouncement(const Event& event);
  bool Checked(Tracked* tracked, const Event& event);
  bool CheckBatchEnd(const Tracked& tracked, const Event& event);
  void Finish(int64_t handle);
  void CheckTime();
  void End(const std::string& what);

  SessionLimits limits_;
  AgentClient client_;
  std::string who_ = "the agent";
  bool announced_ = false;
  bool breached_ = false;
  bool silenced_ = false;
  std::string breach_;
  std::map<int64_t, Tracked> tracked_;   // by the id the caller knows
  std::map<int64_t, int64_t> wire_ids_;  // the wire's id -> the caller's
  std::deque<Event> ready_;              // checked, for Next
  Clock::time_point last_word_;
};

}  // namespace zmagent

#endif  // ZMAGENT_AGENTSESSION_H
