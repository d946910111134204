/*
 * agent.h - zmifsetup-agent's serving loop: requests in on one descriptor,
 * events out on another, the device link library in between.
 *
 * One caller, not trusted: every line is checked (agentproto.h) before the
 * library sees it, and the loop bounds what the caller can make it do:
 * the rate of requests, the memory its output may fill when the caller
 * reads slowly or not at all, and how long it waits for such a caller.
 * It never blocks on either descriptor, so that a running scan keeps
 * hearing cancel and a caller that stops reading cannot hold it.  The
 * user's agents share one scan lock (scanlock.h), so that starting more
 * of them does not multiply the rate of discovery broadcasts.
 */
#ifndef ZMAGENT_AGENT_H
#define ZMAGENT_AGENT_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "agentproto.h"
#include "devlink.h"
#include "eventqueue.h"
#include "ratelimit.h"
#include "scanlock.h"

namespace zmagent {

// ---- Limits of the loop (the manual page states them) ---------------------------

// A running scan is advanced by at most this much between looks at the
// caller's requests: how long a cancel may wait.
constexpr int kScanStepMs = 20;
// While a scan runs, a turn first takes the answers that already wait in
// the capture, for up to kReadingUs, and holds what they bring (devices,
// the library's messages) in order; it then turns what is held into
// events for up to kWritingUs.  Reading an answer costs a fifth of writing
// its events, so a burst waits in the agent's memory, not in the capture's
// ring, which drops what does not fit.  What is held is counted in the
// bytes of the events it will become (at most kHeldDeviceBytes for a
// device): at kMaxHeldBytes, the ring waits.
constexpr int kReadingUs = 3000;
constexpr int kWritingUs = 1000;
constexpr size_t kMaxHeldBytes = 2 * 1024 * 1024;
constexpr size_t kHeldDeviceBytes = 1024;
// How often a running scan reports its progress at least (and after each
// burst of devices, see StepScan).
constexpr int kProgressEveryMs = 250;
// Late answers one poll hands over at most; the rest wait for the next.
constexpr int kPollBatch = 64;
// Bytes read from the caller at a time.
constexpr size_t kReadChunk = 4096;
// Output backs up when this much waits for the caller: the agent then
// takes nothing more, neither requests from the caller nor answers from
// the capture (whose ring drops what does not fit and counts it, so that
// the scan ends as one whose list may be incomplete), until the caller has
// read below it.  A caller that reads is never left more than that, what
// is held (kMaxHeldBytes) and one request's answer: far below
// kMaxHeldOutput.
constexpr size_t kBackedUpAt = 1024 * 1024;
// Output the agent may hold for the caller (waiting, and written but not
// yet freed); more ends the agent.  Back-pressure keeps a caller that
// reads below it; a scan of 10,000 devices writes 7.6 MiB of events with
// log level 2.
constexpr size_t kMaxHeldOutput = 8 * 1024 * 1024;
// How long output may wait without the caller taking a byte of it.
constexpr int kStallLimitMs = 10000;
// Requests of any kind but cancel and quit (which only stop work): a burst
// of 20, then 20 a second.
constexpr double kRequestBurst = 20;
constexpr double kRequestsPerSecond = 20;
// Requests that send frames or open captures (scan, configure,
// configure_batch, adapters): a burst of 5, then one a second.
constexpr double kNetworkBurst = 5;
constexpr double kNetworkPerSecond = 1;
// A scan holds the scan lock of the user's agents (scanlock.h) until it
// has ended and at least this long after it began: the agents of one user
// together begin no more scans than one agent may.
constexpr int kScanLockMinMs = 1000;
// Set-up frames (one per configure, one per record of configure_batch):
// a whole batch of the largest size at once, then 50 a second, so that a
// batch, its rescan and an undo of it go through while no caller can make
// the agent send more than that.
constexpr double kSetupBurst = kMaxBatchDevices;
constexpr double kSetupsPerSecond = 50;

// Exit statuses of Run.
constexpr int kExitServed = 0;    // input closed, quit, or the caller's reading end closed
constexpr int kExitGaveUp = 3;    // the caller stopped reading (see the limits above)

class Agent {
 public:
  // in_fd and out_fd are the caller's ends; out_fd must be non-blocking.
  Agent(int in_fd, int out_fd, const char* version);
  ~Agent();
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  // Serves until the input closes or quit (kExitServed), or the caller
  // stops reading (kExitGaveUp).  Ends a running scan and closes the
  // adapters before it returns.
  int Run();

  // Whether the agent has a handler for kind (every row of the request
  // table must have one).
  static bool Serves(RequestKind kind);

 private:
  // A request's handler; the request table (agentproto.h) says the rest.
  using Handler = void (Agent::*)(const Request& request, RequestError* error);
  struct Handling {
    RequestKind kind;
    Handler handle;
  };
  static const Handling kHandlers[];
  static const Handling* HandlingOf(RequestKind kind);

  static void OnLibraryMessage(int level, const char* text);

  size_t Pending() const { return events_.WaitingSize(); }
  bool BackedUp() const { return Pending() >= kBackedUpAt; }
  void Queue(const std::string& line);
  bool Finished() const;
  void WaitForCaller();
  void ReadRequests();
  void WriteEvents();
  bool CallerStalled(Clock::time_point now) const;
  int WaitLimitMs(Clock::time_point now) const;
  void KeepOrReleaseScanLock(Clock::time_point now);

  void HandleLine(LineReader::Result result, const std::string& line);
  void Refuse(RequestError* error, const char* reason, const std::string& message);
  bool NetworkAllowed(RequestError* error);
  bool AdaptersExist(const Request& request, RequestError* error);
  void Serve(const Request& request, RequestError* error);
  bool TakeScanLock(RequestError* error);
  void BeginScan(const Request& request, RequestError* error);
  void StepScan();
  int TakeDevice(int wait_ms);
  void QueueHeld(int budget_us);
  void QueueProgress(Clock::time_point now);
  void QueueProgressIfDue(bool burst_over);
  void EndScan();
  void CancelScan();
  void Cancel(const Request& request, RequestError* error);
  void SetLogLevel(const Request& request, RequestError* error);
  void Quit(const Request& request, RequestError* error);
  void PollLateAnswers(const Request& request, RequestError* error);
  void Check(const Request& request, RequestError* error);
  void Configure(const Request& request, RequestError* error);
  void CheckBatch(const Request& request, RequestError* error);
  void ConfigureBatch(const Request& request, RequestError* error);
  bool SetupsAllowed(size_t count, RequestError* error);
  void ListAdapters(const Request& request, RequestError* error);

  int in_fd_;
  int out_fd_;
  const char* version_;
  LineReader reader_;
  EventQueue events_;
  bool events_overflowed_ = false;   // an event did not fit: the caller does not read
  Clock::time_point waiting_since_;  // of the oldest byte the caller has not taken
  bool input_closed_ = false;
  bool quitting_ = false;
  bool caller_gone_ = false;
  bool gave_up_ = false;
  int log_level_ = kDefaultLogLevel;
  TokenBucket requests_;
  TokenBucket network_;
  TokenBucket setups_;
  bool scanning_ = false;
  int64_t scan_id_ = 0;
  Clock::time_point last_progress_;
  bool progress_owed_ = false;  // a device came since the last progress
  // What the running scan brought that is not an event yet (see
  // kReadingUs): a device, or a message of the library.
  struct Held {
    bool is_device;
    device_info device;
    adapter_info adapter;  // the one the device answered on, as the scan gave it
    int level;
    std::string text;
  };
  std::deque<Held> held_;
  size_t held_bytes_ = 0;  // what held_ will become, at most (see kMaxHeldBytes)
  ScanLock scan_lock_;
  Clock::time_point scan_lock_until_;  // kept at least until then
};

}  // namespace zmagent

#endif  // ZMAGENT_AGENT_H
