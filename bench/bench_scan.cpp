// bench_scan.cpp - what a scan costs beyond its five quiet seconds, with
// 1, 100 and 1000 simulated devices answering at once on a private segment.
//
// For each size it prints the scan's wall time minus the quiet limit, the
// CPU time the scanning process spent, and how many devices were listed.
// Needs root (network namespaces); run it through bench/scan-bench.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include <chrono>
#include <string>
#include <vector>

#include "adapter.h"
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

std::string DeviceSpec(int i)
{
    char device[96];
    snprintf(device, sizeof device, "VORTEX,%08X,02:00:5e:%02x:%02x:%02x,no,198.18.%d.%d,255.255.0.0,",
             0x10000000 + i, (i >> 16) & 0xff, (i >> 8) & 0xff, i & 0xff, 1 + i / 250,
             1 + i % 250);
    return device;
}

// Counts the frames addressed to us; a thousand offers would otherwise
// print seven thousand lines.
int g_received = 0;
void CountAnswers(int, const char *text)
{
    if (strncmp(text, "Received answer", 15) == 0)
        g_received++;
}

bool Measure(int devices)
{
    segment::Segment seg;
    if (!seg.ok() || seg.AddAdapter("198.18.0.1/16") != 0) {
        fprintf(stderr, "segment: %s\n", seg.error().c_str());
        return false;
    }
    std::vector<std::string> args;
    for (int i = 0; i < devices; i++) {
        args.push_back("--device");
        args.push_back(DeviceSpec(i));
    }
    if (seg.StartSim(0, args) < 0 || !seg.Enter()) {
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

    // Frames the kernel had to drop because the capture ring was full.
    struct pcap_stat stats = {};
    if (iface_count > 0)
        pcap_stats(iface_table[0].capture, &stats);
    printf("%6d devices: listed %6d, frames received %6d, dropped %4u, "
           "wall - quiet limit %6.1f ms, CPU %6.1f ms\n",
           devices, found, g_received, stats.ps_drop, wall_ms - kQuietLimitMs, cpu_ms);
    g_received = 0;
    fflush(stdout);
    free_device_list(&list);
    close_interfaces();
    seg.Leave();
    return found == devices;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<int> sizes = {1, 100, 1000};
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
