// The agent's limits as plain logic, without a process or a network: the
// rate of requests (time is an argument), the events held for a caller
// that reads slowly, and the scan lock its agents share (in processes of
// their own, as two users).
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>

#include "agent.h"
#include "eventqueue.h"
#include "ratelimit.h"
#include "scanlock.h"
#include "watchdog.h"

namespace {

using zmagent::Clock;
using zmagent::EventQueue;
using zmagent::ScanLock;
using zmagent::TokenBucket;

// ---- Requests ---------------------------------------------------------------------------

// Every row of the request table has its handler in the agent.
TEST(Agent, ServesEveryRequestOfTheTable) {
  size_t count = 0;
  const zmagent::RequestType* types = zmagent::RequestTypes(&count);
  for (size_t i = 0; i < count; i++) EXPECT_TRUE(zmagent::Agent::Serves(types[i].kind)) << types[i].name;
}

// ---- The rate ---------------------------------------------------------------------------

// A burst of two, then one a second, never more than the burst saved up.
TEST(TokenBucket, ABurstThenASteadyRate) {
  const struct {
    int at_ms;
    bool taken;
  } kSteps[] = {
      {0, true},     {0, true},     {0, false},  // the burst, then nothing
      {500, false},                              // half a token
      {1000, true},  {1000, false},              // one a second
      {1999, false}, {2000, true},
      {9000, true},  {9000, true},  {9000, false},  // seven seconds fill two, not seven
  };
  TokenBucket bucket(2, 1);
  const Clock::time_point start = Clock::now();
  for (const auto& step : kSteps)
    EXPECT_EQ(step.taken, bucket.Take(start + std::chrono::milliseconds(step.at_ms)))
        << "at " << step.at_ms << " ms";
}

// ---- Events held for the caller ----------------------------------------------------------

// A caller that always leaves some events unread: what was written is freed
// all the same, so what is held stays under twice what waits.
TEST(EventQueue, WhatWasWrittenIsFreedThoughSomeAlwaysWaits) {
  EventQueue queue(1 << 20);
  const std::string event(90, 'e');
  for (int round = 0; round < 10000; round++) {
    ASSERT_TRUE(queue.Add(event));
    if (queue.WaitingSize() > 1000) queue.Written(queue.WaitingSize() - 100);
    ASSERT_LE(queue.Held(), 2 * queue.WaitingSize() + event.size()) << "round " << round;
  }
  EXPECT_LT(queue.Held(), 2500u);
  // What waits comes out in order, whole.
  const std::string rest(queue.Waiting(), queue.WaitingSize());
  EXPECT_EQ(rest.find_first_not_of('e'), std::string::npos);
  queue.Written(queue.WaitingSize());
  EXPECT_EQ(0u, queue.Held());
}

TEST(EventQueue, HoldsNoMoreThanItsLimit) {
  EventQueue queue(1000);
  EXPECT_TRUE(queue.Add(std::string(600, 'a')));
  EXPECT_FALSE(queue.Add(std::string(401, 'b')));  // 1001 bytes: refused whole
  EXPECT_EQ(600u, queue.Held());
  EXPECT_TRUE(queue.Add(std::string(400, 'c')));  // exactly the limit
  queue.Written(500);
  EXPECT_TRUE(queue.Add(std::string(500, 'd')));  // room made by what was written
  EXPECT_EQ(1000u, queue.Held());
  EXPECT_EQ(std::string(100, 'a') + std::string(400, 'c') + std::string(500, 'd'),
            std::string(queue.Waiting(), queue.WaitingSize()));
  queue.Written(5000);  // no more than waits
  EXPECT_EQ(0u, queue.WaitingSize());
}

// ---- The scan lock ----------------------------------------------------------------------

// One holder at a time, whose process is named; released, it is free.
// Another prefix is another lock.
TEST(ScanLock, OneHolderAtATime) {
  const std::string prefix = "zmagent-test-" + std::to_string(getpid()) + ".";
  ScanLock first(prefix);
  ScanLock second(prefix);
  ScanLock elsewhere(prefix + "other.");
  std::string detail;
  ASSERT_EQ(ScanLock::Outcome::kTaken, first.Take(&detail)) << detail;
  EXPECT_TRUE(first.Held());
  EXPECT_EQ(ScanLock::Outcome::kTaken, first.Take(&detail)) << "taken again by its holder";
  EXPECT_EQ(ScanLock::Outcome::kBusy, second.Take(&detail));
  EXPECT_EQ("process " + std::to_string(getpid()), detail);
  EXPECT_FALSE(second.Held());
  EXPECT_EQ(ScanLock::Outcome::kTaken, elsewhere.Take(&detail)) << detail;
  first.Release();
  EXPECT_FALSE(first.Held());
  EXPECT_EQ(ScanLock::Outcome::kTaken, second.Take(&detail)) << detail;
}

// The user of the table's agents, and another one.
constexpr uid_t kUser = 54321;
constexpr uid_t kOtherUser = 54322;

// A process of its own running as uid, as an agent of that user would, that
// takes and releases a scan lock (of the agents' own prefix) when told.
class LockProcess {
 public:
  explicit LockProcess(uid_t uid) {
    int commands[2];
    int answers[2];
    if (pipe(commands) != 0 || pipe(answers) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(commands[1]);
      close(answers[0]);
      if (setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0) _exit(1);
      Serve(commands[0], answers[1]);
      _exit(0);
    }
    close(commands[0]);
    close(answers[1]);
    to_ = commands[1];
    from_ = answers[0];
  }
  ~LockProcess() {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  pid_t pid() const { return pid_; }
  // "taken", "busy: process 1234" or "unavailable: why".
  std::string Take() { return Ask('t'); }
  std::string Release() { return Ask('r'); }

 private:
  static void Serve(int in, int out) {
    ScanLock lock;
    char command;
    while (read(in, &command, 1) == 1) {
      std::string answer = "released";
      if (command == 't') {
        std::string detail;
        switch (lock.Take(&detail)) {
          case ScanLock::Outcome::kTaken: answer = "taken"; break;
          case ScanLock::Outcome::kBusy: answer = "busy: " + detail; break;
          case ScanLock::Outcome::kUnavailable: answer = "unavailable: " + detail; break;
        }
      } else {
        lock.Release();
      }
      answer += '\n';
      if (write(out, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) return;
    }
  }

  std::string Ask(char command) {
    if (write(to_, &command, 1) != 1) return "no process";
    std::string answer;
    char c;
    while (read(from_, &c, 1) == 1 && c != '\n') answer += c;
    return answer;
  }

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
};

// Removes path, whatever it is (a folder with files in it too).
void Remove(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    if (DIR* folder = opendir(path.c_str())) {
      while (struct dirent* entry = readdir(folder))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
          unlink((path + "/" + entry->d_name).c_str());
      closedir(folder);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// Binds a socket of the caller's in the abstract namespace; -1 on failure.
int BindAbstract(const std::string& name) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  if (bind(fd, reinterpret_cast<struct sockaddr*>(&address),
           static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + 1 + name.size())) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Whatever the user or another user left where a lock in a folder would
// go, or under the names of the user's lock: the user's agents scan one at
// a time (none fails open, none is blocked), and another user's agent has a
// lock of its own.
TEST(ScanLock, HoldsWhateverTheFoldersOrOtherUsersLeave) {
  if (getuid() != 0) GTEST_SKIP() << "needs root, to act as two users";
  testutil::Watchdog dog(60, "the scan lock's table of states");
  const std::string tmp = "/tmp/zmifsetup-" + std::to_string(kUser);
  const std::string run = "/run/user/" + std::to_string(kUser);
  const std::string foreign = "/tmp/zmagent-foreign-" + std::to_string(getpid());
  struct State {
    const char* name;
    std::function<bool()> make;
  };
  auto folder = [](const std::string& path, mode_t mode, uid_t owner) {
    return mkdir(path.c_str(), mode) == 0 && chmod(path.c_str(), mode) == 0 &&
           chown(path.c_str(), owner, owner) == 0;
  };
  int squatter = -1;
  const State kStates[] = {
      {"no folder", [] { return true; }},
      {"an open folder", [&] { return folder(tmp, 0777, kUser); }},
      {"a folder of another user", [&] { return folder(tmp, 0700, kOtherUser); }},
      {"a file", [&] {
         const int fd = open(tmp.c_str(), O_CREAT | O_WRONLY, 0644);
         return fd >= 0 && close(fd) == 0;
       }},
      {"a link to another user's folder", [&] {
         return folder(foreign, 0700, kOtherUser) && symlink(foreign.c_str(), tmp.c_str()) == 0;
       }},
      {"an open runtime folder", [&] { return folder(run, 0777, kUser); }},
      {"the lock's name taken by another user", [&] {
         // Bound by root here: neither the user nor their agents.
         squatter = BindAbstract(std::string(zmagent::kScanLockPrefix) + std::to_string(kUser) +
                                 ".1.0000000000000000");
         return squatter >= 0;
       }},
  };
  for (const State& state : kStates) {
    Remove(tmp);
    Remove(run);
    Remove(foreign);
    ASSERT_TRUE(state.make()) << state.name << ": " << std::strerror(errno);
    LockProcess first(kUser);
    LockProcess second(kUser);
    LockProcess other(kOtherUser);
    EXPECT_EQ("taken", first.Take()) << state.name;
    EXPECT_EQ("busy: process " + std::to_string(first.pid()), second.Take()) << state.name;
    EXPECT_EQ("taken", other.Take()) << state.name << ": another user's agent";
    EXPECT_EQ("released", first.Release());
    EXPECT_EQ("taken", second.Take()) << state.name << ": once the first let go";
    EXPECT_EQ("busy: process " + std::to_string(second.pid()), first.Take()) << state.name;
    if (squatter >= 0) close(squatter);
    squatter = -1;
  }
  Remove(tmp);
  Remove(run);
  Remove(foreign);
}

}  // namespace
