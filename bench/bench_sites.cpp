// bench_sites.cpp - zmifctl scan of many sites at once: SITES sites, each a
// private namespace with sshd and DEVICES simulated devices answering at
// once (tests/segment/sshfleet.h), reached from one desk namespace.
//
//   - one site alone (zmifctl --via HOST scan): its wall time;
//   - every site at once (--via HOST,HOST,... --parallel SITES): its wall
//     time, against the quiet period and against SITES times one site's
//     figure;
//   - in the first run, the same sites one after another (--parallel 1);
//   - the largest resident set of zmifctl in that run (the process's and
//     its ssh children's maximum, as wait4 reports it).
//
// It prints the figures, and exits non-zero when a device is missing or a
// run fails; it asserts no time.  Needs root (network namespaces); run it
// through bench/sites-bench.
//
// Usage: bench_sites [SITES [DEVICES [QUIET_S [RUNS]]]]   (default 20 100 5 3)
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sshfleet.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

struct Run {
    bool ok = false;
    double wall_ms = 0;
    long max_rss_kb = 0;
    int listed = 0;
    std::string err;
};

// zmifctl from the desk, its listing counted; wall time and wait4's
// largest resident set.
Run RunZmifctl(segment::SshFleet &fleet, const std::vector<std::string> &args)
{
    Run run;
    std::vector<std::string> words = {"/usr/sbin/ip",      "netns",      "exec",
                                      fleet.DeskNetns(),   ZMIFCTL_PATH, "--remote-agent",
                                      ZMIFSETUP_AGENT_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    std::string ssh = "ZMIF_SSH_COMMAND=" + fleet.SshCommand();
    std::string path = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char *envp[] = {&ssh[0], &path[0], nullptr};
    const std::string out = fleet.dir() + "/bench.out";
    const std::string err = fleet.dir() + "/bench.err";
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out_fd < 0 || err_fd < 0)
        return run;
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0)
            _exit(127);
        execve(argv[0], argv.data(), envp);
        _exit(127);
    }
    close(out_fd);
    close(err_fd);
    int status = 0;
    struct rusage usage = {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    run.max_rss_kb = usage.ru_maxrss;
    std::ifstream listing(out);
    std::string line;
    while (std::getline(listing, line))
        run.listed++;
    run.listed--; // the header
    std::ifstream errors(err);
    std::stringstream text;
    text << errors.rdbuf();
    run.err = text.str();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!run.ok)
        printf("  zmifctl failed (status %d): %s\n", status, run.err.c_str());
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    const int sites = argc > 1 ? atoi(argv[1]) : 20;
    const int devices = argc > 2 ? atoi(argv[2]) : 100;
    const int quiet_s = argc > 3 ? atoi(argv[3]) : 5;
    const int runs = argc > 4 ? atoi(argv[4]) : 3;
    if (sites < 1 || sites > 200 || devices < 1 || quiet_s < 1 || runs < 1) {
        fprintf(stderr, "usage: bench_sites [SITES [DEVICES [QUIET_S [RUNS]]]]\n");
        return 2;
    }
    const Clock::time_point built = Clock::now();
    segment::SshFleet fleet(sites);
    std::string list;
    for (int i = 0; i < sites && fleet.ok(); i++) {
        const std::string device =
            "VORTEX,1" + std::to_string(1000000 + i) +
            ",02:00:5e:00:00:00,no,198.18.1.1,255.255.0.0,,count=" + std::to_string(devices);
        const int sim = fleet.segment(i).StartSim(0, {"--device", device});
        if (sim < 0)
            break;
        fleet.segment(i).LetGoSimLines(sim); // a line per frame: not held here
        list += (i == 0 ? "" : ",") + segment::SshFleet::Host(i);
    }
    if (!fleet.ok() || !fleet.StartAll()) {
        fprintf(stderr, "fleet: %s\n", fleet.error().c_str());
        return 1;
    }
    const std::string quiet = std::to_string(quiet_s);
    printf("%d sites of %d devices through ssh, quiet period %d s, made in %.1f s, "
           "load average %s\n",
           sites, devices, quiet_s, std::chrono::duration<double>(Clock::now() - built).count(),
           LoadAverage().c_str());
    bool all_listed = true;
    for (int run = 1; run <= runs; run++) {
        printf("run %d:\n", run);
        const Run one = RunZmifctl(
            fleet, {"--via", segment::SshFleet::Host(0), "scan", "--csv", "--quiet-time", quiet});
        printf("  one site:        listed %6d, wall %8.1f ms, wall - quiet %7.1f ms, "
               "max RSS %6ld KiB\n",
               one.listed, one.wall_ms, one.wall_ms - quiet_s * 1000.0, one.max_rss_kb);
        const Run all = RunZmifctl(fleet, {"--via", list, "--parallel", std::to_string(sites),
                                           "scan", "--csv", "--quiet-time", quiet});
        printf("  %3d sites at once: listed %6d, wall %8.1f ms, wall - quiet %7.1f ms, "
               "max RSS %6ld KiB\n",
               sites, all.listed, all.wall_ms, all.wall_ms - quiet_s * 1000.0, all.max_rss_kb);
        printf("  %d x one site:   %8.1f ms; at once: %.1f times faster\n", sites,
               sites * one.wall_ms, sites * one.wall_ms / all.wall_ms);
        all_listed = all_listed && one.ok && all.ok && one.listed == devices &&
                     all.listed == sites * devices;
        if (run == 1 && sites > 1) {
            // The same sites one after another, measured once.
            const Run each = RunZmifctl(
                fleet, {"--via", list, "--parallel", "1", "scan", "--csv", "--quiet-time", quiet});
            printf("  one after another (--parallel 1): listed %6d, wall %8.1f ms, "
                   "max RSS %6ld KiB\n",
                   each.listed, each.wall_ms, each.max_rss_kb);
            all_listed = all_listed && each.ok && each.listed == sites * devices;
        }
        fflush(stdout);
    }
    printf("load average after: %s\n", LoadAverage().c_str());
    return all_listed ? 0 : 1;
}
