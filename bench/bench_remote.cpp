// bench_remote.cpp - how long a scan of a remote site's devices takes
// through ssh, beyond its quiet period: a site with sshd and DEVICES
// simulated devices answering at once (tests/segment/sshsite.h), reached
// from the desk namespace
//
//   - by zmifctl --via scan (a connection of its own: ssh's connection and
//     login, the scan, the agent's end), and
//   - by the scanner seam's agent implementation, the window's way: a
//     first search that connects, then a search on the open connection.
//
// For each run it prints the wall times less the quiet period, when the
// last device was handed over, and the devices listed.  It exits non-zero
// when a device is missing or a step fails; it asserts no time.  Needs root
// (network namespaces); run it through bench/remote-bench.
//
// Usage: bench_remote [DEVICES [RUNS]]   (default 1000 devices, 3 runs)
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "agentscanner.h"
#include "devlink.h"
#include "run_process.h"
#include "sshsite.h"

namespace {

using Clock = std::chrono::steady_clock;

// zmifctl's and the agent's default quiet period.
const int kQuietMs = 5000;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

int CountLines(const std::string &text)
{
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

// zmifctl --via scan --csv from the desk: its wall time and rows.
bool MeasureZmifctl(segment::SshSite &site, int devices)
{
    const Clock::time_point start = Clock::now();
    testutil::ProcessResult run = testutil::RunProcess(
        {"/usr/sbin/ip", "netns", "exec", site.DeskNetns(), ZMIFCTL_PATH, "--via",
         segment::SshSite::Host(), "--remote-agent", ZMIFSETUP_AGENT_PATH, "scan", "--csv"},
        {"ZMIF_SSH_COMMAND=" + site.SshCommand()}, 120000);
    const double wall = MsSince(start);
    const int listed = CountLines(run.out) - 1;
    printf("  zmifctl --via scan: listed %5d, wall - quiet %7.1f ms (connection, scan, end)\n",
           listed, wall - kQuietMs);
    if (!run.exited || run.status != 0)
        printf("  zmifctl failed (status %d): %s\n", run.status, run.err.c_str());
    return run.exited && run.status == 0 && listed == devices;
}

// One search of the agent scanner to its end.
bool Search(AgentScanner &scanner, int devices, const char *what)
{
    const Clock::time_point start = Clock::now();
    if (!scanner.Begin()) {
        scan_status status;
        scanner.GetStatus(&status);
        printf("  %s: did not begin: %s\n", what, scanner.FailureText(status).c_str());
        return false;
    }
    int listed = 0;
    double all_listed = 0;
    FoundDevice found;
    int step;
    while ((step = scanner.Step(100, &found)) != SCAN_STEP_ENDED) {
        if (step == SCAN_STEP_DEVICE && ++listed == devices)
            all_listed = MsSince(start);
    }
    const double ended = MsSince(start);
    scan_status status;
    scanner.GetStatus(&status);
    printf("  %s: listed %5d, all listed at %7.1f ms, ended - quiet %7.1f ms%s%s\n", what, listed,
           all_listed, ended - kQuietMs, status.state == SCAN_ENDED_FAILED ? ": " : "",
           scanner.FailureText(status).c_str());
    return status.state != SCAN_ENDED_FAILED && listed == devices;
}

// The window's way, from the desk's namespace: the calling thread moves
// there, and ssh, started from it, with it.
bool MeasureScanner(segment::SshSite &site, int devices)
{
    const int home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int desk = open(("/var/run/netns/" + site.DeskNetns()).c_str(), O_RDONLY | O_CLOEXEC);
    if (home < 0 || desk < 0 || setns(desk, CLONE_NEWNET) != 0) {
        printf("  cannot enter the desk's namespace\n");
        return false;
    }
    close(desk);
    setenv("ZMIF_SSH_COMMAND", site.SshCommand().c_str(), 1);
    setenv("ZMIF_REMOTE_AGENT", ZMIFSETUP_AGENT_PATH, 1);
    bool ok;
    {
        AgentScanner scanner("/nonexistent", ScannerLog(), segment::SshSite::Host());
        ok = Search(scanner, devices, "scanner, connecting") &&
             Search(scanner, devices, "scanner, connected ");
        scanner.Close();
    }
    setns(home, CLONE_NEWNET);
    close(home);
    return ok;
}

void Ignore(int, const char *) {}

} // namespace

int main(int argc, char **argv)
{
    const int devices = argc > 1 ? atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? atoi(argv[2]) : 3;
    if (devices < 1 || runs < 1) {
        fprintf(stderr, "usage: bench_remote [DEVICES [RUNS]]\n");
        return 2;
    }
    set_log_callback(Ignore); // the site's library messages come along
    printf("%d devices through ssh, quiet period %d ms, load average %s\n", devices, kQuietMs,
           LoadAverage().c_str());
    bool all_listed = true;
    for (int run = 1; run <= runs; run++) {
        segment::SshSite site;
        const std::string device = "VORTEX,10000000,02:00:5e:00:00:00,no,198.18.1.1,255.255.0.0,,"
                                   "count=" + std::to_string(devices);
        if (!site.ok() || !site.StartSshd() || site.segment().StartSim(0, {"--device", device}) < 0) {
            fprintf(stderr, "site: %s\n", site.error().c_str());
            return 1;
        }
        printf("run %d:\n", run);
        all_listed = MeasureZmifctl(site, devices) && all_listed;
        all_listed = MeasureScanner(site, devices) && all_listed;
        fflush(stdout);
    }
    printf("load average after: %s\n", LoadAverage().c_str());
    return all_listed ? 0 : 1;
}
