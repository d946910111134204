// bench_scan.cpp - what a scan costs beyond its five quiet seconds, with
// 1, 100, 1000 and 10,000 simulated devices answering at once on a private
// segment.
//
// For each size it prints the scan's wall time minus the quiet limit, the
// CPU time the scanning process spent, how many devices were listed, how
// many frames the capture dropped, and the capture memory the kernel gave
// the adapter (the packet ring mapped into the process).  Needs root
// (network namespaces); run it through bench/scan-bench.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include <chrono>
#include <string>
#include <vector>

#include "devlink.h"
#include "segment.h"

namespace {

const double kQuietLimitMs = 5000.0;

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
std::chrono::steady_clock::time_point g_last_answer;
void CountAnswers(int, const char *text)
{
    if (strncmp(text, "Received answer", 15) == 0) {
        g_received++;
        g_last_answer = std::chrono::steady_clock::now();
    }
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
    if (seg.StartSim(0, {"--device", device_line}) < 0 || !seg.Enter()) {
        fprintf(stderr, "simulator: %s\n", seg.error().c_str());
        return false;
    }

    device_info *list = nullptr;
    double cpu_before = CpuMs();
    auto start = std::chrono::steady_clock::now();
    int found = discover_devices(&list);
    double wall_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    double cpu_ms = CpuMs() - cpu_before;

    double last_ms = std::chrono::duration<double, std::milli>(g_last_answer - start).count();

    struct scan_status status;
    scan_get_status(&status);
    printf("%6d devices: listed %6d, frames received %6d, dropped %4lu, "
           "wall - quiet limit %6.1f ms (last answer read at %6.1f ms), CPU %6.1f ms, "
           "capture memory %5.1f MiB\n",
           devices, found, g_received, status.dropped, wall_ms - kQuietLimitMs, last_ms, cpu_ms,
           SocketMappingsMiB());
    g_received = 0;
    for (int i = 0; i < 1; i++) for (auto &l : seg.SimErrorLines(0)) printf("%s\n", l.c_str());
    fflush(stdout);
    free_device_list(&list);
    close_interfaces();
    seg.Leave();
    return found == devices && status.dropped == 0;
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
    return all_listed ? 0 : 1;
}
