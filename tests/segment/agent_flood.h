// agent_flood.h - a caller that floods zmifsetup-agent with request lines
// while it reads the agent's events slowly, and what that costs the agent
// in memory.  The segment test runs it for a few seconds; bench/agent-flood
// runs it for the full twenty.
#ifndef ZM_TESTS_AGENT_FLOOD_H
#define ZM_TESTS_AGENT_FLOOD_H

#include <string>
#include <vector>

#include "segment.h"

namespace agentflood {

struct FloodOptions {
  std::string agent;         // the agent's path
  int seconds = 20;          // how long the flood lasts
  double write_mb_s = 10;    // lines written, megabytes a second at most
  double read_mb_s = 4;      // events read, megabytes a second at most
  std::string line = "";     // each line, without its line feed ("": empty lines)
};

struct FloodResult {
  bool ok = false;             // the agent started and the flood ran
  std::string error;           // why not
  double written_mb = 0;       // what the agent took of the flood
  double read_mb = 0;          // what the caller took of its events
  double peak_rss_mb = 0;      // the agent's VmHWM at the end of the flood
  double end_rss_mb = 0;       // its VmRSS then
  std::vector<double> rss_mb;  // its VmRSS once a second
  bool still_running = false;  // the agent had not ended when the flood ended
};

// Starts the agent inside the segment's workstation namespace on two pipes
// and floods it for options.seconds, reading its events at the given rate
// meanwhile; measures the agent's memory, then ends it.
FloodResult FloodAgent(segment::Segment* segment, const FloodOptions& options);

}  // namespace agentflood

#endif  // ZM_TESTS_AGENT_FLOOD_H
