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

}  // namespace

FloodResult FloodAgent(segment::Segment* segment, const FloodOptions& options) {
  FloodResult result;
  int input[2];
  int output[2];
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
    result.error = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  char* argv[] = {const_cast<char*>(options.agent.c_str()), nullptr};
  char* env[] = {nullptr};
  pid_t pid = -1;
  int spawned = -1;
  // The agent keeps the namespace it starts in.
  if (segment->Enter()) {
    spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, env);
    segment->Leave();
  }
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  close(output[1]);
  if (spawned != 0) {
    result.error = "the agent did not start: " +
                   (spawned > 0 ? std::string(std::strerror(spawned)) : segment->error());
    close(input[1]);
    close(output[0]);
    return result;
  }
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

}  // namespace agentflood
