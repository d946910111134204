// bench_idle_wait [SECONDS] [ADAPTERS]
//
// How much CPU the multi-adapter wait burns while nothing arrives: on a
// private segment (network namespaces, needs root) it opens the adapters,
// waits SECONDS (default 5) in GetNextPacket_All with nothing on the wire,
// and prints the wall time and the CPU time of the process.  A CPU time
// near zero shows that the wait sleeps in the system instead of polling.
//
// Run it through the segment's cleanup wrapper, for example:
//   bash tests/segment/run-isolated build/bench/bench_idle_wait 5 2
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

#include <string>

#include "adapter.h"
#include "devlink.h"
#include "segment.h"

namespace {

void errors_only(int level, const char *text)
{
    if (level < 0)
        fputs(text, stderr);
}

double seconds_of(const struct timeval &t)
{
    return t.tv_sec + t.tv_usec / 1e6;
}

double monotonic_seconds()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char **argv)
{
    int seconds = argc > 1 ? atoi(argv[1]) : 5;
    int adapters = argc > 2 ? atoi(argv[2]) : 2;
    if (seconds < 1 || adapters < 1 || adapters > IFACE_TABLE_SIZE) {
        fprintf(stderr, "usage: bench_idle_wait [SECONDS>=1] [ADAPTERS 1..%d]\n", IFACE_TABLE_SIZE);
        return 2;
    }

    segment::Segment seg;
    for (int a = 0; a < adapters && seg.ok(); a++) {
        std::string cidr = "198.18." + std::to_string(90 + a) + ".1/24";
        seg.AddAdapter(cidr.c_str());
    }
    // The library runs only inside the segment's workstation namespace.
    if (!seg.ok() || !seg.Enter()) {
        fprintf(stderr, "bench_idle_wait: cannot set up the segment: %s\n", seg.error().c_str());
        return 1;
    }
    set_log_callback(errors_only);
    if (find_interfaces() != 0 || iface_count != adapters) {
        fprintf(stderr, "bench_idle_wait: expected %d usable adapters, found %d\n", adapters,
                iface_count);
        release_interfaces();
        iface_count = 0;
        return 1;
    }

    struct eth_packet packet;
    struct net_iface *from = nullptr;
    const struct timeval timeout = {seconds, 0};
    struct rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    double start = monotonic_seconds();
    int result = GetNextPacket_All(&packet, &timeout, &from);
    double wall = monotonic_seconds() - start;
    getrusage(RUSAGE_SELF, &after);

    double user = seconds_of(after.ru_utime) - seconds_of(before.ru_utime);
    double system = seconds_of(after.ru_stime) - seconds_of(before.ru_stime);
    printf("idle GetNextPacket_All on %d adapters, time-out %d s: result %d\n", adapters, seconds,
           result);
    printf("wall %.3f s  CPU %.4f s (user %.4f, system %.4f)  = %.3f%% of one core\n", wall,
           user + system, user, system, wall > 0 ? 100.0 * (user + system) / wall : 0.0);

    release_interfaces();
    iface_count = 0;
    set_log_callback(nullptr);
    return result == 0 ? 0 : 1;
}
