/*
 * zmifsim - plays ZELMOR devices on one Ethernet interface, for tests and
 * demonstrations of zmifsetup on a private network segment.
 *
 * It captures discovery frames (EtherType 0x8863) arriving on the
 * interface, answers discovery requests with offers, applies set-up
 * requests, and prints one line per frame received or sent.  It refuses to
 * run outside a named network namespace (one made with "ip netns add"), so
 * it never broadcasts on the machine's real adapters by mistake.
 */
#include <dirent.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <pcap/pcap.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config.h"
#include "simulator.h"
#include "wire.h"

#ifndef ZMIFSIM_VERSION
#define ZMIFSIM_VERSION "unknown"
#endif

namespace zmifsim {
namespace {

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
// The capture of incoming frames (see OpenCapture).
constexpr int kSnapshotBytes = 2048;
constexpr int kCaptureBufferBytes = 8 * 1024 * 1024;

volatile sig_atomic_t g_stop = 0;
bool g_output_failed = false;

void OnStopSignal(int) { g_stop = 1; }

// Lines on standard output, each ending in a line feed, flushed at once:
// tests read them as they come.
void EmitLines(const std::string& lines) {
  if (lines.empty()) return;
  if (std::fwrite(lines.data(), 1, lines.size(), stdout) != lines.size() ||
      std::fflush(stdout) == EOF) {
    g_output_failed = true;  // the reader went away: nobody is listening
    g_stop = 1;
  }
}

void Emit(const std::string& line) { EmitLines(line + "\n"); }

// SIGINT and SIGTERM are blocked except while ppoll waits, so a stop
// request can never slip in between the test of g_stop and the wait.
bool SetUpSignals(sigset_t* wait_mask) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGINT, &action, nullptr) != 0 || sigaction(SIGTERM, &action, nullptr) != 0)
    return false;
  signal(SIGPIPE, SIG_IGN);  // a closed stdout shows up as a write error
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  if (sigprocmask(SIG_BLOCK, &stop_signals, wait_mask) != 0) return false;
  sigdelset(wait_mask, SIGINT);
  sigdelset(wait_mask, SIGTERM);
  return true;
}

// True when this process's network namespace is one made with
// "ip netns add" (a file in /run/netns refers to it), which the machine's
// own namespace normally is not.  Comparing with process 1's namespace
// would be the obvious test, but containers often forbid reading it.
bool InNamedNetns() {
  struct stat self;
  if (stat("/proc/self/ns/net", &self) != 0) return false;
  for (const char* dir_name : {"/run/netns", "/var/run/netns"}) {
    DIR* dir = opendir(dir_name);
    if (dir == nullptr) continue;
    bool found = false;
    while (struct dirent* entry = readdir(dir)) {
      std::string path = std::string(dir_name) + "/" + entry->d_name;
      struct stat named;
      if (entry->d_name[0] != '.' && stat(path.c_str(), &named) == 0 &&
          named.st_dev == self.st_dev && named.st_ino == self.st_ino) {
        found = true;
        break;
      }
    }
    closedir(dir);
    if (found) return true;
  }
  return false;
}

bool ReadAdapterMac(const std::string& ifname, Mac* mac, std::string* error) {
  if (ifname.size() >= IFNAMSIZ) {
    *error = "interface name \"" + ifname + "\" is longer than " + std::to_string(IFNAMSIZ - 1) +
             " characters";
    return false;
  }
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  struct ifreq request;
  std::memset(&request, 0, sizeof request);
  std::memcpy(request.ifr_name, ifname.c_str(), ifname.size());
  bool ok = ioctl(fd, SIOCGIFHWADDR, &request) == 0;
  if (ok) {
    std::memcpy(mac->data(), request.ifr_hwaddr.sa_data, mac->size());
  } else {
    *error = "interface \"" + ifname + "\": " + std::strerror(errno);
  }
  close(fd);
  return ok;
}

// The capture library drops the frames we send only after reading them;
// the kernel (Linux 4.20 and later) can keep them off the capture at once,
// which spares a burst of ten thousand offers a second copy each.
void IgnoreOwnFrames(pcap_t* capture) {
#ifdef PACKET_IGNORE_OUTGOING
  int one = 1;
  (void)setsockopt(pcap_fileno(capture), SOL_PACKET, PACKET_IGNORE_OUTGOING, &one, sizeof one);
#else
  (void)capture;
#endif
}

// Opens a capture that sees incoming discovery frames as soon as they arrive.
pcap_t* OpenCapture(const std::string& ifname, std::string* error) {
  char errbuf[PCAP_ERRBUF_SIZE] = "";
  pcap_t* capture = pcap_create(ifname.c_str(), errbuf);
  if (capture == nullptr) {
    *error = "cannot open interface \"" + ifname + "\": " + errbuf;
    return nullptr;
  }
  struct bpf_program filter;
  std::string step;
  int status = 0;
  // One process plays all the devices, so a plan applied to hundreds of
  // them arrives here as one burst of set-up requests (each real device
  // gets only its own).  Slots of 2 KiB (any Ethernet frame, VLAN tag
  // included) in 8 MiB hold thousands of frames not yet read; a 64 KiB
  // snapshot in the default 2 MiB held 32.
  pcap_set_snaplen(capture, kSnapshotBytes);
  pcap_set_buffer_size(capture, kCaptureBufferBytes);
  pcap_set_promisc(capture, 1);  // set-up requests go to the devices' MACs, not ours
  pcap_set_immediate_mode(capture, 1);
  status = pcap_activate(capture);
  if (status < 0) {
    step = std::string("cannot open interface \"") + ifname + "\": " + pcap_statustostr(status) +
           ": " + pcap_geterr(capture);
  } else if (pcap_datalink(capture) != DLT_EN10MB) {
    step = "interface \"" + ifname + "\" is not an Ethernet interface";
  } else if (pcap_setdirection(capture, PCAP_D_IN) != 0) {
    step = std::string("cannot capture incoming frames only: ") + pcap_geterr(capture);
  } else if (pcap_compile(capture, &filter, "ether proto 0x8863", 1, PCAP_NETMASK_UNKNOWN) != 0) {
    step = std::string("cannot compile the capture filter: ") + pcap_geterr(capture);
  } else {
    if (pcap_setfilter(capture, &filter) != 0) {
      step = std::string("cannot set the capture filter: ") + pcap_geterr(capture);
    }
    pcap_freecode(&filter);
  }
  if (step.empty()) IgnoreOwnFrames(capture);
  if (step.empty() && pcap_setnonblock(capture, 1, errbuf) != 0) {
    step = std::string("cannot make the capture non-blocking: ") + errbuf;
  }
  if (step.empty() && pcap_get_selectable_fd(capture) < 0) {
    step = "the capture offers no descriptor to wait on";
  }
  if (!step.empty()) {
    *error = step;
    pcap_close(capture);
    return nullptr;
  }
  return capture;
}

struct Session {
  Simulator* simulator;
};

void OnFrame(u_char* user, const struct pcap_pkthdr* header, const u_char* bytes) {
  Session* session = reinterpret_cast<Session*>(user);
  Emit(session->simulator->Receive(bytes, header->caplen, Clock::now()));
}

// " at=SECONDS.NANOSECONDS" of the steady clock, which is the system's
// monotonic clock: another program of the machine can compare it with its
// own clock_gettime(CLOCK_MONOTONIC).
std::string AtField(Clock::time_point when) {
  const long long ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
  char text[48];
  std::snprintf(text, sizeof text, " at=%lld.%09lld", ns / 1000000000, ns % 1000000000);
  return text;
}

// Sends what is due; a refused frame is reported and the run goes on.  The
// lines of the frames sent are made once all have left, and written in one
// go: ten thousand devices answering at once leave as fast as the adapter
// takes them.  With timestamps, each line says when its frame left.
void SendDue(pcap_t* capture, Simulator* simulator, bool timestamps) {
  std::vector<Simulator::Outgoing> due = simulator->TakeDue(Clock::now());
  std::vector<bool> sent(due.size(), false);
  std::vector<Clock::time_point> when(timestamps ? due.size() : 0);
  for (size_t i = 0; i < due.size(); i++) {
    const Bytes& frame = due[i].frame;
    if (timestamps) when[i] = Clock::now();
    sent[i] = pcap_inject(capture, frame.data(), frame.size()) == static_cast<int>(frame.size());
    if (!sent[i]) {
      std::fprintf(stderr, "zmifsim: cannot send a %zu-byte frame: %s\n", frame.size(),
                   pcap_geterr(capture));
    }
  }
  std::string lines;
  for (size_t i = 0; i < due.size(); i++) {
    if (!sent[i]) continue;
    std::string line = due[i].line(due[i].frame);
    // "TX KIND at=... dst=...": the time follows the kind.
    if (timestamps) line.insert(std::min(line.find(' ', 3), line.size()), AtField(when[i]));
    lines += line + '\n';
  }
  EmitLines(lines);
}

int Run(const Options& options) {
  sigset_t wait_mask;
  if (!SetUpSignals(&wait_mask)) {
    std::fprintf(stderr, "zmifsim: cannot install signal handlers: %s\n", std::strerror(errno));
    return kExitError;
  }
  if (!options.allow_any_netns && !InNamedNetns()) {
    std::fprintf(stderr, "zmifsim: refusing to send frames outside a named network namespace; "
                 "run me with \"ip netns exec NAME zmifsim ...\", or pass --allow-any-netns\n");
    return kExitError;
  }
  std::string error;
  Mac adapter_mac{};
  if (!ReadAdapterMac(options.interface, &adapter_mac, &error)) {
    std::fprintf(stderr, "zmifsim: %s\n", error.c_str());
    return kExitError;
  }
  pcap_t* capture = OpenCapture(options.interface, &error);
  if (capture == nullptr) {
    std::fprintf(stderr, "zmifsim: %s\n", error.c_str());
    return kExitError;
  }

  Simulator simulator(options, adapter_mac, Clock::now());
  Session session{&simulator};
  const int fd = pcap_get_selectable_fd(capture);
  int status = 0;
  Emit("READY " + options.interface + " " + FormatMac(adapter_mac));
  while (!g_stop) {
    SendDue(capture, &simulator, options.timestamps);
    struct timespec timeout;
    struct timespec* timeout_ptr = nullptr;
    const Clock::time_point next = simulator.NextDue();
    if (next != Clock::time_point::max()) {
      auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(next - Clock::now());
      if (wait.count() < 0) wait = std::chrono::nanoseconds(0);
      timeout.tv_sec = static_cast<time_t>(wait.count() / 1000000000);
      timeout.tv_nsec = static_cast<long>(wait.count() % 1000000000);
      timeout_ptr = &timeout;
    }
    struct pollfd ready = {fd, POLLIN, 0};
    int events = ppoll(&ready, 1, timeout_ptr, &wait_mask);
    if (events < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "zmifsim: waiting for frames failed: %s\n", std::strerror(errno));
      status = kExitError;
      break;
    }
    if (events > 0 && pcap_dispatch(capture, -1, OnFrame, reinterpret_cast<u_char*>(&session)) ==
                          PCAP_ERROR) {
      std::fprintf(stderr, "zmifsim: reading frames failed: %s\n", pcap_geterr(capture));
      status = kExitError;
      break;
    }
  }
  pcap_close(capture);
  return g_output_failed ? kExitError : status;
}

}  // namespace
}  // namespace zmifsim

int main(int argc, char** argv) {
  using namespace zmifsim;
  Options options;
  std::string error;
  switch (ParseCommandLine(argc, argv, &options, &error)) {
    case ParseResult::kHelp:
      PrintUsage(stdout);
      return 0;
    case ParseResult::kVersion:
      std::printf("zmifsim %s\n", ZMIFSIM_VERSION);
      return 0;
    case ParseResult::kError:
      std::fprintf(stderr, "zmifsim: %s\nTry 'zmifsim --help' for more information.\n",
                   error.c_str());
      return kExitUsage;
    case ParseResult::kRun:
      break;
  }
  return Run(options);
}
