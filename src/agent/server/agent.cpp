/*
 * agent.cpp - the serving loop of zmifsetup-agent.
 *
 * One thread.  While a scan runs, each turn of the loop looks at the
 * caller without waiting and then advances the scan by at most
 * kScanStepMs; otherwise the loop sleeps in poll until the caller writes,
 * or until its pending output can be written (or the scan lock is due to
 * be released).  The library's messages become log events.
 */
#include "agent.h"

#include <net/if.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace zmagent {
namespace {

Agent* g_agent = nullptr;  // the one whose log sink is installed

int MsBetween(Clock::time_point from, Clock::time_point to) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

long long UsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::microseconds>(to - from).count();
}

// The most a held message's log event takes: each byte may be written as
// \u00XX.
size_t HeldMessageBytes(const std::string& text) { return 128 + 6 * text.size(); }

// The checks' findings, then what the agent made of them.
std::string Findings(const char* message, const std::string& outcome) {
  return message[0] != '\0' ? std::string(message) + "\n" + outcome : outcome;
}

// Why nothing of a batch was sent, from its records' verdicts: the most
// serious one decides, as for a single set-up.  A batch that could not be
// judged at all (no memory) counts as refused.
const char* BatchRefusal(const std::vector<setup_check>& checks) {
  int worst = SETUP_OK;
  for (const setup_check& check : checks) {
    if (setup_sending(check.verdict, 1) == SETUP_NOT_ALLOWED) return "setup_refused";
    if (check.verdict > worst) worst = check.verdict;
  }
  if (worst == SETUP_OK) return "setup_refused";
  return worst == SETUP_CONFLICT ? "setup_conflict" : "setup_warning";
}

// "2 of 40 set-ups conflict", "1 of 3 set-ups is refused": the records
// that kept the batch back.
std::string BatchFindings(const std::vector<setup_check>& checks, bool force) {
  int refused = 0;
  int held = 0;
  for (const setup_check& check : checks) {
    const int sending = setup_sending(check.verdict, force ? 1 : 0);
    if (sending == SETUP_NOT_ALLOWED)
      refused++;
    else if (sending == SETUP_KEPT_BACK)
      held++;
  }
  const std::string of = " of " + std::to_string(checks.size()) + " set-ups ";
  if (refused > 0)
    return std::to_string(refused) + of + (refused == 1 ? "is" : "are") +
           " refused: nothing was sent (force never overrides a refusal)";
  if (held == 0) return "the batch could not be checked: nothing was sent";
  return std::to_string(held) + of + (held == 1 ? "has" : "have") +
         " a conflict or a warning: nothing was sent; force sends them all the same";
}

// The library's options for the adapters a request names; names points
// into the request and must outlive the result.
scan_options ScanOptions(const Request& request, std::vector<const char*>* names) {
  for (const std::string& name : request.interfaces) names->push_back(name.c_str());
  scan_options options;
  set_scan_options(&options, names->data(), static_cast<int>(names->size()), request.quiet_ms);
  return options;
}

}  // namespace

Agent::Agent(int in_fd, int out_fd, const char* version)
    : in_fd_(in_fd),
      out_fd_(out_fd),
      version_(version),
      reader_(kMaxRequestLine),
      events_(kMaxHeldOutput),
      requests_(kRequestBurst, kRequestsPerSecond),
      network_(kNetworkBurst, kNetworkPerSecond),
      setups_(kSetupBurst, kSetupsPerSecond) {
  g_agent = this;
  set_log_callback(OnLibraryMessage);
}

Agent::~Agent() {
  set_log_callback(nullptr);
  g_agent = nullptr;
}

// While a scan runs, its messages are held in order with its devices.
void Agent::OnLibraryMessage(int level, const char* text) {
  if (g_agent == nullptr || level > g_agent->log_level_) return;
  if (g_agent->scanning_ || !g_agent->held_.empty()) {
    g_agent->held_.push_back(Held{false, device_info(), adapter_info(), level, text});
    g_agent->held_bytes_ += HeldMessageBytes(g_agent->held_.back().text);
  } else {
    g_agent->Queue(LogEventLine(level, text));
  }
}

int Agent::Run() {
  Queue(ReadyEventLine(version_));
  while (!Finished()) {
    WaitForCaller();
    if (caller_gone_) break;
    if (events_overflowed_ || CallerStalled(Clock::now())) {
      std::fprintf(stderr, "zmifsetup-agent: the caller stopped reading its events: ending\n");
      gave_up_ = true;
      break;
    }
    if (scanning_) StepScan();
    KeepOrReleaseScanLock(Clock::now());
  }
  if (scanning_) scan_cancel();
  close_interfaces();
  return gave_up_ ? kExitGaveUp : kExitServed;
}

bool Agent::Finished() const {
  return caller_gone_ || ((input_closed_ || quitting_) && !scanning_ && Pending() == 0);
}

// An event that does not fit ends the agent (see Run): the caller has left
// so much unread that it no longer reads.  Back-pressure (kBackedUpAt)
// keeps a caller that reads far from it.
void Agent::Queue(const std::string& line) {
  if (Pending() == 0) waiting_since_ = Clock::now();
  if (!events_.Add(line)) events_overflowed_ = true;
}

bool Agent::CallerStalled(Clock::time_point now) const {
  return Pending() > 0 && MsBetween(waiting_since_, now) > kStallLimitMs;
}

// One look at the caller: waits (not at all while a scan runs) until a
// request can be read or output written, then does both as far as it can.
void Agent::WaitForCaller() {
  struct pollfd fds[2];
  nfds_t count = 0;
  int in_index = -1;
  int out_index = -1;
  if (!input_closed_ && !quitting_ && !BackedUp()) {
    in_index = static_cast<int>(count);
    fds[count++] = {in_fd_, POLLIN, 0};
  }
  if (Pending() > 0) {
    out_index = static_cast<int>(count);
    fds[count++] = {out_fd_, POLLOUT, 0};
  }
  const int timeout = WaitLimitMs(Clock::now());
  if (count == 0 && timeout < 0) return;
  if (poll(fds, count, timeout) < 0) return;  // EINTR: the next turn looks again
  if (in_index >= 0 && fds[in_index].revents != 0) ReadRequests();
  if (out_index >= 0 && fds[out_index].revents != 0) WriteEvents();
}

// How long the loop may sleep: not at all while a scan runs, unless its
// output backs up (then until the caller reads, or one step); until the
// caller's stall limit while events wait; until the scan lock is due to go;
// otherwise until the caller does something (-1).
int Agent::WaitLimitMs(Clock::time_point now) const {
  if (scanning_) return BackedUp() ? kScanStepMs : 0;
  int limit = -1;
  if (Pending() > 0) limit = std::max(0, kStallLimitMs - MsBetween(waiting_since_, now) + 1);
  if (scan_lock_.Held()) {
    const int lock_ms = std::max(0, MsBetween(now, scan_lock_until_) + 1);
    limit = limit < 0 ? lock_ms : std::min(limit, lock_ms);
  }
  return limit;
}

void Agent::ReadRequests() {
  char buffer[kReadChunk];
  const ssize_t got = read(in_fd_, buffer, sizeof buffer);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (got > 0) {
    reader_.Feed(buffer, static_cast<size_t>(got));
  } else {
    reader_.Finish();
    input_closed_ = true;
  }
  std::string line;
  LineReader::Result result;
  while (!quitting_ && (result = reader_.Next(&line)) != LineReader::kNone) HandleLine(result, line);
  // The caller has gone away from its end: a scan has nobody to report to.
  if (input_closed_ && scanning_) CancelScan();
}

void Agent::WriteEvents() {
  while (Pending() > 0) {
    const ssize_t wrote = write(out_fd_, events_.Waiting(), Pending());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) caller_gone_ = true;  // EPIPE and the like
      return;
    }
    events_.Written(static_cast<size_t>(wrote));
    waiting_since_ = Clock::now();
  }
}

// ---- Requests --------------------------------------------------------------------

void Agent::Refuse(RequestError* error, const char* reason, const std::string& message) {
  error->reason = reason;
  error->message = message;
  Queue(ErrorEventLine(*error));
}

// Every line counts against the rate, whatever becomes of it.  Beyond the
// rate, a line that is no request gets no answer at all: otherwise each
// byte of a flood of empty lines would buy an event of 90.
void Agent::HandleLine(LineReader::Result result, const std::string& line) {
  const bool allowed = requests_.Take(Clock::now());
  RequestError error;
  if (result == LineReader::kTooLong) {
    if (allowed)
      Refuse(&error, "line_too_long",
             "a request line holds at most " + std::to_string(kMaxRequestLine) + " bytes");
    return;
  }
  Request request;
  if (!ParseRequest(line, &request, &error)) {
    if (allowed) Queue(ErrorEventLine(error));
    return;
  }
  // Requests that only stop work: a caller over its rate can still stop.
  if (!allowed && !TypeOf(request.kind).stops_work) {
    Refuse(&error, "rate_limited", "more than 20 requests a second: refused");
    return;
  }
  Serve(request, &error);
}

bool Agent::NetworkAllowed(RequestError* error) {
  if (network_.Take(Clock::now())) return true;
  Refuse(error, "rate_limited",
         "more than one scan, set-up or adapter list a second (after a burst of five): refused");
  return false;
}

// Names that are no adapter of this machine are refused before anything
// is opened, as zmifctl refuses them.
bool Agent::AdaptersExist(const Request& request, RequestError* error) {
  for (const std::string& name : request.interfaces) {
    if (if_nametoindex(name.c_str()) == 0) {
      Refuse(error, "no_such_adapter", "no adapter \"" + name + "\" on this machine");
      return false;
    }
  }
  return true;
}

// The handler of each kind of request, bound to the request table's rows
// (agentproto.h) by kind.
const Agent::Handling Agent::kHandlers[] = {
    {RequestKind::kScan, &Agent::BeginScan},
    {RequestKind::kCancel, &Agent::Cancel},
    {RequestKind::kPoll, &Agent::PollLateAnswers},
    {RequestKind::kCheck, &Agent::Check},
    {RequestKind::kConfigure, &Agent::Configure},
    {RequestKind::kCheckBatch, &Agent::CheckBatch},
    {RequestKind::kConfigureBatch, &Agent::ConfigureBatch},
    {RequestKind::kAdapters, &Agent::ListAdapters},
    {RequestKind::kLogLevel, &Agent::SetLogLevel},
    {RequestKind::kQuit, &Agent::Quit},
};

const Agent::Handling* Agent::HandlingOf(RequestKind kind) {
  for (const Handling& handling : kHandlers)
    if (handling.kind == kind) return &handling;
  return nullptr;
}

bool Agent::Serves(RequestKind kind) { return HandlingOf(kind) != nullptr; }

// What the request table says of a kind is applied here, for all of them:
// refused while a scan runs, the network's rate.
void Agent::Serve(const Request& request, RequestError* error) {
  const RequestType& type = TypeOf(request.kind);
  if (scanning_ && type.refused_during_scan) {
    Refuse(error, "scan_running", "a scan runs: wait for its end, or cancel it");
    return;
  }
  if (type.uses_network && !NetworkAllowed(error)) return;
  const Handling* handling = HandlingOf(request.kind);
  if (handling == nullptr) {  // cannot be: a test holds every row to a handler
    Refuse(error, "bad_request", std::string("the agent does not serve ") + type.name);
    return;
  }
  (this->*handling->handle)(request, error);
}

void Agent::Cancel(const Request&, RequestError* error) {
  if (!scanning_)
    Refuse(error, "no_scan", "no scan runs");
  else
    CancelScan();
}

void Agent::SetLogLevel(const Request& request, RequestError*) {
  log_level_ = request.log_level;
  Queue(LogLevelEventLine(request.id, log_level_));
}

void Agent::Quit(const Request&, RequestError*) {
  quitting_ = true;
  if (scanning_) CancelScan();
}

// ---- Scanning --------------------------------------------------------------------

// Scans of this user's other agents (in this network namespace) come
// first: a second one is refused, not queued, and says whose scan runs.
// A lock that cannot be taken refuses the scan too: the lock never fails
// open.
bool Agent::TakeScanLock(RequestError* error) {
  std::string detail;
  switch (scan_lock_.Take(&detail)) {
    case ScanLock::Outcome::kTaken:
      scan_lock_until_ = Clock::now() + std::chrono::milliseconds(kScanLockMinMs);
      return true;
    case ScanLock::Outcome::kBusy:
      Refuse(error, "scan_busy",
             "another search by this user is running, or began less than a second ago (the "
             "search agent's " + detail + "): search again once it has ended");
      return false;
    case ScanLock::Outcome::kUnavailable:
      break;
  }
  Refuse(error, "scan_lock_failed",
         "the lock that keeps this user's searches apart cannot be used (" + detail +
             "): no search was begun");
  return false;
}

// Released once the scan has ended and its least time has passed; a scan
// that begins meanwhile keeps it.
void Agent::KeepOrReleaseScanLock(Clock::time_point now) {
  if (!scanning_ && scan_lock_.Held() && now >= scan_lock_until_) scan_lock_.Release();
}

void Agent::BeginScan(const Request& request, RequestError* error) {
  if (!AdaptersExist(request, error)) return;
  if (!TakeScanLock(error)) return;
  std::vector<const char*> names;
  const scan_options options = ScanOptions(request, &names);
  scan_id_ = request.id;
  progress_owed_ = false;
  if (scan_begin(&options) != 0) {
    EndScan();  // a failed scan: its end tells why
    return;
  }
  scanning_ = true;
  scan_status status;
  scan_get_status(&status);
  Queue(ProgressEventLine(scan_id_, status));
  last_progress_ = Clock::now();
}

// One turn of a running scan (see kReadingUs): it waits for answers only
// when nothing is held.  While output backs up (kBackedUpAt), or enough is
// held, it takes no answer: they wait in the capture's ring, which drops
// and counts what does not fit.
void Agent::StepScan() {
  if (BackedUp()) {
    QueueProgressIfDue(false);
    return;
  }
  const Clock::time_point began = Clock::now();
  int step = SCAN_STEP_NOTHING;
  if (held_bytes_ < kMaxHeldBytes) {
    step = TakeDevice(held_.empty() ? kScanStepMs : 0);
    while (step == SCAN_STEP_DEVICE && held_bytes_ < kMaxHeldBytes &&
           UsBetween(began, Clock::now()) < kReadingUs)
      step = TakeDevice(0);  // only what already waits
  }
  if (step == SCAN_STEP_ENDED) {
    EndScan();
    return;
  }
  QueueHeld(kWritingUs);
  QueueProgressIfDue(step != SCAN_STEP_DEVICE);
}

// A device changes the progress (one more found, the quiet period begun
// anew).  While devices come one after another, a progress after each
// would be a tenth of what a caller reads: it is told once the burst is
// over (a step brings nothing), at the latest four times a second, and
// before the scan's end.  A caller counts the devices it took meanwhile.
void Agent::QueueProgressIfDue(bool burst_over) {
  const Clock::time_point now = Clock::now();
  if ((progress_owed_ && burst_over && held_.empty()) ||
      MsBetween(last_progress_, now) >= kProgressEveryMs)
    QueueProgress(now);
}

// One step of the scan, waiting up to wait_ms; a device it brings is held.
int Agent::TakeDevice(int wait_ms) {
  device_info device;
  adapter_info adapter;
  const int step = scan_step_with(wait_ms, &device, &adapter);
  if (step == SCAN_STEP_DEVICE) {
    held_.push_back(Held{true, device, adapter, 0, std::string()});
    held_bytes_ += kHeldDeviceBytes;
    progress_owed_ = true;
  }
  return step;
}

// Turns held items into events, oldest first, for up to budget_us (at
// least one) while output does not back up; all of them with a negative
// budget (at the scan's end: what is held stays within kMaxHeldBytes).
void Agent::QueueHeld(int budget_us) {
  const Clock::time_point began = Clock::now();
  while (!held_.empty() && (budget_us < 0 || !BackedUp())) {
    const Held& item = held_.front();
    if (item.is_device) {
      Queue(DeviceEventLine(EventKind::kDevice, scan_id_, item.device, item.adapter));
      held_bytes_ -= kHeldDeviceBytes;
    } else {
      Queue(LogEventLine(item.level, item.text.c_str()));
      held_bytes_ -= HeldMessageBytes(item.text);
    }
    held_.pop_front();
    if (budget_us >= 0 && UsBetween(began, Clock::now()) >= budget_us) break;
  }
}

void Agent::QueueProgress(Clock::time_point now) {
  scan_status status;
  scan_get_status(&status);
  Queue(ProgressEventLine(scan_id_, status));
  last_progress_ = now;
  progress_owed_ = false;
}

void Agent::EndScan() {
  scanning_ = false;
  QueueHeld(-1);
  if (progress_owed_) QueueProgress(Clock::now());
  scan_status status;
  scan_get_status(&status);
  char failure[512];
  char warning[512];
  char link[1024];
  if (scan_failure_text(&status, failure, sizeof failure) != 0) failure[0] = '\0';
  if (scan_warning_text(&status, warning, sizeof warning) != 0) warning[0] = '\0';
  if (scan_link_text(link, sizeof link) < 0) link[0] = '\0';
  Queue(ScanEndEventLine(scan_id_, status, failure, warning, link));
}

void Agent::CancelScan() {
  scan_cancel();
  EndScan();
}

// ---- After a scan ----------------------------------------------------------------

void Agent::PollLateAnswers(const Request& request, RequestError*) {
  int taken = 0;
  while (taken < kPollBatch) {
    // The library appends to a caller's array; each answer gets one of its own.
    device_info* answer = nullptr;
    int count = 0;
    if (poll_device_answer(&answer, &count) != 1) break;
    adapter_info adapter;
    device_adapter(&answer[0], &adapter);
    Queue(DeviceEventLine(EventKind::kLate, request.id, answer[0], adapter));
    free_device_list(&answer);
    taken++;
  }
  Queue(CountEventLine(EventKind::kPolled, request.id, taken));
}

void Agent::Check(const Request& request, RequestError*) {
  setup_check check;
  check_setup(&request.device, &check);
  Queue(CheckEventLine(request.id, check));
}

// The checks run here whatever the caller did before: a refusal never
// sends, a conflict or a warning only when the caller insists.
void Agent::Configure(const Request& request, RequestError* error) {
  setup_check check;
  switch (setup_sending(check_setup(&request.device, &check), request.force ? 1 : 0)) {
    case SETUP_NOT_ALLOWED:
      Refuse(error, "setup_refused",
             Findings(check.message, "nothing was sent (force never overrides a refusal)"));
      return;
    case SETUP_KEPT_BACK:
      Refuse(error, check.verdict == SETUP_CONFLICT ? "setup_conflict" : "setup_warning",
             Findings(check.message, "nothing was sent; force sends it all the same"));
      return;
    default:
      break;
  }
  if (!SetupsAllowed(1, error)) return;
  device_info device = request.device;
  if (configure_device(&device) != 0) {
    Refuse(error, "send_failed",
           std::string("the request to ") + device.serial + " (" + device.mac +
               ") could not be sent");
    return;
  }
  Queue(ConfiguredEventLine(request.id, device, check));
}

bool Agent::SetupsAllowed(size_t count, RequestError* error) {
  if (setups_.Take(Clock::now(), static_cast<double>(count))) return true;
  Refuse(error, "rate_limited",
         "more than " + std::to_string(kMaxBatchDevices) + " set-ups at once, or " +
             std::to_string(static_cast<int>(kSetupsPerSecond)) + " a second after: refused");
  return false;
}

void Agent::CheckBatch(const Request& request, RequestError*) {
  std::vector<setup_check> checks(request.devices.size());
  const int verdict =
      check_setup_batch(request.devices.data(), static_cast<int>(checks.size()), checks.data());
  for (size_t i = 0; i < checks.size(); i++)
    Queue(BatchCheckEventLine(request.id, static_cast<int>(i), checks[i]));
  Queue(BatchEndEventLine(request.id, verdict < 0 ? SETUP_REFUSED : verdict,
                          static_cast<int>(checks.size()), 0, {}));
}

// The checks run here whatever the caller did before, over the whole
// batch: it goes whole, or nothing of it does.  Each record's findings
// come first, then the end of the batch or why it was refused.
void Agent::ConfigureBatch(const Request& request, RequestError* error) {
  const size_t count = request.devices.size();
  if (!SetupsAllowed(count, error)) return;
  std::vector<setup_check> checks(count);
  std::vector<int> sent(count, 0);
  const int result = configure_device_batch(request.devices.data(), static_cast<int>(count),
                                            request.force ? 1 : 0, checks.data(), sent.data());
  int verdict = SETUP_OK;
  for (size_t i = 0; i < count; i++) {
    Queue(BatchCheckEventLine(request.id, static_cast<int>(i), checks[i]));
    if (checks[i].verdict > verdict) verdict = checks[i].verdict;
  }
  if (result < 0) {
    Refuse(error, BatchRefusal(checks), BatchFindings(checks, request.force));
    return;
  }
  std::vector<int> unsent;
  for (size_t i = 0; i < count; i++)
    if (!sent[i]) unsent.push_back(static_cast<int>(i));
  Queue(BatchEndEventLine(request.id, verdict, static_cast<int>(count), result, unsent));
}

void Agent::ListAdapters(const Request& request, RequestError* error) {
  if (!AdaptersExist(request, error)) return;
  std::vector<const char*> names;
  const scan_options options = ScanOptions(request, &names);
  adapter_info* adapters = nullptr;
  const int count = list_adapters(&options, &adapters);
  if (count < 0) {
    Refuse(error, "adapters_failed", "the adapters could not be listed (see the log)");
    return;
  }
  for (int i = 0; i < count; i++) Queue(AdapterEventLine(request.id, adapters[i]));
  free_adapter_list(&adapters);
  Queue(CountEventLine(EventKind::kAdaptersDone, request.id, count));
}

}  // namespace zmagent
