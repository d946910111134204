// bench_agent_flood.cpp - zmifsetup-agent's memory under a caller that
// floods it with request lines (empty ones by default) at 10 MB/s while it
// reads the agent's events slowly, for 20 seconds: the agent's resident
// memory once a second, its peak, and what went through.  Needs root
// (network namespaces); run it through bench/agent-flood.
//
//   bench_agent_flood [SECONDS [WRITE_MB_S [READ_MB_S]]]
//
// ZM_AGENT names another build of the agent to flood (an earlier version,
// for a figure to compare with).
#include <cstdio>
#include <cstdlib>

#include "agent_flood.h"
#include "segment.h"

int main(int argc, char **argv)
{
    agentflood::FloodOptions options;
    const char *other = getenv("ZM_AGENT");
    options.agent = other != nullptr && other[0] != '\0' ? other : ZMIFSETUP_AGENT_PATH;
    if (argc > 1)
        options.seconds = atoi(argv[1]);
    if (argc > 2)
        options.write_mb_s = atof(argv[2]);
    if (argc > 3)
        options.read_mb_s = atof(argv[3]);

    segment::Segment seg;
    if (!seg.ok()) {
        fprintf(stderr, "segment: %s\n", seg.error().c_str());
        return 2;
    }
    agentflood::FloodResult r = agentflood::FloodAgent(&seg, options);
    if (!r.ok) {
        fprintf(stderr, "flood: %s\n", r.error.c_str());
        return 2;
    }
    printf("flood of %d s: lines written at most %.1f MB/s, events read at most %.1f MB/s\n",
           options.seconds, options.write_mb_s, options.read_mb_s);
    printf("resident memory of the agent, once a second (MB):");
    for (double mb : r.rss_mb)
        printf(" %.1f", mb);
    printf("\nthe agent took %.1f MB of lines, the caller %.1f MB of events\n", r.written_mb,
           r.read_mb);
    if (!r.still_running) {
        printf("%s\n", r.error.c_str());
        return 1;
    }
    printf("peak resident memory %.1f MB, at the end %.1f MB\n", r.peak_rss_mb, r.end_rss_mb);
    return r.peak_rss_mb < 32.0 ? 0 : 1;
}
