/*
 * segment.cpp - a private Ethernet segment for tests (see segment.h).
 *
 * Every command runs without a shell, from an argument vector: namespace
 * and interface names never pass through word splitting or quoting.
 */
#include "segment.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>

// Builds a small virtual network from Linux network namespaces and veth pairs by running the ip
// tool, then runs simulator processes and packet captures inside it. Setup steps that fail go
// through Fail, which records the message and leaves ok_ false for the rest of the object's life.
// A simulator is forked into its namespace, and a reader thread turns its output into lines that
// callers wait for under a mutex and condition variable. Adapters and simulators are addressed by
// the index returned when they were made, so their entries stay in place even after a failure. The
// destructor releases processes, captures and descriptors before it deletes the namespaces they
// were using.
extern char** environ;

namespace segment {

// One running simulator and what it printed; its reader thread owns the
// pipes until both reach end of file.
struct Segment::Sim {
  pid_t pid = -1;
  int out_fd = -1;
  int err_fd = -1;
  std::thread reader;
  std::mutex mutex;
  // Signalled with mutex held when complete lines have arrived and once more when closed is set,
  // so a waiter has to test its own condition again after each wake.
  std::condition_variable changed;
  std::vector<std::string> lines;      // guarded by mutex
  std::vector<std::string> err_lines;  // guarded by mutex
  bool keep_lines = true;              // guarded by mutex: standard output is kept
  bool closed = false;                 // guarded by mutex: both pipes ended
  // reaped and status are outside the mutex because the reader thread does not touch them: Reap
  // sets both on the caller's thread.
  bool reaped = false;
  int status = -1;
};

namespace {

#ifdef ZMIFSIM_PATH
const char kDefaultSimPath[] = ZMIFSIM_PATH;
#else
const char kDefaultSimPath[] = "zmifsim";
#endif

constexpr int kReadyTimeoutMs = 5000;
constexpr int kStopTimeoutMs = 3000;
constexpr int kMaxAdapters = 100;  // keeps "zmeth<i>" short and the MAC byte unique
constexpr size_t kMaxPrefixLen = 40;
const char kNetnsDir[] = "/var/run/netns/";

// Incremented before use, so the first Segment is number 1. Numbers are not reused within the
// process, which keeps the namespace names of two Segments with the same prefix apart.
std::atomic<int> g_segment_count{0};

// The namespace the process started in, opened during static
// initialisation, before any test can move a thread elsewhere.
int StartNetnsFd() {
  // A function-local static, so the descriptor is opened once however many callers ask, and still
  // works if another static initialiser asks first.
  static const int fd = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  return fd;
}
// Exists for its side effect: it forces the open during static initialisation instead of at the
// first Leave, when the thread could already be in another namespace.
const int g_start_netns_fd = StartNetnsFd();

std::string FindIpTool() {
  for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return "ip";  // let the PATH decide
}

std::string Join(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}

std::string TrimEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string MacText(const std::array<uint8_t, 6>& mac) {
  // Six pairs of hex digits and five colons make 17 characters, plus the terminating zero.
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2],
                mac[3], mac[4], mac[5]);
  return text;
}

// The pointers refer to the strings inside words, so words must outlive the result and must not be
// changed or resized while it is in use. The closing null is what exec expects at the end of an
// argument vector.
std::vector<char*> ArgvOf(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  return argv;
}

// Runs a program (no shell) with standard output and error collected into
// *output.  Returns its exit status, 128 + signal, or -1 when it did not run.
int RunProgram(std::vector<std::string> words, std::string* output) {
  output->clear();
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    *output = std::string("pipe: ") + std::strerror(errno);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Both output streams share one pipe, so messages keep the order in which they were written. The
  // duplicates lose the close-on-exec flag that the pipe's own descriptors carry, so they survive
  // into the program.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  std::vector<char*> argv = ArgvOf(words);
  pid_t pid = -1;
  // posix_spawnp returns the error number itself instead of setting errno, which is why the
  // message below is built from rc.
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to drop its copy of the write end: while it stays open, the read loop below
  // would not see end of file.
  close(pipe_fds[1]);
  if (rc != 0) {
    close(pipe_fds[0]);
    *output = "cannot run " + words[0] + ": " + std::strerror(rc);
    return -1;
  }
  char buf[4096];
  // Drains the pipe before waiting for the program. In the other order, a program that prints more
  // than the pipe holds would block on its write while this side blocks in waitpid.
  for (;;) {
    ssize_t n = read(pipe_fds[0], buf, sizeof buf);
    if (n > 0) {
      output->append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Moves the calling thread into a namespace for the lifetime of the object.
class ThreadInNetns {
 public:
  // Network namespaces belong to threads, so the current one is opened through /proc/thread-self;
  // /proc/self would name that of the main thread. When any step fails, the thread has not moved,
  // entered() is false and the destructor has nothing to restore.
  explicit ThreadInNetns(int target_fd)
      : saved_fd_(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
    entered_ = saved_fd_ >= 0 && target_fd >= 0 && setns(target_fd, CLONE_NEWNET) == 0;
  }
  ~ThreadInNetns() {
    if (entered_) setns(saved_fd_, CLONE_NEWNET);
    if (saved_fd_ >= 0) close(saved_fd_);
  }
  ThreadInNetns(const ThreadInNetns&) = delete;
  ThreadInNetns& operator=(const ThreadInNetns&) = delete;
  bool entered() const { return entered_; }

 private:
  int saved_fd_;
  bool entered_ = false;
};

// Writes one sysctl of the namespace.  A missing entry (no IPv6 in this
// kernel) counts as done.
bool WriteSysctl(int netns_fd, const std::string& path, const char* value, std::string* error) {
  // Entries under /proc/sys/net show the network namespace of the thread that opens them, so the
  // open has to happen while the thread is inside. The destructor moves the thread back on each
  // return path.
  ThreadInNetns inside(netns_fd);
  if (!inside.entered()) {
    *error = "cannot enter the namespace to write " + path + ": " + std::strerror(errno);
    return false;
  }
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  size_t len = std::strlen(value);
  bool ok = write(fd, value, len) == static_cast<ssize_t>(len);
  if (!ok) *error = "cannot write " + path + ": " + std::strerror(errno);
  close(fd);
  return ok;
}

// The prefix becomes part of a file name under kNetnsDir and of ip arguments. The allowed set
// leaves out '/' and '.', so a name cannot reach outside that directory.
bool ValidPrefix(const std::string& prefix) {
  if (prefix.empty() || prefix.size() > kMaxPrefixLen) return false;
  for (char c : prefix) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

bool LineContains(const std::vector<std::string>& lines, const std::string& substring,
                  size_t count) {
  size_t found = 0;
  for (const std::string& line : lines) {
    // Counts matching lines, not occurrences: a line that holds the substring twice adds one. A
    // count of 0 acts like 1, since the test is made only after a match.
    if (line.find(substring) != std::string::npos && ++found >= count) return true;
  }
  return false;
}

// Collects the simulator's output line by line until both pipes end.
void ReadSimOutput(Segment::Sim* sim) {
  struct pollfd fds[2] = {{sim->out_fd, POLLIN, 0}, {sim->err_fd, POLLIN, 0}};
  std::string partial[2];
  int open_pipes = 2;
  char buf[8192];
  while (open_pipes > 0) {
    // No time-out is needed: the pipes reach end of file when the last write end closes, which
    // happens at the latest when the simulator, as their sole holder, exits.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; k++) {
      // Any event leads to a read, not just POLLIN: a hang-up arrives as POLLHUP, and the read
      // that follows returns the remaining bytes or end of file.
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      std::vector<std::string> complete;
      if (n > 0) {
        partial[k].append(buf, static_cast<size_t>(n));
        size_t newline;
        while ((newline = partial[k].find('\n')) != std::string::npos) {
          // Cuts off whole lines and keeps the rest for the next read: "READY a\nfo" yields "READY
          // a" and leaves "fo", which a later "o\n" completes to "foo".
          complete.push_back(partial[k].substr(0, newline));
          partial[k].erase(0, newline + 1);
        }
      } else {
        // A last line without a line feed still counts, so a message cut short by the simulator's
        // exit is not lost.
        if (!partial[k].empty()) complete.push_back(partial[k]);
        partial[k].clear();
        fds[k].fd = -1;  // poll ignores negative descriptors
        open_pipes--;
      }
      if (!complete.empty()) {
        std::lock_guard<std::mutex> lock(sim->mutex);
        std::vector<std::string>& target = k == 0 ? sim->lines : sim->err_lines;
        // keep_lines is read under the lock that LetGoSimLines takes, so no standard output line
        // is added after that call returns. Standard error is kept regardless, because StartSimIn
        // quotes it in its failure message.
        if (k == 1 || sim->keep_lines)
          target.insert(target.end(), complete.begin(), complete.end());
        sim->changed.notify_all();
      }
    }
  }
  std::lock_guard<std::mutex> lock(sim->mutex);
  sim->closed = true;
  sim->changed.notify_all();
}

// Uses the shell's convention: an exit code of 3 gives 3, and an end by SIGTERM (15) gives 128 +
// 15 = 143.
int DecodeWaitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Reaps the simulator; with block false only when it has already ended.
bool Reap(Segment::Sim* sim, bool block) {
  // A child can be waited for only once, so the first successful call stores the status and later
  // calls return at once.
  if (sim->reaped) return true;
  int status = 0;
  pid_t done;
  do {
    done = waitpid(sim->pid, &status, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  // With WNOHANG a child that still runs gives 0, and an error gives -1; neither equals the pid,
  // so both report "not reaped" and leave status alone.
  if (done != sim->pid) return false;
  sim->reaped = true;
  sim->status = DecodeWaitStatus(status);
  return true;
}

}  // namespace

// Stops at the first failed step and leaves ws_fd_ at -1 if no namespace was opened; AddAdapter,
// AddPeer and Enter test that descriptor before they do anything.
Segment::Segment() : sim_path_(kDefaultSimPath) {
  const char* env_prefix = std::getenv("ZM_NETNS_PREFIX");
  std::string prefix = env_prefix != nullptr && env_prefix[0] != '\0'
                           ? env_prefix
                           : "zmt" + std::to_string(getpid());
  if (!ValidPrefix(prefix)) {
    Fail("ZM_NETNS_PREFIX \"" + prefix + "\" must be 1 to 40 letters, digits, _ or -");
    return;
  }
  if (StartNetnsFd() < 0) {
    Fail(std::string("cannot open /proc/self/ns/net: ") + std::strerror(errno));
    return;
  }
  // With process 4321 and no prefix set, the first Segment gets "zmt4321-1w". AddAdapter and
  // AddPeer replace the final "w" to form their own names.
  ws_ns_ = prefix + "-" + std::to_string(++g_segment_count) + "w";
  if (!MakeNetns(ws_ns_, &ws_fd_)) return;
  RunIp({"-n", ws_ns_, "link", "set", "lo", "up"});
}

Segment::~Segment() {
  // Simulators go first, since a running process keeps its namespace alive even after the name is
  // deleted; open captures and descriptors do the same, so all are let go before the deletion.
  // StopSim on a simulator that was stopped earlier does nothing.
  for (size_t i = 0; i < sims_.size(); i++) StopSim(static_cast<int>(i));
  for (pcap_t* capture : captures_) pcap_close(capture);
  captures_.clear();
  // setns moves only the calling thread, so a Segment has to be destroyed on the thread that
  // called Enter for this to bring that thread back.
  if (entered_) Leave();
  for (Adapter& adapter : adapters_) {
    if (adapter.dev_fd >= 0) close(adapter.dev_fd);
  }
  if (ws_fd_ >= 0) close(ws_fd_);
  // Deleting a device namespace also removes its veth pair.
  for (auto name = made_netns_.rbegin(); name != made_netns_.rend(); ++name) {
    std::string output;
    if (RunProgram({FindIpTool(), "netns", "del", *name}, &output) != 0) {
      // A destructor has no way to return a failure, so it is printed and the remaining namespaces
      // are still deleted.
      std::fprintf(stderr, "segment: cannot delete namespace %s: %s\n", name->c_str(),
                   TrimEnd(output).c_str());
    }
  }
}

bool Segment::ok() const { return ok_; }

const std::string& Segment::error() const { return error_; }

// Returns false so that a caller can report and return in one statement. error_ holds the latest
// message, replacing an earlier one, and nothing sets ok_ back to true.
bool Segment::Fail(const std::string& message) {
  ok_ = false;
  error_ = message;
  return false;
}

bool Segment::RunIp(const std::vector<std::string>& args) {
  std::vector<std::string> words = {FindIpTool()};
  words.insert(words.end(), args.begin(), args.end());
  std::string output;
  int status = RunProgram(words, &output);
  if (status == 0) return true;
  return Fail("`ip " + Join(args) + "` failed (status " + std::to_string(status) +
              "): " + TrimEnd(output));
}

bool Segment::MakeNetns(const std::string& name, int* fd) {
  if (!RunIp({"netns", "add", name})) return false;
  // Recorded as soon as the namespace exists and before the steps that can still fail, so the
  // destructor also deletes a half-prepared one.
  made_netns_.push_back(name);
  const std::string path = kNetnsDir + name;
  *fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (*fd < 0) return Fail("cannot open " + path + ": " + std::strerror(errno));
  // Quiet segment: no IPv6 router solicitations or neighbour discovery.
  // "default" covers the interfaces made later, "all" those already there.
  std::string why;
  for (const char* which : {"all", "default"}) {
    // Runs before any veth end is put into the namespace, so interfaces created there later start
    // with IPv6 off through "default".
    if (!WriteSysctl(*fd, std::string("/proc/sys/net/ipv6/conf/") + which + "/disable_ipv6",
                     "1", &why)) {
      return Fail(why);
    }
  }
  return true;
}

bool Segment::ValidAdapter(int adapter) const {
  return adapter >= 0 && static_cast<size_t>(adapter) < adapters_.size();
}

int Segment::AddAdapter(const char* ws_ipv4_cidr) {
  if (ws_fd_ < 0) {
    Fail("the workstation namespace does not exist: " + error_);
    return -1;
  }
  const int index = static_cast<int>(adapters_.size());
  if (index >= kMaxAdapters) {
    Fail("too many adapters");
    return -1;
  }
  Adapter a;
  // Drops the trailing "w" of the workstation name: "zmt4321-1w" and index 0 give "zmt4321-1d0".
  a.dev_ns = ws_ns_.substr(0, ws_ns_.size() - 1) + "d" + std::to_string(index);
  a.ws_if = "zmeth" + std::to_string(index);
  a.dev_if = "zmdev0";
  // The first byte 0x02 marks a locally administered unicast address, so it cannot clash with a
  // manufacturer's. The last byte is the index: adapter 10 has 02:00:00:00:01:0a here and
  // 02:00:00:00:02:0a at the device end.
  a.ws_mac = {0x02, 0x00, 0x00, 0x00, 0x01, static_cast<uint8_t>(index)};
  a.dev_mac = {0x02, 0x00, 0x00, 0x00, 0x02, static_cast<uint8_t>(index)};
  bool made = MakeNetns(a.dev_ns, &a.dev_fd);
  adapters_.push_back(a);  // indexes stay stable even when a step fails
  if (!made) return -1;
  // The chain stops at the first failing command, so error_ names that command. AddWsAddress looks
  // the adapter up by index, so the entry must already be in adapters_.
  bool ok = RunIp({"-n", ws_ns_, "link", "add", a.ws_if, "address", MacText(a.ws_mac), "type",
                   "veth", "peer", "name", a.dev_if, "address", MacText(a.dev_mac), "netns",
                   a.dev_ns}) &&
            (ws_ipv4_cidr == nullptr || AddWsAddress(index, ws_ipv4_cidr)) &&
            RunIp({"-n", ws_ns_, "link", "set", a.ws_if, "up"}) &&
            RunIp({"-n", a.dev_ns, "link", "set", a.dev_if, "up"});
  return ok ? index : -1;
}

std::string Segment::AddPeer(const char* ws_cidr, const char* peer_cidr) {
  if (ws_fd_ < 0) {
    Fail("the workstation namespace does not exist: " + error_);
    return "";
  }
  const std::string index = std::to_string(peers_++);
  const std::string name = ws_ns_.substr(0, ws_ns_.size() - 1) + "p" + index;
  const std::string ws_if = "zmlink" + index;
  int fd = -1;
  if (!MakeNetns(name, &fd)) return "";
  // The ip commands below find the namespace by name, and its mount under kNetnsDir keeps it
  // alive, so no descriptor is needed.
  close(fd);
  // Each peer has a namespace of its own, so its end can be called "zmlink0" every time; the
  // workstation ends share one namespace and need the index.
  const bool ok = RunIp({"-n", ws_ns_, "link", "add", ws_if, "type", "veth", "peer", "name",
                         "zmlink0", "netns", name}) &&
                  RunIp({"-n", ws_ns_, "address", "add", ws_cidr, "dev", ws_if}) &&
                  RunIp({"-n", name, "address", "add", peer_cidr, "dev", "zmlink0"}) &&
                  RunIp({"-n", ws_ns_, "link", "set", ws_if, "up"}) &&
                  RunIp({"-n", name, "link", "set", "zmlink0", "up"}) &&
                  RunIp({"-n", name, "link", "set", "lo", "up"});
  return ok ? name : "";
}

bool Segment::AddWsAddress(int adapter, const char* cidr) {
  if (!ValidAdapter(adapter) || cidr == nullptr) return Fail("AddWsAddress: no such adapter or address");
  return RunIp({"-n", ws_ns_, "address", "add", cidr, "brd", "+", "dev", adapters_[adapter].ws_if});
}

bool Segment::AddWsIpv6Address(int adapter, const char* cidr) {
  if (!ValidAdapter(adapter) || cidr == nullptr) return Fail("AddWsIpv6Address: no such adapter or address");
  std::string why;
  const std::string path = "/proc/sys/net/ipv6/conf/" + adapters_[adapter].ws_if + "/disable_ipv6";
  // MakeNetns turned IPv6 off, and the kernel refuses an IPv6 address on an interface in that
  // state, so this has to come before the address command.
  if (!WriteSysctl(ws_fd_, path, "0", &why)) return Fail(why);
  // "nodad" skips duplicate address detection: the address is usable at once, and no probe for it
  // goes out on the segment.
  return RunIp({"-n", ws_ns_, "address", "add", cidr, "dev", adapters_[adapter].ws_if, "nodad"});
}

bool Segment::SetWsLinkDown(int adapter) {
  if (!ValidAdapter(adapter)) return Fail("SetWsLinkDown: no such adapter");
  return RunIp({"-n", ws_ns_, "link", "set", adapters_[adapter].ws_if, "down"});
}

bool Segment::SetDevLinkDown(int adapter) {
  if (!ValidAdapter(adapter)) return Fail("SetDevLinkDown: no such adapter");
  return RunIp({"-n", adapters_[adapter].dev_ns, "link", "set", adapters_[adapter].dev_if, "down"});
}

bool Segment::Ip(const std::string& args) {
  std::vector<std::string> words = {"-n", ws_ns_};
  std::istringstream split(args);
  std::string word;
  while (split >> word) words.push_back(word);
  return RunIp(words);
}

std::string Segment::WsNetns() const { return ws_ns_; }

// This and the getters below answer a bad index with an empty value and do not call Fail, so ok()
// is unchanged by them.
std::string Segment::WsIfName(int adapter) const {
  return ValidAdapter(adapter) ? adapters_[adapter].ws_if : "";
}

std::string Segment::DevNetns(int adapter) const {
  return ValidAdapter(adapter) ? adapters_[adapter].dev_ns : "";
}

std::string Segment::DevIfName(int adapter) const {
  return ValidAdapter(adapter) ? adapters_[adapter].dev_if : "";
}

std::array<uint8_t, 6> Segment::WsMac(int adapter) const {
  return ValidAdapter(adapter) ? adapters_[adapter].ws_mac : std::array<uint8_t, 6>{};
}

std::array<uint8_t, 6> Segment::DevMac(int adapter) const {
  return ValidAdapter(adapter) ? adapters_[adapter].dev_mac : std::array<uint8_t, 6>{};
}

bool Segment::Enter() {
  if (ws_fd_ < 0) return Fail("Enter: the workstation namespace does not exist");
  if (setns(ws_fd_, CLONE_NEWNET) != 0) return Fail(std::string("Enter: setns: ") + std::strerror(errno));
  entered_ = true;
  return true;
}

bool Segment::Leave() {
  // Goes to the process's starting namespace, not to wherever the thread was before Enter.
  if (setns(StartNetnsFd(), CLONE_NEWNET) != 0) return Fail(std::string("Leave: setns: ") + std::strerror(errno));
  entered_ = false;
  return true;
}

pcap_t* Segment::OpenCaptureIn(int netns_fd, const std::string& ifname) {
  // The thread is inside only while the capture is opened. The capture's socket stays tied to that
  // namespace, so reading works from anywhere afterwards.
  ThreadInNetns inside(netns_fd);
  if (!inside.entered()) {
    Fail("cannot enter the namespace of " + ifname + ": " + std::strerror(errno));
    return nullptr;
  }
  char errbuf[PCAP_ERRBUF_SIZE] = "";
  pcap_t* capture = pcap_create(ifname.c_str(), errbuf);
  if (capture == nullptr) {
    Fail("pcap_create " + ifname + ": " + errbuf);
    return nullptr;
  }
  // These options take effect only when set between pcap_create and pcap_activate. Immediate mode
  // hands over each frame as it arrives instead of waiting for a buffer to fill.
  pcap_set_snaplen(capture, 65536);
  pcap_set_promisc(capture, 1);
  pcap_set_immediate_mode(capture, 1);
  pcap_set_timeout(capture, 10);
  int status = pcap_activate(capture);
  // Negative values are errors; positive ones are warnings, and the capture is still usable. The
  // error text belongs to the handle, so it is read before pcap_close.
  if (status < 0) {
    Fail("pcap_activate " + ifname + ": " + pcap_statustostr(status) + ": " + pcap_geterr(capture));
    pcap_close(capture);
    return nullptr;
  }
  // Set after activation, since non-blocking mode applies to an activated capture.
  if (pcap_setnonblock(capture, 1, errbuf) != 0) {
    Fail("pcap_setnonblock " + ifname + ": " + errbuf);
    pcap_close(capture);
    return nullptr;
  }
  captures_.push_back(capture);
  return capture;
}

pcap_t* Segment::OpenDeviceCapture(int adapter) {
  if (!ValidAdapter(adapter)) {
    Fail("OpenDeviceCapture: no such adapter");
    return nullptr;
  }
  return OpenCaptureIn(adapters_[adapter].dev_fd, adapters_[adapter].dev_if);
}

pcap_t* Segment::OpenWsCapture(int adapter) {
  if (!ValidAdapter(adapter)) {
    Fail("OpenWsCapture: no such adapter");
    return nullptr;
  }
  return OpenCaptureIn(ws_fd_, adapters_[adapter].ws_if);
}

void Segment::CloseCapture(pcap_t* capture) {
  // Looks the pointer up before it uses it, so closing the same capture twice, or passing null,
  // does nothing. Erasing the entry keeps the destructor from closing it again.
  for (auto it = captures_.begin(); it != captures_.end(); ++it) {
    if (*it == capture) {
      pcap_close(capture);
      captures_.erase(it);
      return;
    }
  }
}

void Segment::SetSimPath(const std::string& path) { sim_path_ = path; }

Segment::Sim* Segment::FindSim(int sim) {
  return sim >= 0 && static_cast<size_t>(sim) < sims_.size() ? sims_[sim].get() : nullptr;
}

int Segment::StartSim(int adapter, const std::vector<std::string>& args) {
  if (!ValidAdapter(adapter) || adapters_[adapter].dev_fd < 0) {
    Fail("StartSim: no such adapter");
    return -1;
  }
  return StartSimIn(adapters_[adapter].dev_fd, adapters_[adapter].dev_if, args);
}

int Segment::StartWsSim(int adapter, const std::vector<std::string>& args) {
  if (!ValidAdapter(adapter) || ws_fd_ < 0) {
    Fail("StartWsSim: no such adapter");
    return -1;
  }
  return StartSimIn(ws_fd_, adapters_[adapter].ws_if, args);
}

int Segment::StartSimIn(int netns_fd, const std::string& ifname,
                        const std::vector<std::string>& args) {
  std::vector<std::string> words = {sim_path_, "--interface", ifname};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv = ArgvOf(words);  // built before fork: the child may not allocate
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    Fail(std::string("pipe: ") + std::strerror(errno));
    return -1;
  }
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    Fail(std::string("pipe: ") + std::strerror(errno));
    close(out_pipe[0]);
    close(out_pipe[1]);
    return -1;
  }
  const pid_t parent = getpid();
  sigset_t no_signals;
  sigemptyset(&no_signals);
  // Uses fork, unlike RunProgram, because the child has to enter the namespace between fork and
  // exec. Its setns moves the child alone; the calling thread stays where it is.
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls until exec: other threads may hold locks.
    sigprocmask(SIG_SETMASK, &no_signals, nullptr);
    // The kernel sends this signal when the thread that forked ends, not only when the whole
    // process does, so a simulator must be started from a thread that outlives its use.
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // do not outlive a crashed test
    // The parent may have died before the prctl took effect, in which case no signal would come. A
    // changed parent pid reveals that.
    if (getppid() != parent) _exit(127);
    // Done before setns so that the two failure messages below travel through the standard error
    // pipe and end up in error(). The duplicates stay open across exec, while the original pipe
    // descriptors close there.
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (setns(netns_fd, CLONE_NEWNET) != 0) {
      static const char kMessage[] = "segment: cannot enter the simulator's namespace\n";
      (void)!write(2, kMessage, sizeof kMessage - 1);
      _exit(127);
    }
    execv(argv[0], argv.data());
    static const char kMessage[] = "segment: cannot execute the simulator\n";
    (void)!write(2, kMessage, sizeof kMessage - 1);
    _exit(127);
  }
  // Saved first because the close calls can overwrite errno before the fork failure is reported.
  const int fork_errno = errno;
  // As long as the parent held these write ends, the reader thread would not reach end of file and
  // StopSim would hang in join.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    Fail(std::string("fork: ") + std::strerror(fork_errno));
    return -1;
  }

  std::unique_ptr<Sim> owned(new Sim);
  // The reader thread keeps this raw pointer. The Sim is on the heap, so its address stays the
  // same when sims_ grows.
  Sim* sim = owned.get();
  sim->pid = pid;
  sim->out_fd = out_pipe[0];
  sim->err_fd = err_pipe[0];
  sim->reader = std::thread(ReadSimOutput, sim);
  const int id = static_cast<int>(sims_.size());
  sims_.push_back(std::move(owned));

  bool ready = false;
  {
    std::unique_lock<std::mutex> lock(sim->mutex);
    // Also wakes when both pipes have closed, so a simulator that exits at once is reported
    // without waiting out the full 5 seconds.
    sim->changed.wait_for(lock, std::chrono::milliseconds(kReadyTimeoutMs), [sim, &ready] {
      for (const std::string& line : sim->lines) {
        // The text must open the line: "READY zmdev0" counts, "NOT READY " does not.
        if (line.compare(0, 6, "READY ") == 0) ready = true;
      }
      return ready || sim->closed;
    });
  }
  if (ready) return id;
  // Stopping first joins the reader and reaps the process, so the standard error lines and the
  // exit status used in the message are complete. The entry stays in sims_, which keeps later ids
  // equal to their index.
  StopSim(id);
  std::string errors = Join(SimErrorLines(id));
  Fail("zmifsim (" + Join(words) + ") did not become ready, exit status " +
       std::to_string(sim->status) + (errors.empty() ? "" : ": " + errors));
  return -1;
}

std::vector<std::string> Segment::SimLines(int sim) {
  Sim* s = FindSim(sim);
  if (s == nullptr) return {};
  std::lock_guard<std::mutex> lock(s->mutex);
  return s->lines;
}

void Segment::LetGoSimLines(int sim) {
  Sim* s = FindSim(sim);
  if (s == nullptr) return;
  std::lock_guard<std::mutex> lock(s->mutex);
  s->keep_lines = false;
  // Swapping with an empty vector releases the memory; clear() would keep the capacity.
  std::vector<std::string>().swap(s->lines);
}

std::vector<std::string> Segment::SimErrorLines(int sim) {
  Sim* s = FindSim(sim);
  if (s == nullptr) return {};
  std::lock_guard<std::mutex> lock(s->mutex);
  return s->err_lines;
}

bool Segment::WaitForSimLine(int sim, const std::string& substring, int timeout_ms) {
  return WaitForSimLines(sim, substring, 1, timeout_ms);
}

bool Segment::WaitForSimLines(int sim, const std::string& substring, size_t count,
                              int timeout_ms) {
  Sim* s = FindSim(sim);
  if (s == nullptr) return false;
  std::unique_lock<std::mutex> lock(s->mutex);
  // Lines that arrived earlier count too: with 2 matches stored and count 3, one more is enough.
  // The test is repeated after the wait because closed also ends it, possibly with too few
  // matches.
  return s->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [s, &substring, count] {
    return LineContains(s->lines, substring, count) || s->closed;
  }) && LineContains(s->lines, substring, count);
}

void Segment::StopSim(int sim) {
  Sim* s = FindSim(sim);
  if (s == nullptr) return;
  // Once reaped, the pid may be given to another process, so no signal is sent after that.
  if (!s->reaped) {
    kill(s->pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopTimeoutMs);
    // waitpid has no time-out, so the end is polled every 10 ms until the deadline. After SIGKILL
    // the blocking Reap can wait without one.
    while (!Reap(s, false) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!s->reaped) {
      kill(s->pid, SIGKILL);
      Reap(s, true);
    }
  }
  // The reader still uses both descriptors until it has seen their end, so they are closed only
  // after the join. The stored lines remain readable after the stop.
  if (s->reader.joinable()) s->reader.join();
  if (s->out_fd >= 0) close(s->out_fd);
  if (s->err_fd >= 0) close(s->err_fd);
  s->out_fd = -1;
  s->err_fd = -1;
}

int Segment::SimExitStatus(int sim) {
  Sim* s = FindSim(sim);
  if (s == nullptr) return -1;
  // Collects the status without blocking if the simulator has ended on its own, so StopSim need
  // not have been called.
  Reap(s, false);
  return s->reaped ? s->status : -1;
}

bool ReadFrame(pcap_t* capture, int timeout_ms, std::vector<uint8_t>* frame) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  const int fd = pcap_get_selectable_fd(capture);
  for (;;) {
    struct pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    // Reads before checking the time, so a frame already waiting is returned even with a time-out
    // of 0.
    int rc = pcap_next_ex(capture, &header, &data);
    if (rc == 1) {
      // Copied because libpcap's data pointer is good only until the next read on the same
      // capture.
      frame->assign(data, data + header->caplen);
      return true;
    }
    if (rc < 0) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || fd < 0) return false;
    struct pollfd ready = {fd, POLLIN, 0};
    // The result is not needed: after a frame, a time-out or a signal, the loop reads again and
    // works out the time left from the fixed deadline, so interruptions do not extend the wait.
    poll(&ready, 1, static_cast<int>(left.count()));
  }
}

}  // namespace segment
