// bench_ctl_scan.cpp - zmifctl's scan on this machine, which goes through
// its agent (zmifsetup-agent, started beside it), side by side in one run
// with the library's own scan in this process, with N simulated devices
// answering at once on a private segment.
//
// For each run it prints, for both: the devices listed, the wall time
// minus the quiet period, and the CPU time (zmifctl's: zmifctl and the
// agent together, from wait4, which counts the children zmifctl waited
// for; the in-process scan's: its thread alone, not the fixture's threads
// that read the simulator's output).  zmifctl is started in the
// workstation's namespace directly (setns in the child), so that neither
// figure counts a helper such as `ip netns exec`.  The targets: zmifctl
// ends within 300 ms of the quiet period, and its CPU (with the agent's)
// is at most twice the in-process figure.  --judge makes missing them
// fail the program; without it only a list that is not complete fails.
// Then, once, the idle cost: the CPU per second of both while a scan
// waits on an adapter where nothing answers.  Needs root (network
// namespaces); run it through tests/segment/run-isolated.
//
//   bench_ctl_scan [--devices N] [--runs R] [--quiet-time SECONDS] [--judge] [--ctl PATH]
//
// --ctl: another zmifctl (with its agent beside it), to compare two builds.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "devlink.h"
#include "segment.h"

namespace {

double MonotonicMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

double UsageMs(const struct rusage& usage) {
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// The calling thread's CPU: the scan's, without the fixture's threads.
double ThreadCpuMs() {
  struct rusage usage;
  getrusage(RUSAGE_THREAD, &usage);
  return UsageMs(usage);
}

struct Figure {
  int listed = 0;
  double wall_ms = 0;
  double cpu_ms = 0;
};

// The library's scan in steps in this process (the calling thread in the
// workstation's namespace), as the agent runs it.
Figure InProcess(segment::Segment* seg, int quiet_ms, const std::string& adapter = "") {
  Figure figure;
  if (!seg->Enter()) return figure;
  const char* names[1] = {adapter.c_str()};
  scan_options options;
  set_scan_options(&options, adapter.empty() ? nullptr : names, adapter.empty() ? 0 : 1,
                   quiet_ms);
  const double cpu = ThreadCpuMs();
  const double start = MonotonicMs();
  if (scan_begin(&options) == 0) {
    int step;
    while ((step = scan_step(20, nullptr)) != SCAN_STEP_ENDED)
      if (step == SCAN_STEP_DEVICE) figure.listed++;
  }
  figure.wall_ms = MonotonicMs() - start;
  figure.cpu_ms = ThreadCpuMs() - cpu;
  close_interfaces();
  seg->Leave();
  return figure;
}

// zmifctl scan --csv in the workstation's namespace; the rows it listed
// are counted from its output.
Figure ThroughTheAgent(segment::Segment* seg, const std::string& ctl, int quiet_ms,
                       const std::string& adapter = "") {
  Figure figure;
  char out_path[] = "/tmp/bench-ctl-scan-XXXXXX";
  const int out = mkstemp(out_path);
  if (out < 0) return figure;
  char quiet[32];
  snprintf(quiet, sizeof quiet, "%g", quiet_ms / 1000.0);
  const double start = MonotonicMs();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out, 1);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, 2);
    if (!seg->Enter()) _exit(126);
    if (adapter.empty())
      execl(ctl.c_str(), ctl.c_str(), "scan", "--csv", "--quiet-time", quiet,
            static_cast<char*>(nullptr));
    else
      execl(ctl.c_str(), ctl.c_str(), "scan", "--csv", "--quiet-time", quiet, "--interface",
            adapter.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage = {};
  if (pid > 0) wait4(pid, &status, 0, &usage);
  figure.wall_ms = MonotonicMs() - start;
  figure.cpu_ms = UsageMs(usage);
  FILE* listing = fdopen(out, "r");
  if (listing != nullptr) {
    rewind(listing);
    char line[512];
    while (fgets(line, sizeof line, listing) != nullptr) figure.listed++;
    fclose(listing);
    figure.listed = figure.listed > 0 ? figure.listed - 1 : 0;  // the header
  } else {
    close(out);
  }
  unlink(out_path);
  return figure;
}

}  // namespace

int main(int argc, char** argv) {
  int devices = 10000;
  int runs = 3;
  double quiet_s = 1;
  bool judge = false;
  std::string ctl_path = ZMIFCTL_PATH;
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    if (arg == "--devices" && i + 1 < argc) devices = atoi(argv[++i]);
    else if (arg == "--runs" && i + 1 < argc) runs = atoi(argv[++i]);
    else if (arg == "--quiet-time" && i + 1 < argc) quiet_s = atof(argv[++i]);
    else if (arg == "--judge") judge = true;
    else if (arg == "--ctl" && i + 1 < argc) ctl_path = argv[++i];
    else {
      fprintf(stderr,
              "usage: bench_ctl_scan [--devices N] [--runs R] [--quiet-time S] [--judge] "
              "[--ctl PATH]\n");
      return 2;
    }
  }
  const int quiet_ms = static_cast<int>(quiet_s * 1000);
  segment::Segment seg;
  // zmeth0 with the devices; zmeth1, where nothing answers, for the idle cost.
  if (!seg.ok() || seg.AddAdapter("198.18.0.1/16") != 0 || seg.AddAdapter("198.19.0.1/24") != 1) {
    fprintf(stderr, "segment: %s\n", seg.error().c_str());
    return 1;
  }
  const std::string device = "VORTEX,10000000,02:00:5e:00:00:00,no,198.18.1.1,255.255.0.0,,count=" +
                             std::to_string(devices);
  if (seg.StartSim(0, {"--device", device}) < 0) {
    fprintf(stderr, "simulator: %s\n", seg.error().c_str());
    return 1;
  }
  bool complete = true;
  bool in_target = true;
  for (int run = 1; run <= runs; run++) {
    const Figure library = InProcess(&seg, quiet_ms);
    const Figure ctl = ThroughTheAgent(&seg, ctl_path, quiet_ms);
    const double ratio = library.cpu_ms > 0 ? ctl.cpu_ms / library.cpu_ms : 0;
    printf("run %d, %d devices: in-process listed %d, wall - quiet %6.1f ms, CPU %6.1f ms | "
           "zmifctl through the agent listed %d, wall - quiet %6.1f ms, CPU %6.1f ms "
           "(%.2fx)\n",
           run, devices, library.listed, library.wall_ms - quiet_ms, library.cpu_ms, ctl.listed,
           ctl.wall_ms - quiet_ms, ctl.cpu_ms, ratio);
    fflush(stdout);
    complete = complete && library.listed == devices && ctl.listed == devices;
    in_target = in_target && ctl.wall_ms - quiet_ms <= 300 && ratio <= 2.0;
  }
  // Idle: a scan that hears nothing waits out its quiet period.  Two
  // lengths of it: the difference is the waiting alone, without the start
  // and end.
  const int kShortIdleMs = 1000, kLongIdleMs = 3000;
  Figure idle[2][2];  // [short, long][in-process, zmifctl]
  for (int i = 0; i < 2; i++) {
    const int idle_ms = i == 0 ? kShortIdleMs : kLongIdleMs;
    idle[i][0] = InProcess(&seg, idle_ms, seg.WsIfName(1));
    idle[i][1] = ThroughTheAgent(&seg, ctl_path, idle_ms, seg.WsIfName(1));
  }
  const double seconds = (kLongIdleMs - kShortIdleMs) / 1000.0;
  printf("idle, waiting without answers: in-process %.2f ms CPU a second | zmifctl through the "
         "agent %.2f ms CPU a second (its start and end: %.1f ms)\n",
         (idle[1][0].cpu_ms - idle[0][0].cpu_ms) / seconds,
         (idle[1][1].cpu_ms - idle[0][1].cpu_ms) / seconds,
         idle[0][1].cpu_ms - (idle[1][1].cpu_ms - idle[0][1].cpu_ms) / seconds * kShortIdleMs / 1000);
  if (!complete) fprintf(stderr, "a list was not complete\n");
  if (judge && !in_target) fprintf(stderr, "zmifctl missed its target\n");
  return complete && (!judge || in_target) ? 0 : 1;
}
