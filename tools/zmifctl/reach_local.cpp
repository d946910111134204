/*
 * reach_local.cpp - the devices on this machine's adapters, through the
 * device link library in the process: Windows, where the capture driver
 * needs no right per program and no agent runs (Linux: reach_agent.cpp).
 *
 * The library keeps its adapters and the offers of the last scan as
 * module state; the adapters are closed when the Reach goes, and every
 * device array it got is released with free_device_list.
 */
#include <chrono>
#include <climits>

#include "commands.h"
#include "console.h"
#include "reach.h"

namespace zmifctl {
namespace {

constexpr int kProgressStepMs = 250;

// Adapter names are the capture library's (\Device\NPF_{...}), which the
// system's interface names do not include: the scan itself reports a name
// that matches no usable adapter.
bool CheckInterfaces(const Options&) {
  return true;
}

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
  if (!Verbose()) HoldLogLines(&held);
  int begun = scan_begin(&scan);
  HoldLogLines(nullptr);
  if (begun != 0) return false;
  WriteLogLines(held);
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

// Runs the begun scan to its end, or until every awaited device answered;
// on a terminal with the devices so far and the time left, then a summary
// line.
void RunScanSteps(std::chrono::steady_clock::time_point began, const AwaitedDevices& awaited) {
  const bool terminal = StderrIsTerminal();
  AwaitedDevices answers = awaited;
  scan_status status;
  device_info device;
  for (;;) {
    int step = scan_step(terminal ? kProgressStepMs : INT_MAX, &device);
    if (step == SCAN_STEP_ENDED) break;
    if (step == SCAN_STEP_DEVICE && answers.Heard(device)) scan_cancel();  // the next step ends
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

// What the scan's end says beyond its devices.
void NoteScanEnd(ScanResult* result) {
  scan_status status;
  scan_get_status(&status);
  result->incomplete = ScanMayMissDevices(status);
  char text[1024];
  if (scan_link_text(text, sizeof text) > 0) result->adapters_without_link = LinkLines(text, "");
}

// A listing's row: the record with the names of the adapter it answered on.
DeviceRow Row(const device_info& device) {
  DeviceRow row = {device, ""};
  adapter_info adapter;
  if (device_adapter(&device, &adapter) == 0) {
    row.adapter = adapter.name;
    row.adapter_shown = adapter.friendly;
  }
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

class Library : public Reach {
 public:
  ~Library() override {
    free_device_list(&devices_);
    close_interfaces();
  }

  int Scan(const Options& options, const AwaitedDevices& awaited, ScanResult* result) override {
    std::vector<const char*> names;
    const scan_options scan = ScanOptions(options, &names);
    free_device_list(&devices_);
    count_ = 0;
    *result = ScanResult();
    const auto began = std::chrono::steady_clock::now();
    if (!BeginScan(scan)) {
      ReportScanFailure();
      return kExitError;
    }
    RunScanSteps(began, awaited);
    count_ = scan_device_list(&devices_);
    if (count_ < 0) {
      count_ = 0;
      ReportScanFailure();
      return kExitError;
    }
    for (int i = 0; i < count_; i++) result->rows.push_back(Row(devices_[i]));
    NoteScanEnd(result);
    return kExitOk;
  }

  int TakeLateAnswers(std::vector<DeviceRow>* rows) override {
    while (!g_stop && poll_device_answer(&devices_, &count_) == 1)
      rows->push_back(Row(devices_[count_ - 1]));
    return kExitOk;
  }

  int Check(const device_info& request, setup_check* check) override {
    check_setup(&request, check);
    return kExitOk;
  }

  int Send(const device_info& request, bool) override {
    device_info sent = request;
    if (configure_device(&sent) == 0) return kExitOk;
    Complain("the request to " + std::string(request.serial) + " (" + request.mac +
             ") could not be sent");
    return kExitError;
  }

  int CheckBatch(const std::vector<device_info>& requests,
                 std::vector<setup_check>* checks) override {
    checks->assign(requests.size(), setup_check());
    if (check_setup_batch(requests.data(), static_cast<int>(requests.size()), checks->data()) < 0)
      return kExitError;
    return kExitOk;
  }

  int SendBatch(const std::vector<device_info>& requests, bool force,
                std::vector<setup_check>* checks, std::vector<int>* sent) override {
    checks->assign(requests.size(), setup_check());
    sent->assign(requests.size(), 0);
    if (configure_device_batch(requests.data(), static_cast<int>(requests.size()), force ? 1 : 0,
                               checks->data(), sent->data()) < 0)
      return kExitError;
    return kExitOk;
  }

  int ListAdapters(const Options& options, std::vector<adapter_info>* adapters) override {
    std::vector<const char*> names;
    const scan_options scan = ScanOptions(options, &names);
    adapter_info* listed = nullptr;
    const int count = list_adapters(&scan, &listed);
    if (count < 0) return kExitError;  // the library said why
    adapters->assign(listed, listed + count);
    free_adapter_list(&listed);
    return kExitOk;
  }

  std::string HostLabel() const override { return ""; }

 private:
  device_info* devices_ = nullptr;
  int count_ = 0;
};

}  // namespace

std::unique_ptr<Reach> LocalReach(const Options& options, bool capture, int* status) {
  if (!CheckInterfaces(options) || (capture && !CaptureLibraryReady())) {
    *status = kExitError;
    return nullptr;
  }
  return std::unique_ptr<Reach>(new Library());
}

}  // namespace zmifctl
