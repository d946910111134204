/*
 * zmifsetup-agent - scans for ZELMOR devices and sets them up on behalf of
 * one caller (the window), which drives it through its standard input and
 * output with the line protocol of agentproto.h.  It is the only program
 * of the window that needs the right to capture (CAP_NET_RAW), so that the
 * window, with its toolkit and the modules that toolkit loads from places
 * users control, never holds it.
 *
 * It may run with a right its caller lacks, so it trusts nothing the
 * caller hands it at start: the environment is dropped, descriptors other
 * than the standard three are closed, every capability but CAP_NET_RAW is
 * given up, and no later exec may gain any.  It loads no plugins and
 * reads no file of the caller's choice.
 */
#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "agent.h"
#include "devlink.h"

#ifndef ZMIFSETUP_AGENT_VERSION
#define ZMIFSETUP_AGENT_VERSION "unknown"
#endif

namespace {

constexpr int kExitCannotServe = 2;

void PrintUsage(FILE* out) {
  std::fputs(
      "Usage: zmifsetup-agent [--help | --version]\n"
      "Scans for ZELMOR devices and sets them up for the program that started it,\n"
      "which writes one JSON request per line to its standard input and reads one\n"
      "JSON event per line from its standard output (see zmifsetup-agent(8)).\n"
      "It ends when its standard input closes.  zmifsetup starts it; it is not\n"
      "meant to be run by hand.\n",
      out);
}

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// A closed standard descriptor would let the first socket or capture the
// agent opens take its number, and events go there.  Each closed one gets
// /dev/null; without input or output there is nobody to serve.
bool StandardDescriptorsOpen() {
  bool serving = true;
  for (int fd = 0; fd <= 2; fd++) {
    if (IsOpen(fd)) continue;
    if (open("/dev/null", O_RDWR) != fd) return false;
    if (fd < 2) serving = false;
  }
  return serving;
}

// Descriptors the caller left open are nobody's business here.
void CloseOtherDescriptors() {
  if (syscall(SYS_close_range, 3U, ~0U, 0U) == 0) return;
  struct rlimit limit;
  int top = 65536;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < static_cast<rlim_t>(top))
    top = static_cast<int>(limit.rlim_cur);
  for (int fd = 3; fd < top; fd++) close(fd);
}

// Keeps CAP_NET_RAW, if the agent has it, and nothing else: run by root,
// it still needs no other right.  Nothing inherits it, and no exec could
// bring more.
bool KeepOnlyNetRaw() {
  struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  struct __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3];
  std::memset(data, 0, sizeof data);
  if (syscall(SYS_capget, &header, data) != 0) return false;
  const uint32_t net_raw = 1u << CAP_NET_RAW;  // in the first word
  data[0].permitted &= net_raw;
  data[0].effective &= net_raw;
  data[0].inheritable = 0;
  for (int i = 1; i < _LINUX_CAPABILITY_U32S_3; i++) data[i] = {0, 0, 0};
  if (syscall(SYS_capset, &header, data) != 0) return false;
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

bool Harden() {
  CloseOtherDescriptors();
  // Nothing here reads the environment, and nothing may start to.
  if (clearenv() != 0) return false;
  // A caller that closes its reading end ends the agent through EPIPE.
  signal(SIGPIPE, SIG_IGN);
  return KeepOnlyNetRaw();
}

}  // namespace

int main(int argc, char** argv) {
  if (!StandardDescriptorsOpen()) return kExitCannotServe;
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("zmifsetup-agent %s\n", ZMIFSETUP_AGENT_VERSION);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    PrintUsage(stdout);
    return 0;
  }
  if (argc > 1) {
    PrintUsage(stderr);
    return kExitCannotServe;
  }
  if (!Harden()) {
    std::fprintf(stderr, "zmifsetup-agent: cannot give up what it does not need: %s\n",
                 std::strerror(errno));
    return kExitCannotServe;
  }
  // Events are written without waiting for a caller that does not read.
  const int out_flags = fcntl(STDOUT_FILENO, F_GETFL);
  if (out_flags < 0 || fcntl(STDOUT_FILENO, F_SETFL, out_flags | O_NONBLOCK) != 0) {
    std::fprintf(stderr, "zmifsetup-agent: cannot write without blocking: %s\n",
                 std::strerror(errno));
    return kExitCannotServe;
  }
  int status = kExitCannotServe;
  {
    zmagent::Agent agent(STDIN_FILENO, STDOUT_FILENO, ZMIFSETUP_AGENT_VERSION);
    if (start_sockets() == 0) status = agent.Run();
  }
  // The descriptor may be shared with others (a terminal): as it was.
  fcntl(STDOUT_FILENO, F_SETFL, out_flags);
  return status;
}
