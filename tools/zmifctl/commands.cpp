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

// Runs the begun scan to its end; on a terminal with the devices so far
// and the time left, then a summary line.
void RunScanSteps(std::chrono::steady_clock::time_point began) {
  const bool terminal = StderrIsTerminal();
  scan_status status;
  for (;;) {
    int step = scan_step(terminal ? kProgressStepMs : INT_MAX, nullptr);
    if (step == SCAN_STEP_ENDED) break;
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

int Scan(const Options& options, device_info** devices) {
  std::vector<const char*> names;
  const scan_options scan = ScanOptions(options, &names);
  *devices = nullptr;
  const auto began = std::chrono::steady_clock::now();
  if (!BeginScan(scan)) return -1;
  RunScanSteps(began);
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

// The record configure_device reads: the device's own, with the new
// settings.  For DHCP it keeps the address and mask the device reported,
// as the window does; the library requires them even then.
device_info Request(const device_info& device, const Options& options) {
  device_info request = device;
  request.dhcp = options.dhcp ? 1 : 0;
  if (!options.dhcp) {
    std::snprintf(request.ip, sizeof request.ip, "%s", options.ip.c_str());
    std::snprintf(request.netmask, sizeof request.netmask, "%s", options.netmask.c_str());
  }
  std::snprintf(request.broadcast, sizeof request.broadcast, "%s",
                options.dhcp ? "" : options.broadcast.c_str());
  return request;
}

// The library's checks of a request, each finding on a line of its own.
// Returns kExitOk when the request may be sent: nothing against it, or
// only a conflict or a warning that --force overrides.
int CheckRequest(const device_info& request, bool force) {
  setup_check check;
  const int verdict = check_setup(&request, &check);
  size_t start = 0;
  while (start < std::strlen(check.message)) {
    const char* line = check.message + start;
    const char* end = std::strchr(line, '\n');
    const size_t length = end != nullptr ? static_cast<size_t>(end - line) : std::strlen(line);
    Complain(SafeText(std::string(line, length)));
    start += length + 1;
  }
  if (setup_may_be_sent(verdict, 0)) return kExitOk;
  if (!setup_may_be_sent(verdict, 1)) {
    Complain(force ? "nothing was sent (--force never overrides a refusal)" : "nothing was sent");
    return kExitError;
  }
  if (!force) {
    Complain("nothing was sent; --force sends it all the same");
    return kExitError;
  }
  Complain("sending all the same (--force)");
  return kExitOk;
}

// Sends the request to the one device the options name.  Returns an exit
// status; kExitOk means sent, and *target then names the device.
int SendRequest(const Options& options, device_info* target) {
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
    *target = Request(*found[0], options);
    status = CheckRequest(*target, options.force);
    if (status == kExitOk && configure_device(target) != 0) {
      Complain("the request to " + Named(target->serial, target->mac) + " could not be sent");
      status = kExitError;
    }
  }
  free_device_list(&devices);
  return status;
}

int ConfirmRequest(const Options& options, const device_info& target) {
  const std::string name = Named(target.serial, target.mac);
  device_info* devices = nullptr;
  int count = Scan(options, &devices);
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
  } else if (setup_confirmed(&target, found[0]) != 1) {
    Complain("request sent to " + name + ", but the device answers with " +
             DescribeSettings(*found[0]) + ": not confirmed");
  } else {
    status = WriteOut(name + ": " + DescribeSettings(*found[0]) + ": confirmed\n") ? kExitOk
                                                                                    : kExitError;
  }
  free_device_list(&devices);
  return status;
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

std::string DescribeSettings(const device_info& device) {
  return std::string(device.dhcp != 0 ? "DHCP" : "static") + ", address " + device.ip +
         ", mask " + device.netmask + ", broadcast " + device.broadcast;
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
  int status = SendRequest(options, &target);
  if (status == kExitOk) {
    // The device applies its settings after the request; the window
    // waits as long before its own rescan.
    SleepMs(options.settle_ms);
    status = ConfirmRequest(options, target);
  }
  close_interfaces();
  return status;
}

}  // namespace zmifctl
