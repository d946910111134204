/*
 * commands.cpp - scan and set over the device link library.
 *
 * The library keeps its adapters and the offers of the last scan as
 * module state; every command ends with close_interfaces, and every device
 * array it got is released with free_device_list.
 */
#include "commands.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <net/if.h>
#endif
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "format.h"

namespace zmifctl {
namespace {

bool g_verbose = false;
volatile sig_atomic_t g_stop = 0;
// While set, the library's lines are kept here instead of written.
std::vector<std::string>* g_held = nullptr;

constexpr int kWatchPollMs = 200;
constexpr int kProgressStepMs = 250;

// The width of the progress line now on the terminal; 0: none shown.
size_t g_progress_width = 0;

// Wipes the progress line, so that the next text starts on a clean line.
void ClearProgress() {
  if (g_progress_width == 0) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(g_progress_width), "");
  g_progress_width = 0;
}

void ShowProgress(const std::string& text) {
  const size_t shown = g_progress_width;
  // Blanks over whatever the longer previous line left behind.
  std::fprintf(stderr, "\r%s%*s", text.c_str(),
               static_cast<int>(shown > text.size() ? shown - text.size() : 0), "");
  std::fflush(stderr);
  g_progress_width = text.size() > shown ? text.size() : shown;
}

void WriteLogLine(int level, const char* text) {
  std::string line = LogLine(level, text, g_verbose);
  if (line.empty()) return;
  if (g_held != nullptr) {
    g_held->push_back(line);
    return;
  }
  ClearProgress();
  std::fputs(line.c_str(), stderr);
}

void OnStopSignal(int) { g_stop = 1; }

void Complain(const std::string& message) {
  ClearProgress();
  std::fprintf(stderr, "zmifctl: %s\n", message.c_str());
}

// Progress and summary are for a person watching: only on a terminal.
bool StderrIsTerminal() { return isatty(fileno(stderr)) != 0; }

// Standard output is flushed at once: scripts and --watch readers see each
// line as soon as it is known.
bool WriteOut(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    Complain("cannot write to standard output");
    return false;
  }
  return true;
}

#ifdef _WIN32
// --watch checks for Ctrl-C between its short pauses.
void SleepMs(int ms) { Sleep(static_cast<DWORD>(ms)); }

// Adapter names are the capture library's (\Device\NPF_{...}), which the
// system's interface names do not include: the scan itself reports a name
// that matches no usable adapter.
bool CheckInterfaces(const Options&) { return true; }
#else
void SleepMs(int ms) {
  struct timespec left = {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR && !g_stop) {
  }
}

// Names that are no adapter of this machine are refused before any scan:
// the library would only say that no usable adapter was found.
bool CheckInterfaces(const Options& options) {
  for (const std::string& name : options.interfaces) {
    if (if_nametoindex(name.c_str()) == 0) {
      Complain("--interface '" + SafeText(name) + "': no such interface");
      return false;
    }
  }
  return true;
}
#endif

// Where the capture library is loaded at run time (Npcap on Windows), a
// machine without it gets one message saying so instead of a failed scan.
bool CaptureLibraryReady() {
  char reason[512];
  if (capture_library_ready(reason, sizeof reason) == 0) return true;
  Complain(reason);
  return false;
}

// Opens the adapters and sends the request.  The library's lines about
// adapters it could not use are held back meanwhile: when no adapter can
// be used at all, ReportScanFailure's one line says why instead (-v shows
// them all as they come).
bool BeginScan(const scan_options& scan) {
  std::vector<std::string> held;
  if (!g_verbose) g_held = &held;
  int begun = scan_begin(&scan);
  g_held = nullptr;
  if (begun != 0) return false;
  for (const std::string& line : held) std::fputs(line.c_str(), stderr);
  return true;
}

// The library's options for the adapters named with --interface; names
// points into options and must outlive the result.
scan_options ScanOptions(const Options& options, std::vector<const char*>* names) {
  for (const std::string& name : options.interfaces) names->push_back(name.c_str());
  scan_options scan;
  set_scan_options(&scan, names->data(), static_cast<int>(names->size()), options.quiet_ms);
  return scan;
}

// The devices a confirming scan waits for, by serial and MAC: once each has
// answered, the scan ends without waiting out its quiet period.  Empty:
// the scan runs to its end.
using Awaited = std::vector<std::pair<std::string, std::string>>;

// Marks the device heard when it is awaited; true when it was not heard before.
bool Heard(const Awaited& awaited, const device_info& device, std::vector<bool>* heard) {
  for (size_t i = 0; i < awaited.size(); i++) {
    if ((*heard)[i] || awaited[i].first != device.serial || awaited[i].second != device.mac)
      continue;
    (*heard)[i] = true;
    return true;
  }
  return false;
}

// Runs the begun scan to its end, or until every awaited device answered;
// on a terminal with the devices so far and the time left, then a summary
// line.
void RunScanSteps(std::chrono::steady_clock::time_point began, const Awaited& awaited) {
  const bool terminal = StderrIsTerminal();
  std::vector<bool> heard(awaited.size(), false);
  size_t unheard = awaited.size();
  scan_status status;
  device_info device;
  for (;;) {
    int step = scan_step(terminal ? kProgressStepMs : INT_MAX, &device);
    if (step == SCAN_STEP_ENDED) break;
    if (step == SCAN_STEP_DEVICE && unheard > 0 && Heard(awaited, device, &heard) && --unheard == 0)
      scan_cancel();  // the next step finds the end
    scan_get_status(&status);
    if (terminal) ShowProgress(ProgressText(status.found, status.ms_left));
  }
  if (!terminal) return;
  scan_get_status(&status);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - began);
  ClearProgress();
  std::fprintf(stderr, "%s\n", SummaryText(status.found, status.adapters, elapsed.count()).c_str());
}

int Scan(const Options& options, device_info** devices, const Awaited& awaited = {}) {
  std::vector<const char*> names;
  const scan_options scan = ScanOptions(options, &names);
  *devices = nullptr;
  const auto began = std::chrono::steady_clock::now();
  if (!BeginScan(scan)) return -1;
  RunScanSteps(began, awaited);
  return scan_device_list(devices);
}

// A listing's row: the record with the name of the adapter it answered on.
DeviceRow Row(const device_info& device) {
  DeviceRow row = {device, ""};
  adapter_info adapter;
  if (device_adapter(&device, &adapter) == 0) row.adapter = adapter.name;
  return row;
}

// The cause of a failed scan and its remedy, in the library's words (the
// window shows the same).
void ReportScanFailure() {
  scan_status status;
  scan_get_status(&status);
  char text[512];
  if (scan_failure_text(&status, text, sizeof text) != 0) {
    Complain("the scan failed");
    return;
  }
  Complain(SafeText(text));
}

// After a scan that found no device: each adapter it listened on that has
// no link, in the library's words, since a pulled cable looks like an
// empty segment.
void ReportAdaptersWithoutLink() {
  char text[1024];
  if (scan_link_text(text, sizeof text) <= 0) return;
  std::string lines = text;
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    Complain(SafeText(lines.substr(start, end - start)));
    start = end + 1;
  }
}

std::vector<DeviceRow> Filtered(const device_info* devices, int count, const Filter& filter) {
  std::vector<DeviceRow> shown;
  for (int i = 0; i < count; i++)
    if (PassesFilter(filter, devices[i])) shown.push_back(Row(devices[i]));
  return shown;
}

#ifdef _WIN32
// The C library turns Ctrl-C and Ctrl-Break into SIGINT and SIGBREAK.
struct StopHandlers {
  void (*old_int)(int);
  void (*old_break)(int);
};

void CatchStopSignals(StopHandlers* saved) {
  saved->old_int = signal(SIGINT, OnStopSignal);
  saved->old_break = signal(SIGBREAK, OnStopSignal);
}

void RestoreStopSignals(const StopHandlers& saved) {
  signal(SIGINT, saved.old_int);
  signal(SIGBREAK, saved.old_break);
}
#else
struct StopHandlers {
  struct sigaction old_int;
  struct sigaction old_term;
};

void CatchStopSignals(StopHandlers* saved) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnStopSignal;  // no SA_RESTART: the pause ends early
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &saved->old_int);
  sigaction(SIGTERM, &action, &saved->old_term);
}

void RestoreStopSignals(const StopHandlers& saved) {
  sigaction(SIGINT, &saved.old_int, nullptr);
  sigaction(SIGTERM, &saved.old_term, nullptr);
}
#endif

// Lists late answers one line each until SIGINT or SIGTERM (Ctrl-C or
// Ctrl-Break on Windows).  The handlers are installed only now: during the
// scan, an interrupt ends the program at once as usual.
int Watch(const Options& options, device_info** devices, int* count) {
  StopHandlers saved;
  g_stop = 0;
  CatchStopSignals(&saved);

  int status = kExitOk;
  while (!g_stop && status == kExitOk) {
    while (!g_stop && poll_device_answer(devices, count) == 1) {
      const device_info& late = (*devices)[*count - 1];
      if (PassesFilter(options.filter, late) &&
          !WriteOut(FormatStreamLine(options.format, Row(late)))) {
        status = kExitError;
        break;
      }
    }
    if (!g_stop && status == kExitOk) SleepMs(kWatchPollMs);
  }
  RestoreStopSignals(saved);
  return status;
}

int ListDevices(const Options& options, device_info** devices, int* count) {
  std::vector<DeviceRow> shown = Filtered(*devices, *count, options.filter);
  if (*count == 0) ReportAdaptersWithoutLink();
  if (options.watch) {
    std::string out = FormatStreamHeader(options.format);
    for (const DeviceRow& row : shown) out += FormatStreamLine(options.format, row);
    if (!WriteOut(out)) return kExitError;
    return Watch(options, devices, count);
  }
  if (!WriteOut(FormatDevices(options.format, shown))) return kExitError;
  // A person reading the table learns why it is empty; machine formats
  // speak for themselves.
  if (options.format == Format::kTable && shown.empty())
    std::fputs(*count == 0 ? "No products found on network!\n"
                           : "No products found on network with this filter!\n",
               stderr);
  return shown.empty() ? kExitNoDevice : kExitOk;
}

// The devices of the scan with this serial, and this MAC when one is given.
std::vector<const device_info*> Matching(const device_info* devices, int count,
                                         const std::string& serial, const std::string& mac) {
  std::vector<const device_info*> found;
  for (int i = 0; i < count; i++)
    if (serial == devices[i].serial && (mac.empty() || mac == devices[i].mac))
      found.push_back(&devices[i]);
  return found;
}

std::string Named(const std::string& serial, const std::string& mac) {
  return mac.empty() ? serial : serial + " (" + mac + ")";
}

// "a, b and c"
std::string Listed(const std::vector<std::string>& words) {
  std::string out;
  for (size_t i = 0; i < words.size(); i++)
    out += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
  return out;
}

// The findings of the library's checks, each on a line of its own, after
// prefix ("" or "plan.csv:3: 0012ABCD (...): ").
void ComplainFindings(const std::string& prefix, const setup_check& check) {
  size_t start = 0;
  while (start < std::strlen(check.message)) {
    const char* line = check.message + start;
    const char* end = std::strchr(line, '\n');
    const size_t length = end != nullptr ? static_cast<size_t>(end - line) : std::strlen(line);
    Complain(prefix + SafeText(std::string(line, length)));
    start += length + 1;
  }
}

// Whether requests whose checks gave these verdicts may be sent, and if
// not, says why.  Every request goes through setup_may_be_sent; a refusal
// is never sent, a conflict or a warning only with --force.
bool MaySend(const std::vector<setup_check>& checks, bool force, bool dry_run = false) {
  bool alone = true;
  bool insisted = true;
  for (const setup_check& check : checks) {
    alone = alone && setup_may_be_sent(check.verdict, 0);
    insisted = insisted && setup_may_be_sent(check.verdict, 1);
  }
  if (alone) return true;
  if (!insisted) {
    Complain(force ? "nothing was sent (--force never overrides a refusal)" : "nothing was sent");
    return false;
  }
  if (!force) {
    Complain("nothing was sent; --force sends it all the same");
    return false;
  }
  Complain(dry_run ? "would send all the same (--force)" : "sending all the same (--force)");
  return true;
}

// Sends the request to the one device the options name.  Returns an exit
// status; kExitOk means sent, and *target then holds the request and
// *before the device as the scan found it.
int SendRequest(const Options& options, device_info* target, DeviceRow* before) {
  device_info* devices = nullptr;
  int count = Scan(options, &devices);
  if (count < 0) {
    ReportScanFailure();
    return kExitError;
  }
  int status = kExitOk;
  std::vector<const device_info*> found = Matching(devices, count, options.serial, options.mac);
  if (found.empty()) {
    if (count == 0) ReportAdaptersWithoutLink();
    Complain(NoSuchDeviceText(devices, count, options.serial, options.mac));
    status = kExitNoDevice;
  } else if (found.size() > 1) {
    std::string macs;
    for (const device_info* device : found) macs += std::string(macs.empty() ? "" : ", ") + device->mac;
    Complain(std::to_string(found.size()) + " devices answer with serial " + options.serial +
             " (" + macs + "): choose one with --mac");
    status = kExitError;
  } else {
    *before = Row(*found[0]);
    const StaticSettings settings = {options.ip, options.netmask, options.broadcast};
    *target = SetupRequest(*found[0], options.dhcp, settings);
    std::vector<setup_check> checks(1);
    check_setup(target, &checks[0]);
    ComplainFindings("", checks[0]);
    if (!MaySend(checks, options.force)) {
      status = kExitError;
    } else if (configure_device(target) != 0) {
      Complain("the request to " + Named(target->serial, target->mac) + " could not be sent");
      status = kExitError;
    }
  }
  free_device_list(&devices);
  return status;
}

// The confirming scan of set: the device's answer in *report.
int ConfirmRequest(const Options& options, const device_info& target, SetReport* report) {
  const std::string name = Named(target.serial, target.mac);
  device_info* devices = nullptr;
  int count = Scan(options, &devices, {{target.serial, target.mac}});
  if (count < 0) {
    ReportScanFailure();
    Complain("request sent to " + name + ", but the new scan failed: not confirmed");
    return kExitNotConfirmed;
  }
  int status = kExitNotConfirmed;
  std::vector<const device_info*> found = Matching(devices, count, target.serial, target.mac);
  if (found.empty()) {
    Complain("request sent to " + name + ", but the device did not answer the new scan: "
             "not confirmed");
  } else {
    report->answered = true;
    report->after = Row(*found[0]);
    report->confirmed = setup_confirmed(&target, found[0]) == 1;
    if (!report->confirmed)
      Complain("request sent to " + name + ", but the device answers with " +
               DescribeSettings(*found[0]) + ": not confirmed");
    else
      status = kExitOk;
  }
  free_device_list(&devices);
  return status;
}

// ---- apply ------------------------------------------------------------------------

// The plan's text from its file, or from standard input for "-".
bool LoadPlan(const std::string& path, std::string* name, std::vector<PlanRow>* rows) {
  const bool from_stdin = path == "-";
  *name = from_stdin ? "standard input" : SafeText(path);
  FILE* file = from_stdin ? stdin : std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    Complain("cannot read the plan " + *name + ": " + std::strerror(errno));
    return false;
  }
  std::string text;
  char buffer[8192];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  const bool failed = std::ferror(file) != 0;
  const int read_errno = errno;
  if (!from_stdin) std::fclose(file);
  if (failed) {
    Complain("cannot read the plan " + *name + ": " + std::strerror(read_errno));
    return false;
  }
  std::string error;
  if (!ReadPlan(*name, text, rows, &error)) {
    Complain(SafeText(error) + ": nothing was sent");
    return false;
  }
  return true;
}

// "plan.csv:3: 0012ABCD (02:00:5e:10:00:0a): ", how apply's messages begin.
std::string RowPrefix(const std::string& plan, const PlanTarget& target) {
  const std::string device = target.before.device.serial[0] != '\0'
                                 ? Named(target.before.device.serial, target.before.device.mac)
                                 : RowDevice(*target.row);
  return plan + ":" + std::to_string(target.row->line) + ": " + device + ": ";
}

// The report's row for a target before anything is sent.
ApplyRow ReportRow(const PlanTarget& target) {
  ApplyRow row;
  row.line = target.row->line;
  const bool found = target.before.device.serial[0] != '\0';
  row.serial = found ? target.before.device.serial : target.row->serial;
  row.mac = found ? target.before.device.mac : target.row->mac;
  row.request =
      found ? target.request : SetupRequest(device_info(), target.row->dhcp, target.row->settings);
  row.has_before = found;
  row.before = target.before;
  switch (target.fate) {
    case RowFate::kSend: row.result = "to send"; break;
    case RowFate::kUnchanged: row.result = "unchanged"; break;
    case RowFate::kNotFound: row.result = "not found"; break;
    case RowFate::kRefused: row.result = "refused"; break;
  }
  row.detail = target.problem;
  return row;
}

// What the plan's rows found on the segment: said on standard error.
// Returns false when rows name no device or a device twice (or several).
bool ReportUnmatched(const std::string& plan, const std::vector<PlanTarget>& targets,
                     bool* not_found) {
  bool all_matched = true;
  *not_found = false;
  for (const PlanTarget& target : targets) {
    if (target.fate != RowFate::kNotFound && target.fate != RowFate::kRefused) continue;
    Complain(plan + ":" + std::to_string(target.row->line) + ": " + SafeText(target.problem));
    all_matched = false;
    *not_found = *not_found || target.fate == RowFate::kNotFound;
  }
  return all_matched;
}

// The rows to send, checked together; false when the plan must stop.
bool CheckPlan(const Options& options, const std::string& plan,
               const std::vector<const PlanTarget*>& sending, std::vector<device_info>* requests,
               std::vector<setup_check>* checks) {
  for (const PlanTarget* target : sending) requests->push_back(target->request);
  checks->assign(requests->size(), setup_check());
  if (check_setup_batch(requests->data(), static_cast<int>(requests->size()), checks->data()) < 0) {
    Complain("the plan could not be checked: nothing was sent");
    return false;
  }
  for (size_t i = 0; i < sending.size(); i++)
    ComplainFindings(RowPrefix(plan, *sending[i]), (*checks)[i]);
  return MaySend(*checks, options.force, options.dry_run);
}

// The confirming scan: each sent row's result in rows.
void ConfirmPlan(const Options& options, const std::string& plan,
                 const std::vector<const PlanTarget*>& sent, std::vector<ApplyRow*>* rows) {
  Awaited awaited;
  for (const PlanTarget* target : sent)
    awaited.push_back({target->request.serial, target->request.mac});
  device_info* devices = nullptr;
  const int count = sent.empty() ? 0 : Scan(options, &devices, awaited);
  if (count < 0) ReportScanFailure();
  for (size_t i = 0; i < sent.size(); i++) {
    const PlanTarget& target = *sent[i];
    ApplyRow& row = *(*rows)[i];
    std::vector<const device_info*> found =
        count < 0 ? std::vector<const device_info*>()
                  : Matching(devices, count, target.request.serial, target.request.mac);
    if (!found.empty()) {
      row.has_after = true;
      row.after = Row(*found[0]);
    }
    if (!found.empty() && setup_confirmed(&target.request, found[0]) == 1) {
      row.result = "set";
      continue;
    }
    row.result = "not confirmed";
    row.detail = count < 0       ? "the new scan failed"
                 : found.empty() ? "the device did not answer the new scan"
                                 : "the device answers with " + DescribeSettings(*found[0]);
    Complain(RowPrefix(plan, target) + "request sent, but " + row.detail + ": not confirmed");
  }
  free_device_list(&devices);
}

// Sends the rows that may go, waits, and confirms them.
int ApplyPlan(const Options& options, const std::string& plan, const std::vector<PlanRow>& rows) {
  device_info* devices = nullptr;
  const int count = Scan(options, &devices);
  if (count < 0) {
    ReportScanFailure();
    return kExitError;
  }
  std::vector<DeviceRow> listed;
  for (int i = 0; i < count; i++) listed.push_back(Row(devices[i]));
  free_device_list(&devices);

  const std::vector<PlanTarget> targets = MatchPlan(rows, listed);
  bool not_found = false;
  const bool all_matched = ReportUnmatched(plan, targets, &not_found);
  std::vector<const PlanTarget*> sending;
  for (const PlanTarget& target : targets)
    if (target.fate == RowFate::kSend) sending.push_back(&target);
  std::vector<device_info> requests;
  std::vector<setup_check> checks;
  if (!CheckPlan(options, plan, sending, &requests, &checks)) return kExitError;
  if (!all_matched && !options.force) {
    Complain("nothing was sent; --force sends the other rows all the same");
    bool refused = false;
    for (const PlanTarget& target : targets) refused |= target.fate == RowFate::kRefused;
    return refused ? kExitError : kExitNoDevice;
  }
  if (!all_matched)
    Complain(options.dry_run ? "would send the other rows all the same (--force)"
                             : "sending the other rows all the same (--force)");

  std::vector<ApplyRow> report;
  for (const PlanTarget& target : targets) report.push_back(ReportRow(target));
  if (options.dry_run)
    return WriteOut(FormatApply(options.format, report)) ? ApplyExitStatus(report) : kExitError;

  std::vector<int> sent(requests.size(), 0);
  if (!requests.empty() &&
      configure_device_batch(requests.data(), static_cast<int>(requests.size()),
                             options.force ? 1 : 0, checks.data(), sent.data()) < 0) {
    Complain("nothing was sent");
    return kExitError;
  }
  std::vector<const PlanTarget*> confirming;
  std::vector<ApplyRow*> confirming_rows;
  for (size_t i = 0, s = 0; i < targets.size(); i++) {
    if (targets[i].fate != RowFate::kSend) continue;
    if (sent[s++]) {
      confirming.push_back(&targets[i]);
      confirming_rows.push_back(&report[i]);
      continue;
    }
    report[i].result = "not sent";
    report[i].detail = "the request could not be sent";
    Complain(RowPrefix(plan, targets[i]) + report[i].detail);
  }
  if (!confirming.empty()) {
    // The devices apply their settings after the request; the window
    // waits as long before its own rescan.  One pause for all of them.
    SleepMs(options.settle_ms);
    ConfirmPlan(options, plan, confirming, &confirming_rows);
  }
  return WriteOut(FormatApply(options.format, report)) ? ApplyExitStatus(report) : kExitError;
}

// Devices may be missing from a list the scan gave all the same: the
// library has said why (dropped frames, an adapter that went away).
bool ScanIncomplete() {
  scan_status status;
  scan_get_status(&status);
  return status.dropped > 0 || status.lost > 0;
}

}  // namespace

std::string LogLine(int level, const char* text, bool verbose) {
  if (!verbose && level >= 0) return "";
  std::string message = text != nullptr ? text : "";
  if (!message.empty() && message.back() == '\n') message.pop_back();
  message = SafeText(message);
  if (verbose) return "[" + std::to_string(level) + "] " + message + "\n";
  return "zmifctl: " + message + "\n";
}

void InstallLogSink(bool verbose) {
  g_verbose = verbose;
  set_log_callback(WriteLogLine);
}

int ApplyExitStatus(const std::vector<ApplyRow>& rows) {
  bool refused = false, not_confirmed = false, not_found = false;
  for (const ApplyRow& row : rows) {
    refused |= row.result == "refused" || row.result == "not sent";
    not_confirmed |= row.result == "not confirmed";
    not_found |= row.result == "not found";
  }
  if (refused) return kExitError;
  if (not_confirmed) return kExitNotConfirmed;
  return not_found ? kExitNoDevice : kExitOk;
}

std::string NoSuchDeviceText(const device_info* devices, int count, const std::string& serial,
                             const std::string& mac) {
  std::vector<std::string> its_macs;  // the serial's, when it answered
  std::vector<std::string> mac_serials;  // the MAC's, when it answered
  for (int i = 0; i < count; i++) {
    if (serial == devices[i].serial) its_macs.push_back(devices[i].mac);
    if (!mac.empty() && mac == devices[i].mac) mac_serials.push_back(devices[i].serial);
  }
  if (mac.empty() || (its_macs.empty() && mac_serials.empty()))
    return mac.empty() ? "no device " + serial + " answered the scan"
                       : "neither device " + serial + " nor MAC " + mac + " answered the scan";
  if (!its_macs.empty())
    return "device " + serial + " answered with MAC" + (its_macs.size() > 1 ? "s " : " ") +
           Listed(its_macs) + ", not with " + mac;
  return "no device " + serial + " answered the scan; " + mac + " answered as device " +
         Listed(mac_serials);
}

bool ListsAdapter(const Options& options, const adapter_info& adapter) {
  return options.all || !IsPseudoAdapter(adapter);
}

int RunScan(const Options& options) {
  if (!CheckInterfaces(options) || !CaptureLibraryReady()) return kExitError;
  device_info* devices = nullptr;
  int count = Scan(options, &devices);
  int status = kExitError;
  if (count < 0) {
    ReportScanFailure();
  } else {
    const bool incomplete = ScanIncomplete();
    status = ListDevices(options, &devices, &count);
    if (status == kExitOk && incomplete) status = kExitIncomplete;
  }
  free_device_list(&devices);
  close_interfaces();
  return status;
}

int RunInterfaces(const Options& options) {
  if (!CheckInterfaces(options)) return kExitError;
  std::vector<const char*> names;
  const scan_options scan = ScanOptions(options, &names);
  adapter_info* adapters = nullptr;
  const int count = list_adapters(&scan, &adapters);
  if (count < 0) return kExitError;  // the library said why
  std::vector<adapter_info> listed;
  for (int i = 0; i < count; i++)
    if (ListsAdapter(options, adapters[i])) listed.push_back(adapters[i]);
  free_adapter_list(&adapters);
  return WriteOut(FormatAdapters(options.format, listed)) ? kExitOk : kExitError;
}

int RunSet(const Options& options) {
  if (!CheckInterfaces(options) || !CaptureLibraryReady()) return kExitError;
  device_info target = {};
  SetReport report;
  int status = SendRequest(options, &target, &report.before);
  if (status == kExitOk) {
    // What the device had, at once: a script can undo the change even
    // when the rest does not go well.
    if (options.format != Format::kJson && !WriteOut(SetBeforeLine(report.before.device)))
      status = kExitError;
    // The device applies its settings after the request; the window
    // waits as long before its own rescan.
    SleepMs(options.settle_ms);
    const int confirmed = ConfirmRequest(options, target, &report);
    if (status == kExitOk) status = confirmed;
    const std::string out = options.format == Format::kJson ? SetJson(report)
                            : report.confirmed              ? SetAfterLine(report.after.device)
                                                            : "";
    if (!out.empty() && !WriteOut(out)) status = kExitError;
  }
  close_interfaces();
  return status;
}

int RunApply(const Options& options) {
  std::string plan;
  std::vector<PlanRow> rows;
  // The plan is read whole before anything is sent.
  if (!LoadPlan(options.plan, &plan, &rows)) return kExitError;
  if (!CheckInterfaces(options) || !CaptureLibraryReady()) return kExitError;
  const int status = ApplyPlan(options, plan, rows);
  close_interfaces();
  return status;
}

}  // namespace zmifctl
