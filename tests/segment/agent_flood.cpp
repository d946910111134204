// agent_flood.cpp - the flood of agent_flood.h: one thread writes lines as
// fast as the rate allows (and the agent takes them), another reads the
// agent's events in small bites at its own rate, so that events keep
// waiting for the caller the whole time; the agent's memory is read from
// /proc once a second.
#include "agent_flood.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <thread>

namespace agentflood {
namespace {

using Clock = std::chrono::steady_clock;

// The reader takes this much at a time, then pauses as its rate allows.
constexpr size_t kReadBite = 16 * 1024;
constexpr size_t kWriteChunk = 64 * 1024;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A "VmRSS:"-style line of /proc/PID/status, in megabytes; -1 if missing.
double StatusMb(pid_t pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(name, 0) == 0) return std::stod(line.substr(name.size())) / 1000.0;  // kB
  return -1;
}

// Sleeps until done bytes at rate megabytes a second are due.
void Pace(Clock::time_point start, double done, double mb_s) {
  const double due = done / (mb_s * 1e6);
  const double ahead = due - SecondsSince(start);
  if (ahead > 0) std::this_thread::sleep_for(std::chrono::duration<double>(ahead));
}

// The agent on two pipes, started in the segment's workstation namespace:
// *to_agent is its input, *from_agent its output.  Empty on success.
std::string SpawnAgent(segment::Segment* segment, const std::string& agent, pid_t* pid,
                       int* to_agent, int* from_agent) {
  int input[2];
  int output[2];
  if (pipe2(input, O_CLOEXEC) != 0) return std::string("pipe: ") + std::strerror(errno);
  if (pipe2(output, O_CLOEXEC) != 0) {
    close(input[0]);
    close(input[1]);
    return std::string("pipe: ") + std::strerror(errno);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  char* argv[] = {const_cast<char*>(agent.c_str()), nullptr};
  char* env[] = {nullptr};
  int spawned = -1;
  // The agent keeps the namespace it starts in.
  if (segment->Enter()) {
    spawned = posix_spawn(pid, argv[0], &actions, nullptr, argv, env);
    segment->Leave();
  }
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  close(output[1]);
  if (spawned != 0) {
    close(input[1]);
    close(output[0]);
    return "the agent did not start: " +
           (spawned > 0 ? std::string(std::strerror(spawned)) : segment->error());
  }
  *to_agent = input[1];
  *from_agent = output[0];
  return "";
}

}  // namespace

FloodResult FloodAgent(segment::Segment* segment, const FloodOptions& options) {
  FloodResult result;
  pid_t pid = -1;
  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  result.error = SpawnAgent(segment, options.agent, &pid, &input[1], &output[0]);
  if (!result.error.empty()) return result;
  // Neither side may block the other's end: the writer waits in poll.
  fcntl(input[1], F_SETFL, O_NONBLOCK);
  signal(SIGPIPE, SIG_IGN);

  const Clock::time_point start = Clock::now();
  std::atomic<bool> stop(false);
  std::atomic<long long> written(0);
  std::atomic<long long> read_bytes(0);
  std::thread writer([&] {
    std::string chunk;
    const std::string line = options.line + "\n";
    while (chunk.size() + line.size() <= kWriteChunk) chunk += line;
    size_t at = 0;
    while (!stop) {
      Pace(start, static_cast<double>(written), options.write_mb_s);
      struct pollfd fd = {input[1], POLLOUT, 0};
      if (poll(&fd, 1, 50) <= 0) continue;
      const ssize_t n = write(input[1], chunk.data() + at, chunk.size() - at);
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        break;  // the agent ended
      }
      written += n;
      at = (at + static_cast<size_t>(n)) % chunk.size();
    }
  });
  std::thread reader([&] {
    char bite[kReadBite];
    while (!stop) {
      Pace(start, static_cast<double>(read_bytes), options.read_mb_s);
      struct pollfd fd = {output[0], POLLIN, 0};
      if (poll(&fd, 1, 50) <= 0) continue;
      const ssize_t n = read(output[0], bite, sizeof bite);
      if (n <= 0) break;
      read_bytes += n;
    }
  });

  int status = 0;
  bool ended = false;
  while (SecondsSince(start) < options.seconds && !ended) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) result.rss_mb.push_back(StatusMb(pid, "VmRSS:"));
  }
  result.still_running = !ended;
  if (!ended) {
    result.peak_rss_mb = StatusMb(pid, "VmHWM:");
    result.end_rss_mb = StatusMb(pid, "VmRSS:");
  }
  stop = true;
  writer.join();
  reader.join();
  close(input[1]);
  close(output[0]);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  result.written_mb = written / 1e6;
  result.read_mb = read_bytes / 1e6;
  result.ok = true;
  if (ended)
    result.error = "the agent ended during the flood (status " + std::to_string(status) + ")";
  return result;
}

namespace {

// Reads the agent's events until want (and id) arrives, the agent ends or
// the deadline passes; pauses and paces as the options say.
class EventReader {
 public:
  EventReader(int fd, const SlowScanOptions& options, SlowScanResult* result)
      : fd_(fd), options_(options), result_(result), lines_(zmagent::kMaxEventLine) {
    start_ = Clock::now();
  }

  bool Await(zmagent::EventKind want, int64_t id, Clock::time_point deadline,
             zmagent::Event* found) {
    for (;;) {
      std::string line;
      zmagent::LineReader::Result got;
      while ((got = lines_.Next(&line)) != zmagent::LineReader::kNone) {
        zmagent::Event event;
        std::string problem;
        if (got != zmagent::LineReader::kLine || !zmagent::ParseEvent(line, &event, &problem)) {
          result_->error = "an event the client cannot read: " + problem;
          return false;
        }
        Note(event);
        if (event.kind == want && event.has_id && event.id == id) {
          *found = event;
          return true;
        }
      }
      if (Clock::now() > deadline) {
        result_->error = std::string("no ") + zmagent::EventName(want) + " in time";
        return false;
      }
      Pace(start_, read_bytes_, options_.read_mb_s > 0 ? options_.read_mb_s : 1e6);
      struct pollfd fd = {fd_, POLLIN, 0};
      if (poll(&fd, 1, 50) <= 0) continue;
      char bite[kReadBite];
      const ssize_t n = read(fd_, bite, sizeof bite);
      if (n <= 0) {
        result_->error = "the agent ended";
        return false;
      }
      read_bytes_ += static_cast<double>(n);
      lines_.Feed(bite, static_cast<size_t>(n));
    }
  }

  double read_bytes() const { return read_bytes_; }

 private:
  void Note(const zmagent::Event& event) {
    if (event.kind != zmagent::EventKind::kDevice) return;
    result_->devices++;
    result_->distinct = result_->distinct && serials_.insert(event.device.serial).second;
    if (result_->devices == 1 && options_.pause_ms > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(options_.pause_ms));
      // The pause does not count against the reading rate.
      start_ += std::chrono::milliseconds(options_.pause_ms);
    }
  }

  int fd_;
  const SlowScanOptions& options_;
  SlowScanResult* result_;
  zmagent::LineReader lines_;
  Clock::time_point start_;
  double read_bytes_ = 0;
  std::set<std::string> serials_;
};

// Writes a request line whole (the pipe holds far more than one).
bool Send(int fd, const std::string& line) {
  return write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

}  // namespace

SlowScanResult SlowScan(segment::Segment* segment, const SlowScanOptions& options) {
  SlowScanResult result;
  pid_t pid = -1;
  int input = -1;
  int output = -1;
  result.error = SpawnAgent(segment, options.agent, &pid, &input, &output);
  if (!result.error.empty()) return result;
  signal(SIGPIPE, SIG_IGN);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(options.timeout_ms);
  EventReader reader(output, options, &result);
  zmagent::Event event;
  const bool served =
      Send(input, zmagent::LogLevelRequestLine(1, options.log_level)) &&
      reader.Await(zmagent::EventKind::kLogLevel, 1, deadline, &event) &&
      Send(input, zmagent::ScanRequestLine(2, {}, options.quiet_ms)) &&
      reader.Await(zmagent::EventKind::kScanEnd, 2, deadline, &result.end);
  if (served) {
    result.alive = Send(input, zmagent::PlainRequestLine(zmagent::RequestKind::kPoll, 3)) &&
                   reader.Await(zmagent::EventKind::kPolled, 3, deadline, &event);
    result.peak_rss_mb = StatusMb(pid, "VmHWM:");
  }
  result.read_mb = reader.read_bytes() / 1e6;
  close(input);
  close(output);
  int status = 0;
  const Clock::time_point closed = Clock::now();
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (SecondsSince(closed) > 5) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!served || !result.alive) {
    result.error += " (the agent's status " + std::to_string(status) + ")";
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace agentflood
