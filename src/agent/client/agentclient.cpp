/*
 * agentclient.cpp - starting zmifsetup-agent, here or through ssh on
 * another machine, and talking to it without waiting.
 *
 * Requests go through one end of a socket pair (the agent's standard
 * input), written with MSG_NOSIGNAL, so that an agent that died never
 * raises SIGPIPE in the caller; events come back through a pipe (its
 * standard output).  Both ends here are non-blocking.
 */
#include "agentclient.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#ifndef ZM_AGENT_DIR_FROM_BINDIR
#define ZM_AGENT_DIR_FROM_BINDIR "../libexec/zmifsetup"
#endif

namespace zmagent {
namespace {

// How often Stop looks whether the agent has ended.
constexpr int kReapStepMs = 2;

// After its output closed, how long the agent may take to end before its
// end is reported all the same.
constexpr int kEndGraceMs = 2000;

bool IsExecutableFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

void SleepMs(int ms) {
  struct timespec pause = {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
}

Event ClientEvent(EventKind kind, const std::string& message) {
  Event event;
  event.kind = kind;
  event.message = message;
  return event;
}

// posix_spawn's settings for the agent: a process group of its own (a
// Ctrl-C meant for the window's terminal is not for it), no blocked
// signal, and the usual handling of the signals a caller may have changed.
// ssh gets a session of its own: without a controlling terminal it can
// ask nobody anything, whatever its options say, and its helpers (a
// ProxyCommand) share its process group, which Kill ends whole.
bool SpawnAttributes(posix_spawnattr_t* attributes, bool own_session) {
  if (posix_spawnattr_init(attributes) != 0) return false;
  sigset_t none;
  sigset_t usual;
  sigemptyset(&none);
  sigemptyset(&usual);
  for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&usual, signal);
  const short group = own_session ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
  posix_spawnattr_setflags(attributes, group | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(attributes, 0);
  posix_spawnattr_setsigmask(attributes, &none);
  posix_spawnattr_setsigdefault(attributes, &usual);
  return true;
}

}  // namespace

std::string DescribeWaitStatus(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

AgentClient::AgentClient() : reader_(kMaxEventLine), remote_error_reader_(kMaxRemoteErrorLine) {}

AgentClient::~AgentClient() { Stop(); }

std::string AgentClient::FindAgent(const std::string& program_dir) {
  const std::string beside = program_dir + "/" + kAgentName;
  if (IsExecutableFile(beside)) return beside;
  const std::string installed = InstalledPath(program_dir);
  if (IsExecutableFile(installed)) return installed;
  return "";
}

std::string AgentClient::InstalledPath(const std::string& program_dir) {
  return program_dir + "/" + ZM_AGENT_DIR_FROM_BINDIR + "/" + kAgentName;
}

bool AgentClient::Start(const std::vector<std::string>& argv) {
  if (Running()) {
    error_ = "the agent runs already";
    return false;
  }
  if (pid_ > 0) Stop(0);  // one that ended: reaped and forgotten
  if (argv.empty() || argv[0].empty()) {
    error_ = "no agent program named";
    return false;
  }
  Reset();
  int spawn_errno = 0;
  if (Spawn(argv, SpawnMode{false}, &spawn_errno)) return true;
  if (spawn_errno != 0) error_ = "cannot start " + argv[0] + ": " + std::strerror(spawn_errno);
  return false;
}

bool AgentClient::StartThroughSsh(const SshRoute& route) {
  if (Running()) {
    error_ = "the agent runs already";
    return false;
  }
  if (pid_ > 0) Stop(0);
  Reset();
  remote_ = true;
  route_ = route;
  if (route.ssh_command.empty() || route.ssh_command[0].empty()) {
    error_ = SshStartFailureText(route, ENOENT);
    return false;
  }
  int spawn_errno = 0;
  if (!Spawn(SshArgv(route), SpawnMode{true}, &spawn_errno)) {
    if (spawn_errno != 0) error_ = SshStartFailureText(route, spawn_errno);
    return false;
  }
  announce_deadline_ =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(route.announce_wait_ms);
  return true;
}

// Starts argv with its standard input and output connected here.  False
// with *spawn_errno set when it could not be started; false with
// *spawn_errno 0 and error_ set for a failure after it started.
bool AgentClient::Spawn(const std::vector<std::string>& argv, SpawnMode mode, int* spawn_errno) {
  int requests[2];           // [0] here, [1] the agent's standard input
  int events[2];             // [0] here, [1] the agent's standard output
  int errors[2] = {-1, -1};  // through ssh: [0] here, [1] its standard error
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, requests) != 0) {
    *spawn_errno = errno;
    return false;
  }
  if (pipe2(events, O_CLOEXEC) != 0) {
    *spawn_errno = errno;
    close(requests[0]);
    close(requests[1]);
    return false;
  }
  if (mode.through_ssh && pipe2(errors, O_CLOEXEC) != 0) {
    *spawn_errno = errno;
    for (int fd : {requests[0], requests[1], events[0], events[1]}) close(fd);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, requests[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, events[1], STDOUT_FILENO);
  if (mode.through_ssh) posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  posix_spawnattr_t attributes;
  const bool have_attributes = SpawnAttributes(&attributes, mode.through_ssh);

  std::vector<char*> args;
  for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);
  char* no_environment[] = {nullptr};
  pid_t pid = -1;
  const posix_spawnattr_t* chosen = have_attributes ? &attributes : nullptr;
  // ssh is the user's own program: found on PATH, with the user's
  // environment.  The local agent gets nothing of the caller's.
  const int failure =
      mode.through_ssh ? posix_spawnp(&pid, args[0], &actions, chosen, args.data(), environ)
                       : posix_spawn(&pid, args[0], &actions, chosen, args.data(), no_environment);
  posix_spawn_file_actions_destroy(&actions);
  if (have_attributes) posix_spawnattr_destroy(&attributes);
  close(requests[1]);
  close(events[1]);
  if (errors[1] >= 0) close(errors[1]);
  if (failure != 0) {
    close(requests[0]);
    close(events[0]);
    if (errors[0] >= 0) close(errors[0]);
    *spawn_errno = failure;
    return false;
  }
  pid_ = pid;
  request_fd_ = requests[0];
  event_fd_ = events[0];
  remote_error_fd_ = errors[0];
  input_open_ = true;
  if (!SetNonBlocking(request_fd_) || !SetNonBlocking(event_fd_) ||
      (remote_error_fd_ >= 0 && !SetNonBlocking(remote_error_fd_))) {
    error_ = std::string("cannot talk to the agent without waiting: ") + std::strerror(errno);
    *spawn_errno = 0;
    Stop(0);
    return false;
  }
  return true;
}

bool AgentClient::Running() const {
  return pid_ > 0 && !gone_reported_;
}

int64_t AgentClient::NextId() {
  last_id_ = last_id_ >= kMaxRequestId ? 1 : last_id_ + 1;
  return last_id_;
}

// An id refused with its line is not used again; ids only need to differ.
int64_t AgentClient::Send(int64_t id, const std::string& line) {
  return SendRaw(line) ? id : 0;
}

bool AgentClient::SendRaw(const std::string& bytes) {
  if (!Running() || !input_open_ || queued_.size() + bytes.size() > kMaxQueuedRequestBytes)
    return false;
  queued_ += bytes;
  return true;
}

int64_t AgentClient::Scan(const std::vector<std::string>& interfaces, int quiet_ms) {
  const int64_t id = NextId();
  return Send(id, ScanRequestLine(id, interfaces, quiet_ms));
}

int64_t AgentClient::Cancel() {
  const int64_t id = NextId();
  return Send(id, PlainRequestLine(RequestKind::kCancel, id));
}

int64_t AgentClient::Poll() {
  const int64_t id = NextId();
  return Send(id, PlainRequestLine(RequestKind::kPoll, id));
}

int64_t AgentClient::Check(const device_info& request) {
  const int64_t id = NextId();
  return Send(id, CheckRequestLine(id, request));
}

int64_t AgentClient::Configure(const device_info& request, bool force) {
  const int64_t id = NextId();
  return Send(id, ConfigureRequestLine(id, request, force));
}

int64_t AgentClient::CheckBatch(const std::vector<device_info>& requests) {
  if (requests.empty() || requests.size() > static_cast<size_t>(kMaxBatchDevices)) return 0;
  const int64_t id = NextId();
  return Send(id, CheckBatchRequestLine(id, requests));
}

int64_t AgentClient::ConfigureBatch(const std::vector<device_info>& requests, bool force) {
  if (requests.empty() || requests.size() > static_cast<size_t>(kMaxBatchDevices)) return 0;
  const int64_t id = NextId();
  return Send(id, ConfigureBatchRequestLine(id, requests, force));
}

int64_t AgentClient::ListAdapters(const std::vector<std::string>& interfaces) {
  const int64_t id = NextId();
  return Send(id, AdaptersRequestLine(id, interfaces));
}

int64_t AgentClient::SetLogLevel(int level) {
  const int64_t id = NextId();
  return Send(id, LogLevelRequestLine(id, level));
}

int64_t AgentClient::Quit() {
  const int64_t id = NextId();
  return Send(id, PlainRequestLine(RequestKind::kQuit, id));
}

void AgentClient::Pump() {
  if (pid_ <= 0) return;
  WriteRequests();
  ReadEvents();
  ReadRemoteErrors();
  TakeLines();
  CheckAnnounceTime();
  NoticeEnd();
}

void AgentClient::WriteRequests() {
  // Through ssh, nothing goes out before the agent is known to be there.
  if (remote_ && !announced_) return;
  while (input_open_ && !queued_.empty()) {
    const ssize_t sent =
        send(request_fd_, queued_.data(), queued_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      queued_.erase(0, static_cast<size_t>(sent));
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else {
      // EAGAIN: the agent reads later.  Anything else: it reads no more.
      if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) queued_.clear();
      return;
    }
  }
}

void AgentClient::ReadEvents() {
  size_t taken = 0;
  char buffer[8192];
  if (events_.size() >= kMaxQueuedEvents) return;
  while (!output_closed_ && taken < kMaxReadPerPump) {
    const ssize_t got = read(event_fd_, buffer, sizeof buffer);
    if (got > 0) {
      if (remote_ && !announced_ && met_.size() < kMaxMetBeforeAnnouncement)
        met_.append(buffer,
                    std::min(static_cast<size_t>(got), kMaxMetBeforeAnnouncement - met_.size()));
      reader_.Feed(buffer, static_cast<size_t>(got));
      taken += static_cast<size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    } else {
      reader_.Finish();
      output_closed_ = true;
      output_closed_at_ = std::chrono::steady_clock::now();
    }
  }
}

void AgentClient::TakeLines() {
  std::string line;
  LineReader::Result result;
  while (!gone_reported_ && (result = reader_.Next(&line)) != LineReader::kNone) {
    if (remote_ && !announced_ && !TakeAnnouncement(result, line)) return;
    if (result == LineReader::kTooLong) {
      events_.push_back(
          ClientEvent(EventKind::kInvalid,
                      "an event line longer than " + std::to_string(kMaxEventLine) + " bytes"));
      continue;
    }
    Event event;
    std::string error;
    if (!ParseEvent(line, &event, &error)) event = ClientEvent(EventKind::kInvalid, error);
    events_.push_back(std::move(event));
  }
}

// After the agent's output closed: once it has ended (or it keeps living
// past the grace period), one kGone event says how.
void AgentClient::NoticeEnd() {
  if (!output_closed_ || gone_reported_) return;
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - output_closed_at_);
  if (!Reap(false) && waited.count() < kEndGraceMs) return;
  if (remote_) {
    EndRemote(RemoteEndText());
    return;
  }
  error_ = reaped_ ? "the agent ended (" + DescribeWaitStatus(wait_status_) + ")"
                   : "the agent closed its output";
  events_.push_back(ClientEvent(EventKind::kGone, error_));
  gone_reported_ = true;
  CloseInput();
}

bool AgentClient::NextEvent(Event* event) {
  if (events_.empty()) return false;
  *event = std::move(events_.front());
  events_.pop_front();
  return true;
}

void AgentClient::CloseInput() {
  if (!input_open_) return;
  WriteRequests();  // what it can still take
  input_open_ = false;
  queued_.clear();
  shutdown(request_fd_, SHUT_WR);
}

bool AgentClient::Reap(bool wait) {
  if (reaped_) return true;
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t ended;
  do {
    ended = waitpid(pid_, &status, wait ? 0 : WNOHANG);
  } while (ended < 0 && errno == EINTR);
  if (ended == pid_ || (ended < 0 && errno == ECHILD)) {
    reaped_ = true;
    wait_status_ = ended == pid_ ? status : 0;
  }
  return reaped_;
}

void AgentClient::Stop(int wait_ms) {
  if (pid_ <= 0) {
    CloseFds();
    return;
  }
  CloseInput();
  // An agent told to end does so within milliseconds: look often.
  for (int waited = 0; !Reap(false) && waited < wait_ms; waited += kReapStepMs)
    SleepMs(kReapStepMs);
  if (!reaped_) {
    Kill();
    Reap(true);
  }
  if (error_.empty())
    error_ = remote_ ? SshLostText(route_, wait_status_, last_remote_error_)
                     : "the agent ended (" + DescribeWaitStatus(wait_status_) + ")";
  CloseFds();
  pid_ = -1;
  events_.clear();
  queued_.clear();
}

void AgentClient::Reset() {
  pid_ = -1;
  request_fd_ = -1;
  event_fd_ = -1;
  input_open_ = false;
  output_closed_ = false;
  reaped_ = false;
  gone_reported_ = false;
  wait_status_ = 0;
  queued_.clear();
  reader_ = LineReader(kMaxEventLine);
  events_.clear();
  error_.clear();
  remote_ = false;
  announced_ = false;
  route_ = SshRoute();
  remote_error_fd_ = -1;
  remote_error_reader_ = LineReader(kMaxRemoteErrorLine);
  remote_error_lines_.clear();
  last_remote_error_.clear();
  met_.clear();
}

void AgentClient::CloseFds() {
  if (request_fd_ >= 0) close(request_fd_);
  if (event_fd_ >= 0) close(event_fd_);
  if (remote_error_fd_ >= 0) close(remote_error_fd_);
  request_fd_ = -1;
  event_fd_ = -1;
  remote_error_fd_ = -1;
  input_open_ = false;
}

// ssh and whatever it started (a ProxyCommand) share its process group.
void AgentClient::Kill() {
  if (pid_ <= 0) return;
  kill(remote_ ? -pid_ : pid_, SIGKILL);
}

// ---- Through ssh -------------------------------------------------------------------------

std::vector<std::string> AgentClient::TakeRemoteErrorLines() {
  std::vector<std::string> lines(remote_error_lines_.begin(), remote_error_lines_.end());
  remote_error_lines_.clear();
  return lines;
}

// What the remote end has written to standard error, at most
// kMaxRemoteErrorReadPerPump bytes of it: a remote end that writes without
// end is read in steps, never all at once.
void AgentClient::ReadRemoteErrors() {
  char buffer[4096];
  size_t taken = 0;
  while (remote_error_fd_ >= 0 && taken < kMaxRemoteErrorReadPerPump) {
    const ssize_t got = read(remote_error_fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got > 0) {
      taken += static_cast<size_t>(got);
      remote_error_reader_.Feed(buffer, static_cast<size_t>(got));
    } else {
      if (got == 0) {  // closed: the last line may lack its line end
        remote_error_reader_.Finish();
        close(remote_error_fd_);
        remote_error_fd_ = -1;
      }
      break;
    }
  }
  std::string line;
  LineReader::Result result;
  while ((result = remote_error_reader_.Next(&line)) != LineReader::kNone) {
    if (result == LineReader::kTooLong)
      line = "(a line longer than " + std::to_string(kMaxRemoteErrorLine) + " bytes)";
    const std::string shown = ShownRemoteText(line, kMaxRemoteErrorLine);
    if (shown.find_first_not_of(' ') == std::string::npos) continue;
    last_remote_error_ = shown;
    remote_error_lines_.push_back(shown);
    if (remote_error_lines_.size() > kMaxRemoteErrorLines) remote_error_lines_.pop_front();
  }
}

// The first line through ssh must be the agent's announcement of this
// protocol.  False when it was not, and the connection is ended.
bool AgentClient::TakeAnnouncement(LineReader::Result result, const std::string& line) {
  Event event;
  std::string error;
  if (result == LineReader::kLine && ParseEvent(line, &event, &error) &&
      event.kind == EventKind::kReady) {
    if (event.protocol == kProtocolVersion) {
      announced_ = true;
      met_.clear();
      return true;
    }
    EndRemote(SshProtocolText(route_, event.protocol, event.version));
    return false;
  }
  EndRemote(SshNotTheAgentText(route_, result == LineReader::kLine ? line : met_));
  return false;
}

void AgentClient::CheckAnnounceTime() {
  if (!remote_ || announced_ || gone_reported_ || output_closed_) return;
  if (std::chrono::steady_clock::now() < announce_deadline_) return;
  EndRemote(SshSilentText(route_, met_));
}

// How a connection through ssh ended, once ssh has ended: what it (or the
// remote end) said last.
std::string AgentClient::RemoteEndText() {
  if (!reaped_) {
    Kill();
    Reap(true);
  }
  ReadRemoteErrors();  // the rest of what it wrote before it ended
  return announced_ ? SshLostText(route_, wait_status_, last_remote_error_)
                    : SshEndedEarlyText(route_, wait_status_, last_remote_error_);
}

// Ends the connection with one kGone event that says why.
void AgentClient::EndRemote(const std::string& message) {
  if (gone_reported_) return;
  if (!reaped_) {
    Kill();
    Reap(true);
  }
  error_ = message;
  events_.push_back(ClientEvent(EventKind::kGone, error_));
  gone_reported_ = true;
  CloseInput();
}

}  // namespace zmagent
