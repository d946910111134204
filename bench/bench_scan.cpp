// bench_scan.cpp - what a scan costs beyond its quiet period, with 1, 100,
// 1000 and 10,000 simulated devices answering at once on a private
// segment, and how soon the first answer is handed over.
//
// For each size it prints how many devices were listed, the frames
// addressed to us, how many frames the capture dropped, the scan's wall
// time minus the quiet period, when the last answer was read, how long the
// first offer took from zmifsim's send to its hand-over by scan_step (both
// on the monotonic clock: zmifsim --timestamps), the CPU time the scanning
// process spent, and the capture memory the kernel gave the adapter (the
// packet ring mapped into the process).  Then the hand-over time of a
// single device's offer over many scans: median and largest.  Needs root
// (network namespaces); run it through bench/scan-bench.
//
//   bench_scan [SIZE...]      (default 1 100 1000 10000)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "devlink.h"
#include "segment.h"

namespace {

const int kQuietMs = 1000;
// Scans of one device for the hand-over time.
const int kLatencyScans = 30;
const int kLatencyQuietMs = 150;

double MonotonicMs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

double CpuMs()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// The capture ring: the kernel maps it into the process as a mapping of
// the packet socket ("socket:[inode]" in /proc/self/maps).
double SocketMappingsMiB()
{
    FILE *maps = fopen("/proc/self/maps", "r");
    if (maps == nullptr)
        return -1;
    char line[512];
    unsigned long long bytes = 0;
    while (fgets(line, sizeof line, maps) != nullptr) {
        unsigned long long start = 0, end = 0;
        if (strstr(line, "socket:[") != nullptr && sscanf(line, "%llx-%llx", &start, &end) == 2)
            bytes += end - start;
    }
    fclose(maps);
    return bytes / (1024.0 * 1024.0);
}

// Counts the frames addressed to us, and notes when the last one was
// read; ten thousand offers would otherwise print a hundred thousand lines.
int g_received = 0;
double g_last_answer_ms = 0;
void CountAnswers(int, const char *text)
{
    if (strncmp(text, "Received answer", 15) == 0) {
        g_received++;
        g_last_answer_ms = MonotonicMs();
    }
}

// When zmifsim sent its first offer (the earliest "TX OFER at=" line), on
// the monotonic clock in milliseconds; 0 when it said none.
double FirstOfferSentMs(segment::Segment *seg, int sim, int offers)
{
    seg->WaitForSimLines(sim, "TX OFER", (size_t)offers, 10000);
    double first = 0;
    for (const std::string &line : seg->SimLines(sim)) {
        if (line.rfind("TX OFER at=", 0) != 0)
            continue;
        double at = atof(line.c_str() + strlen("TX OFER at=")) * 1000.0;
        if (first == 0 || at < first)
            first = at;
    }
    return first;
}

struct Run {
    int found = 0;
    double start_ms = 0; // monotonic, when the scan began
    double wall_ms = 0;
    double first_ms = 0; // monotonic, when scan_step handed the first device over
    double cpu_ms = 0;
};

// One scan in steps, as the agent runs it.
Run ScanOnce(int quiet_ms)
{
    Run run;
    struct scan_options options;
    set_scan_options(&options, nullptr, 0, quiet_ms);
    double cpu_before = CpuMs();
    double start = MonotonicMs();
    run.start_ms = start;
    if (scan_begin(&options) != 0)
        return run;
    int step;
    while ((step = scan_step(20, nullptr)) != SCAN_STEP_ENDED) {
        if (step == SCAN_STEP_DEVICE && run.found++ == 0)
            run.first_ms = MonotonicMs();
    }
    run.wall_ms = MonotonicMs() - start;
    run.cpu_ms = CpuMs() - cpu_before;
    return run;
}

bool Measure(int devices)
{
    segment::Segment seg;
    if (!seg.ok() || seg.AddAdapter("198.18.0.1/16") != 0) {
        fprintf(stderr, "segment: %s\n", seg.error().c_str());
        return false;
    }
    // One device argument stands for all of them (zmifsim's count=).
    std::string device_line = "VORTEX,10000000,02:00:5e:00:00:00,no,198.18.1.1,255.255.0.0,,count="
                              + std::to_string(devices);
    int sim = seg.StartSim(0, {"--timestamps", "--device", device_line});
    if (sim < 0 || !seg.Enter()) {
        fprintf(stderr, "simulator: %s\n", seg.error().c_str());
        return false;
    }

    g_received = 0;
    Run run = ScanOnce(kQuietMs);
    struct scan_status status;
    scan_get_status(&status);
    double sent_ms = FirstOfferSentMs(&seg, sim, devices);
    printf("%6d devices: listed %6d, frames received %6d, dropped %4lu, "
           "wall - quiet %6.1f ms (last answer read at %6.1f ms), first offer handed over "
           "%5.2f ms after it was sent, CPU %6.1f ms, capture memory %5.1f MiB\n",
           devices, run.found, g_received, status.dropped, run.wall_ms - kQuietMs,
           g_last_answer_ms - run.start_ms, run.first_ms - sent_ms, run.cpu_ms,
           SocketMappingsMiB());
    for (auto &l : seg.SimErrorLines(sim))
        printf("%s\n", l.c_str());
    fflush(stdout);
    close_interfaces();
    seg.Leave();
    return run.found == devices && status.dropped == 0;
}

// The hand-over time of one device's offer, scan after scan.
bool MeasureHandOver()
{
    segment::Segment seg;
    if (!seg.ok() || seg.AddAdapter("198.18.0.1/16") != 0) {
        fprintf(stderr, "segment: %s\n", seg.error().c_str());
        return false;
    }
    int sim = seg.StartSim(0, {"--timestamps", "--device",
                               "ONSET,0012ABCD,02:00:5e:10:00:0a,no,198.18.0.10,255.255.0.0,"});
    if (sim < 0 || !seg.Enter()) {
        fprintf(stderr, "simulator: %s\n", seg.error().c_str());
        return false;
    }
    std::vector<double> latencies;
    for (int i = 0; i < kLatencyScans; i++) {
        Run run = ScanOnce(kLatencyQuietMs);
        // The lines of this scan's offer: i + 1 so far.
        seg.WaitForSimLines(sim, "TX OFER", (size_t)i + 1, 5000);
        double sent_ms = 0;
        for (const std::string &line : seg.SimLines(sim))
            if (line.rfind("TX OFER at=", 0) == 0)
                sent_ms = atof(line.c_str() + strlen("TX OFER at=")) * 1000.0;
        if (run.found != 1 || sent_ms == 0) {
            fprintf(stderr, "scan %d: %d devices\n", i, run.found);
            return false;
        }
        latencies.push_back(run.first_ms - sent_ms);
    }
    std::sort(latencies.begin(), latencies.end());
    printf("first offer of one device, %d scans: handed over %.2f ms after it was sent "
           "(median), %.2f ms at most\n",
           kLatencyScans, latencies[latencies.size() / 2], latencies.back());
    close_interfaces();
    seg.Leave();
    return latencies.back() <= 5.0;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<int> sizes = {1, 100, 1000, 10000};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; i++)
            sizes.push_back(atoi(argv[i]));
    }
    set_log_callback(CountAnswers);
    bool all_listed = true;
    for (int n : sizes)
        all_listed = Measure(n) && all_listed;
    bool in_time = MeasureHandOver();
    return all_listed && in_time ? 0 : 1;
}
