/*
 * agentclient.h - drives zmifsetup-agent from a program with an event
 * loop (the window), without ever blocking it.
 *
 * AgentClient starts the agent with an empty environment, queues requests
 * as lines, and in Pump moves what can be moved at once: queued requests
 * into the agent's input, the agent's output into events.  The caller
 * calls Pump from its loop (a timer, or when EventFd() becomes readable)
 * and takes the events with NextEvent.  No call waits for the agent,
 * except Stop, which waits a bounded time for it to end.
 *
 * The agent may also run on another machine, started there by ssh
 * (StartThroughSsh, sshroute.h): the same requests and events, and the
 * checks a connection to another machine needs (see there).
 *
 *     AgentClient agent;
 *     if (!agent.Start({AgentClient::FindAgent(dir)})) report(agent.Error());
 *     int scan = agent.Scan({}, 0);
 *     ... from the loop:
 *     agent.Pump();
 *     Event event;
 *     while (agent.NextEvent(&event)) handle(event);   // kDevice, kScanEnd, ...
 */
#ifndef ZMAGENT_AGENTCLIENT_H
#define ZMAGENT_AGENTCLIENT_H

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "agentproto.h"
#include "devlink.h"
#include "sshroute.h"

namespace zmagent {

// The agent's file name, beside the window in a build tree.
constexpr char kAgentName[] = "zmifsetup-agent";
// Requests waiting for the agent to read them; more are refused.  Room
// for the longest request line (a batch) several times over.
constexpr size_t kMaxQueuedRequestBytes = 4 * kMaxRequestLine;
// The agent's output taken in one Pump; the rest waits for the next.
constexpr size_t kMaxReadPerPump = 64 * 1024;
// Events read but not yet taken by NextEvent: while this many wait, Pump
// reads no more of the agent's output.
constexpr size_t kMaxQueuedEvents = 1024;
// The remote end's standard error read in one Pump; the rest waits (and
// the remote end with it, once the pipe is full).
constexpr size_t kMaxRemoteErrorReadPerPump = 16 * 1024;
// How long Stop waits for the agent to end by itself before killing it.
constexpr int kStopWaitMs = 2000;
// A line the remote end writes to standard error, and how many such lines
// wait for TakeRemoteErrorLines (older ones are dropped).
constexpr size_t kMaxRemoteErrorLine = 1024;
constexpr size_t kMaxRemoteErrorLines = 64;
// What the remote end wrote before the announcement, kept for a message.
constexpr size_t kMaxMetBeforeAnnouncement = 256;

class AgentClient {
 public:
  AgentClient();
  ~AgentClient();  // Stop()
  AgentClient(const AgentClient&) = delete;
  AgentClient& operator=(const AgentClient&) = delete;

  // Where the agent of a program whose executable lies in program_dir is:
  // program_dir/zmifsetup-agent (a build tree), else the installed one,
  // found from program_dir by the installation's layout
  // (/usr/bin -> /usr/libexec/zmifsetup/zmifsetup-agent).  "" when
  // neither is an executable file.
  static std::string FindAgent(const std::string& program_dir);
  // Where an installation keeps the agent of a program installed in
  // program_dir, whether it is there or not.
  static std::string InstalledPath(const std::string& program_dir);

  // Starts argv[0] (a path; the rest its arguments, e.g. a wrapper's)
  // with an empty environment, its standard input and output connected
  // here, its standard error shared.  False, with Error() saying why, when
  // it could not be started (no such file, no permission to run it) or
  // runs already.
  bool Start(const std::vector<std::string>& argv);
  // Starts the agent on another machine through ssh (SshArgv): ssh runs
  // with this process's environment (the user's keys, ssh-agent and
  // configuration), found on PATH, in a session of its own without a
  // terminal, with its standard error read here.  Requests wait here,
  // unsent, until the agent has announced itself: its "ready" event of
  // this protocol must be the first line.  A remote end that writes
  // anything else first, announces another protocol, says nothing within
  // route.announce_wait_ms, or ends, is ended and reported by one kGone
  // event whose message (and Error()) says what was met, in the words of
  // sshroute.h.  False, with Error() saying why, when ssh could not be run.
  bool StartThroughSsh(const SshRoute& route);
  // A connection through ssh (the last one started).
  bool Remote() const { return remote_; }
  // The agent's "ready" event has come.
  bool Announced() const { return announced_; }
  // The lines the remote end wrote to standard error since the last call
  // (ssh's own, the remote shell's, the agent's), made printable.
  std::vector<std::string> TakeRemoteErrorLines();
  // Started, and its end not yet seen.
  bool Running() const;
  pid_t Pid() const { return pid_; }
  // The descriptor the agent's events arrive on, for a watcher of the
  // caller's loop; -1 when not started.
  int EventFd() const { return event_fd_; }
  // Through ssh: the remote end's standard error, -1 once it has closed.
  int RemoteErrorFd() const { return remote_error_fd_; }
  // Events read and not yet taken.
  size_t QueuedEvents() const { return events_.size(); }
  // The agent's output has ended: EventFd() stays readable from now on.
  bool OutputEnded() const { return output_closed_; }

  // Requests.  Each is queued and sent by Pump; the result is the id its
  // events carry (1 and up), or 0 when the agent is not running or too
  // much waits unsent already.  quiet_ms 0: the agent's default.
  int64_t Scan(const std::vector<std::string>& interfaces, int quiet_ms);
  int64_t Cancel();
  int64_t Poll();
  int64_t Check(const device_info& request);
  int64_t Configure(const device_info& request, bool force);
  // A batch of 1 to kMaxBatchDevices set-up requests, checked together
  // (one batch_check event per request, then batch_end) or sent whole (the
  // same, or an error when the checks keep the batch back).  0 also for an
  // empty batch or one larger than that.
  int64_t CheckBatch(const std::vector<device_info>& requests);
  int64_t ConfigureBatch(const std::vector<device_info>& requests, bool force);
  int64_t ListAdapters(const std::vector<std::string>& interfaces);
  int64_t SetLogLevel(int level);
  int64_t Quit();
  // Queues bytes as they are (tests, and whatever speaks the protocol by
  // hand).  False when not running or the queue is full.
  bool SendRaw(const std::string& bytes);

  // Moves what can be moved without waiting: queued requests to the agent,
  // at most kMaxReadPerPump bytes of its output into events (none while
  // kMaxQueuedEvents wait), at most kMaxRemoteErrorReadPerPump bytes of
  // the remote end's standard error.  Once the
  // agent's output has closed and the agent has ended, one kGone event
  // tells how (Error() says the same).
  void Pump();
  // The next event in the order the agent wrote them; false when none is
  // waiting.  Lines the client cannot read come as kInvalid events.
  bool NextEvent(Event* event);

  // Closes the agent's input, so that it ends (after the events of a
  // cancelled scan); its output is still read by Pump.
  void CloseInput();
  // Closes the input, waits up to wait_ms for the agent to end, kills it
  // if it has not, and forgets it.  Events not yet taken are dropped.
  void Stop(int wait_ms = kStopWaitMs);

  // Why the agent could not start, or how it ended ("" while it runs).
  const std::string& Error() const { return error_; }

 private:
  struct SpawnMode {
    bool through_ssh;  // environment, PATH, own session, standard error read here
  };
  bool Spawn(const std::vector<std::string>& argv, SpawnMode mode, int* spawn_errno);
  int64_t Send(int64_t id, const std::string& line);
  void Reset();
  int64_t NextId();
  void WriteRequests();
  void ReadEvents();
  void TakeLines();
  void NoticeEnd();
  bool Reap(bool wait);
  void Kill();
  void CloseFds();
  // Connections through ssh.
  void ReadRemoteErrors();
  bool TakeAnnouncement(LineReader::Result result, const std::string& line);
  void CheckAnnounceTime();
  void EndRemote(const std::string& message);
  std::string RemoteEndText();

  pid_t pid_ = -1;
  int request_fd_ = -1;
  int event_fd_ = -1;
  bool input_open_ = false;
  bool output_closed_ = false;
  bool reaped_ = false;
  bool gone_reported_ = false;
  int wait_status_ = 0;
  std::chrono::steady_clock::time_point output_closed_at_;
  int64_t last_id_ = 0;
  std::string queued_;
  LineReader reader_;
  std::deque<Event> events_;
  std::string error_;

  bool remote_ = false;
  bool announced_ = false;
  SshRoute route_;
  int remote_error_fd_ = -1;
  LineReader remote_error_reader_;
  std::deque<std::string> remote_error_lines_;
  std::string last_remote_error_;  // the last one that was not blank
  std::string met_;                // the remote end's first bytes, before its announcement
  std::chrono::steady_clock::time_point announce_deadline_;
};

// How a process ended, in words: "exit status 3", "killed by signal 9".
std::string DescribeWaitStatus(int status);

}  // namespace zmagent

#endif  // ZMAGENT_AGENTCLIENT_H
