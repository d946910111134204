// bench_apply.cpp - an address plan of many devices applied with zmifctl,
// from start to verified: one scan, one set-up request per device, one
// pause, one confirming scan.  The goal is at most the quiet period plus
// six seconds with the default pause of five.
//
// For each run it makes a private segment, starts zmifsim playing that
// many devices (one --device with count=N), writes a plan giving each of
// them a new address, and runs `zmifctl -v apply` inside the workstation
// namespace, noting when each of its messages arrives: the discovery
// request of each scan and the first and last set-up request.  It prints
// the wall time and where it went, and exits non-zero when a row is not
// set or the simulator did not receive one request per device.  Needs
// root (network namespaces); run it through bench/apply-bench, or
// tests/segment/run-isolated.
//
//     bench_apply [--devices N] [--runs R] [--quiet-time S] [--settle S]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "segment.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
    int devices = 250;
    int runs = 3;
    std::string quiet = "5";
    std::string settle = "5";
};

double Ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// What one run of zmifctl gave: its exit status, its standard output, and
// when (ms after the start) its marked messages arrived on standard error.
struct Run {
    int status = -1;
    std::string out;
    double wall_ms = 0;
    std::vector<double> discovery_ms; // "Sent dicovery request", one per scan
    std::vector<double> setup_ms;     // "Want to configure", one per request
};

void NoteLine(const std::string &line, double at_ms, Run *run)
{
    if (line.find("] Sent dicovery request on ") != std::string::npos)
        run->discovery_ms.push_back(at_ms);
    if (line.find("] Want to configure ") != std::string::npos)
        run->setup_ms.push_back(at_ms);
}

// Runs argv with both streams read as they come; killed after timeout_ms.
Run RunTimed(const std::vector<std::string> &words, int timeout_ms)
{
    Run run;
    std::vector<char *> argv;
    for (const std::string &w : words)
        argv.push_back(const_cast<char *>(w.c_str()));
    argv.push_back(nullptr);
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
        return run;
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string err_line;
    while (pid > 0 && (fds[0].fd >= 0 || fds[1].fd >= 0)) {
        if (Ms(start, Clock::now()) > timeout_ms) {
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, 100) < 0)
            continue;
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[8192];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                continue;
            }
            const double at = Ms(start, Clock::now());
            if (i == 0) {
                run.out.append(buffer, (size_t)got);
                continue;
            }
            for (ssize_t k = 0; k < got; k++) {
                if (buffer[k] != '\n') {
                    err_line += buffer[k];
                    continue;
                }
                NoteLine(err_line, at, &run);
                err_line.clear();
            }
        }
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    run.wall_ms = Ms(start, Clock::now());
    return run;
}

std::string Address(uint32_t a)
{
    char text[16];
    snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF,
             a & 0xFF);
    return text;
}

// The devices at 198.18.1.1 and up, each to 198.18.2.1 and up (/16).
std::string Plan(int devices)
{
    std::string plan = "serial,ip,mask\n";
    for (int k = 0; k < devices; k++) {
        char serial[9];
        snprintf(serial, sizeof serial, "%08X", 0x10000000 + k);
        plan += std::string(serial) + "," + Address(0xC6120201u + (uint32_t)k) + ",255.255.0.0\n";
    }
    return plan;
}

bool WriteFile(const std::string &path, const std::string &text)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = fwrite(text.data(), 1, text.size(), file) == text.size();
    return fclose(file) == 0 && ok;
}

int CountLines(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

std::string IpTool()
{
    for (const char *path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (access(path, X_OK) == 0)
            return path;
    return "/usr/sbin/ip";
}

bool Measure(const Settings &settings, int run_number)
{
    segment::Segment seg;
    if (!seg.ok() || seg.AddAdapter("198.18.0.1/16") != 0) {
        fprintf(stderr, "segment: %s\n", seg.error().c_str());
        return false;
    }
    const std::string devices =
        "KX2,10000000,02:00:5e:00:00:00,no,198.18.1.1,255.255.0.0,,count=" +
        std::to_string(settings.devices);
    const int sim = seg.StartSim(0, {"--device", devices});
    if (sim < 0) {
        fprintf(stderr, "simulator: %s\n", seg.error().c_str());
        return false;
    }
    char folder[] = "/tmp/bench-apply-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return false;
    const std::string plan = std::string(folder) + "/plan.csv";
    if (!WriteFile(plan, Plan(settings.devices))) {
        rmdir(folder);
        return false;
    }
    Run run = RunTimed({IpTool(), "netns", "exec", seg.WsNetns(), ZMIFCTL_PATH, "-v", "apply",
                        plan, "--quiet-time", settings.quiet, "--settle", settings.settle},
                       120000);
    unlink(plan.c_str());
    rmdir(folder);

    seg.WaitForSimLines(sim, "RX STUP", (size_t)settings.devices, 2000);
    int stups = 0;
    for (const std::string &line : seg.SimLines(sim))
        stups += line.rfind("RX STUP", 0) == 0;
    const int set = CountLines(run.out, "  set  ");
    const bool phases = run.discovery_ms.size() == 2 && !run.setup_ms.empty();
    const double quiet_ms = atof(settings.quiet.c_str()) * 1000;
    printf("run %d: %d devices, quiet %s s, settle %s s: exit %d, %d set, %d requests received; "
           "start to verified %.0f ms = quiet + %.0f ms",
           run_number, settings.devices, settings.quiet.c_str(), settings.settle.c_str(),
           run.status, set, stups, run.wall_ms, run.wall_ms - quiet_ms);
    if (phases) {
        printf("; start-up %.0f ms, first scan %.0f ms, %zu requests in %.1f ms, pause %.0f ms, "
               "confirming scan %.0f ms",
               run.discovery_ms[0], run.setup_ms.front() - run.discovery_ms[0], run.setup_ms.size(),
               run.setup_ms.back() - run.setup_ms.front(),
               run.discovery_ms[1] - run.setup_ms.back(), run.wall_ms - run.discovery_ms[1]);
    }
    printf("\n");
    fflush(stdout);
    return run.status == 0 && set == settings.devices && stups == settings.devices && phases;
}

bool ReadArguments(int argc, char **argv, Settings *settings)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--devices")
            settings->devices = atoi(argv[i + 1]);
        else if (name == "--runs")
            settings->runs = atoi(argv[i + 1]);
        else if (name == "--quiet-time")
            settings->quiet = argv[i + 1];
        else if (name == "--settle")
            settings->settle = argv[i + 1];
        else
            return false;
    }
    return argc % 2 == 1 && settings->devices > 0 && settings->devices <= 60000 &&
           settings->runs > 0;
}

} // namespace

int main(int argc, char **argv)
{
    Settings settings;
    if (!ReadArguments(argc, argv, &settings)) {
        fprintf(stderr, "usage: bench_apply [--devices N] [--runs R] [--quiet-time S] "
                        "[--settle S]\n");
        return 2;
    }
    bool all_set = true;
    for (int run = 1; run <= settings.runs; run++)
        all_set = Measure(settings, run) && all_set;
    return all_set ? 0 : 1;
}
