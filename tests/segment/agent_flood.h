// agent_flood.h - callers that make zmifsetup-agent hold output, and what
// that costs the agent in memory: one floods it with request lines while
// it reads the agent's events slowly (the segment test runs it for a few
// seconds, bench/agent-flood for the full twenty); another asks for a
// scan of a flood of devices and reads its events slowly, or stops
// reading for a while.
#ifndef ZM_TESTS_AGENT_FLOOD_H
#define ZM_TESTS_AGENT_FLOOD_H

#include <string>
#include <vector>

#include "agentproto.h"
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

struct SlowScanOptions {
  std::string agent;            // the agent's path
  int log_level = 2;            // as the window asks for
  int quiet_ms = 1000;          // the scan's quiet period
  int pause_ms = 0;             // after the first device, the caller reads nothing this long
  double read_mb_s = 0;         // events read, megabytes a second at most (0: as they come)
  int timeout_ms = 60000;       // for all of it
};

struct SlowScanResult {
  bool ok = false;             // the agent started and the scan ended
  std::string error;           // why not; what the agent said when it ended
  zmagent::Event end;          // the scan's end
  int devices = 0;             // device events read
  bool distinct = true;        // no device was told twice
  bool alive = false;          // after the scan it answered a poll
  double peak_rss_mb = 0;      // the agent's VmHWM after the scan
  double read_mb = 0;          // events read
};

// Starts the agent inside the segment's workstation namespace on two
// pipes, sets its log level, asks for one scan and reads its events as
// options say; then asks for a poll, which a live agent answers, and
// measures its memory before ending it.
SlowScanResult SlowScan(segment::Segment* segment, const SlowScanOptions& options);

}  // namespace agentflood

#endif  // ZM_TESTS_AGENT_FLOOD_H
