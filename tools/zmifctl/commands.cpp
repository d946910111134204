/*
 * commands.cpp - scan, set, apply and interfaces, written once for every
 * way of reaching the devices (reach.h): this machine's adapters, or
 * another machine's through its agent (--via).
 */
#include "commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "console.h"
#include "format.h"
#include "reach.h"

namespace zmifctl {
namespace {

constexpr int kWatchPollMs = 200;

std::vector<DeviceRow> Filtered(const std::vector<DeviceRow>& rows, const Filter& filter) {
  std::vector<DeviceRow> shown;
  for (const DeviceRow& row : rows)
    if (PassesFilter(filter, row.device)) shown.push_back(row);
  return shown;
}

// After a scan that found no device: each adapter it listened on that has
// no link, in the library's words, since a pulled cable looks like an
// empty segment.
void ReportAdaptersWithoutLink(const ScanResult& scan) {
  for (const std::string& line : scan.adapters_without_link) Complain(SafeText(line));
}

// Lists late answers one line each until SIGINT or SIGTERM (Ctrl-C or
// Ctrl-Break on Windows).  The handlers are installed only now: during the
// scan, an interrupt ends the program at once as usual.
int Watch(const Options& options, Reach* reach) {
  CatchStopSignals();
  int status = kExitOk;
  while (!g_stop && status == kExitOk) {
    std::vector<DeviceRow> late;
    status = reach->TakeLateAnswers(&late);
    for (const DeviceRow& row : late) {
      if (status != kExitOk || g_stop) break;
      if (PassesFilter(options.filter, row.device) &&
          !WriteOut(FormatStreamLine(options.format, row)))
        status = kExitError;
    }
    if (!g_stop && status == kExitOk) SleepMs(kWatchPollMs);
  }
  RestoreStopSignals();
  return status;
}

// The devices shown, as a list or (--watch) as the head of a stream.
bool WriteDevices(const Options& options, const std::vector<DeviceRow>& shown) {
  if (!options.watch) return WriteOut(FormatDevices(options.format, shown));
  std::string out = FormatStreamHeader(options.format);
  for (const DeviceRow& row : shown) out += FormatStreamLine(options.format, row);
  return WriteOut(out);
}

int ListDevices(const Options& options, const ScanResult& scan, Reach* reach) {
  std::vector<DeviceRow> shown = Filtered(scan.rows, options.filter);
  if (scan.rows.empty()) ReportAdaptersWithoutLink(scan);
  if (!WriteDevices(options, shown)) return kExitError;
  if (options.watch) return Watch(options, reach);
  // A person reading the table learns why it is empty; machine formats
  // speak for themselves.
  if (options.format == Format::kTable && shown.empty())
    std::fputs(scan.rows.empty() ? "No products found on network!\n"
                                 : "No products found on network with this filter!\n",
               stderr);
  return shown.empty() ? kExitNoDevice : kExitOk;
}

// The devices of the scan with this serial, and this MAC when one is given.
std::vector<const DeviceRow*> Matching(const std::vector<DeviceRow>& rows,
                                       const std::string& serial, const std::string& mac) {
  std::vector<const DeviceRow*> found;
  for (const DeviceRow& row : rows)
    if (!serial.empty() && NamesDevice(serial, mac, row.device)) found.push_back(&row);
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
int SendRequest(const Options& options, Reach* reach, device_info* target, DeviceRow* before) {
  ScanResult scan;
  const int scanned = reach->Scan(options, {}, &scan);
  if (scanned != kExitOk) return scanned;
  std::vector<const DeviceRow*> found = Matching(scan.rows, options.serial, options.mac);
  if (found.empty()) {
    if (scan.rows.empty()) ReportAdaptersWithoutLink(scan);
    std::vector<device_info> devices;
    for (const DeviceRow& row : scan.rows) devices.push_back(row.device);
    Complain(NoSuchDeviceText(devices.data(), static_cast<int>(devices.size()), options.serial,
                              options.mac));
    return kExitNoDevice;
  }
  if (found.size() > 1) {
    std::string macs;
    for (const DeviceRow* row : found)
      macs += std::string(macs.empty() ? "" : ", ") + row->device.mac;
    Complain(std::to_string(found.size()) + " devices answer with serial " + options.serial +
             " (" + macs + "): choose one with --mac");
    return kExitError;
  }
  *before = *found[0];
  const StaticSettings settings = {options.ip, options.netmask, options.broadcast};
  *target = SetupRequest(found[0]->device, options.dhcp, settings);
  std::vector<setup_check> checks(1);
  const int judged = reach->Check(*target, &checks[0]);
  if (judged != kExitOk) return judged;
  ComplainFindings("", checks[0]);
  if (!MaySend(checks, options.force)) return kExitError;
  return reach->Send(*target, options.force);
}

// The confirming scan of set: the device's answer in *report.
int ConfirmRequest(const Options& options, Reach* reach, const device_info& target,
                   SetReport* report) {
  const std::string name = Named(target.serial, target.mac);
  ScanResult scan;
  if (reach->Scan(options, {target}, &scan) != kExitOk) {
    Complain("request sent to " + name + ", but the new scan failed: not confirmed");
    return kExitNotConfirmed;
  }
  std::vector<const DeviceRow*> found = Matching(scan.rows, target.serial, target.mac);
  if (found.empty()) {
    Complain("request sent to " + name + ", but the device did not answer the new scan: "
             "not confirmed");
    return kExitNotConfirmed;
  }
  report->answered = true;
  report->after = *found[0];
  report->confirmed = setup_confirmed(&target, &found[0]->device) == 1;
  if (report->confirmed) return kExitOk;
  Complain("request sent to " + name + ", but the device answers with " +
           DescribeSettings(found[0]->device) + ": not confirmed");
  return kExitNotConfirmed;
}

// ---- apply ------------------------------------------------------------------------

}  // namespace

bool LoadPlan(const std::string& path, std::string* name, std::vector<PlanRow>* rows) {
  const bool from_stdin = path == "-";
  *name = from_stdin ? "standard input" : SafeText(path);
  FILE* file = from_stdin ? stdin : std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    Complain("cannot read the plan " + *name + ": " + std::strerror(errno));
    return false;
  }
  std::string text;
  std::string error;
  const bool read = ReadPlanText(file, *name, &text, &error);
  if (!from_stdin) std::fclose(file);
  if (!read) {
    Complain(SafeText(error) + ": nothing was sent");
    return false;
  }
  if (!ReadPlan(*name, text, rows, &error)) {
    Complain(SafeText(error) + ": nothing was sent");
    return false;
  }
  return true;
}

namespace {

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

// The rows to send, checked together.  kExitOk when they may be sent (or
// there are none); otherwise the plan stops with the status returned.
int CheckPlan(const Options& options, const std::string& plan,
              const std::vector<const PlanTarget*>& sending, Reach* reach,
              std::vector<device_info>* requests, std::vector<setup_check>* checks) {
  for (const PlanTarget* target : sending) requests->push_back(target->request);
  if (requests->empty()) return kExitOk;
  const int judged = reach->CheckBatch(*requests, checks);
  if (judged != kExitOk) {
    if (judged == kExitError) Complain("the plan could not be checked: nothing was sent");
    return judged;
  }
  for (size_t i = 0; i < sending.size(); i++)
    ComplainFindings(RowPrefix(plan, *sending[i]), (*checks)[i]);
  return MaySend(*checks, options.force, options.dry_run) ? kExitOk : kExitError;
}

// The confirming scan: each sent row's result in rows.
void ConfirmPlan(const Options& options, const std::string& plan, Reach* reach,
                 const std::vector<const PlanTarget*>& sent, std::vector<ApplyRow*>* rows) {
  AwaitedDevices awaited;
  for (const PlanTarget* target : sent)
    awaited.Add(target->request);
  ScanResult scan;
  const bool scanned = reach->Scan(options, awaited, &scan) == kExitOk;
  for (size_t i = 0; i < sent.size(); i++) {
    const PlanTarget& target = *sent[i];
    ApplyRow& row = *(*rows)[i];
    std::vector<const DeviceRow*> found =
        scanned ? Matching(scan.rows, target.request.serial, target.request.mac)
                : std::vector<const DeviceRow*>();
    if (!found.empty()) {
      row.has_after = true;
      row.after = *found[0];
    }
    if (!found.empty() && setup_confirmed(&target.request, &found[0]->device) == 1) {
      row.result = "set";
      continue;
    }
    row.result = "not confirmed";
    row.detail = !scanned        ? "the new scan failed"
                 : found.empty() ? "the device did not answer the new scan"
                                 : "the device answers with " + DescribeSettings(found[0]->device);
    Complain(RowPrefix(plan, target) + "request sent, but " + row.detail + ": not confirmed");
  }
}

}  // namespace

int ApplyPlanRows(const Options& options, const std::string& plan,
                  const std::vector<PlanRow>& rows, Reach* reach, std::vector<ApplyRow>* report,
                  bool* reported) {
  *reported = false;
  report->clear();
  ScanResult scan;
  const int scanned = reach->Scan(options, {}, &scan);
  if (scanned != kExitOk) return scanned;
  // A stop signal (several sites) during the scan: a plan is never judged
  // against part of a segment.
  if (g_stop) {
    Complain("interrupted: nothing was sent");
    return kExitIncomplete;
  }

  const std::vector<PlanTarget> targets = MatchPlan(rows, scan.rows);
  bool not_found = false;
  const bool all_matched = ReportUnmatched(plan, targets, &not_found);
  std::vector<const PlanTarget*> sending;
  for (const PlanTarget& target : targets)
    if (target.fate == RowFate::kSend) sending.push_back(&target);
  std::vector<device_info> requests;
  std::vector<setup_check> checks;
  const int checked = CheckPlan(options, plan, sending, reach, &requests, &checks);
  if (checked != kExitOk) return checked;
  if (!all_matched && !options.force) {
    Complain("nothing was sent; --force sends the other rows all the same");
    bool refused = false;
    for (const PlanTarget& target : targets) refused |= target.fate == RowFate::kRefused;
    return refused ? kExitError : kExitNoDevice;
  }
  if (!all_matched)
    Complain(options.dry_run ? "would send the other rows all the same (--force)"
                             : "sending the other rows all the same (--force)");

  for (const PlanTarget& target : targets) report->push_back(ReportRow(target));
  *reported = true;
  if (options.dry_run) return ApplyExitStatus(*report);

  std::vector<int> sent(requests.size(), 0);
  if (!requests.empty()) {
    const int handed = reach->SendBatch(requests, options.force, &checks, &sent);
    if (handed != kExitOk) {
      if (handed == kExitError) Complain("nothing was sent");
      return handed;
    }
  }
  std::vector<const PlanTarget*> confirming;
  std::vector<ApplyRow*> confirming_rows;
  for (size_t i = 0, s = 0; i < targets.size(); i++) {
    if (targets[i].fate != RowFate::kSend) continue;
    if (sent[s++]) {
      confirming.push_back(&targets[i]);
      confirming_rows.push_back(&(*report)[i]);
      continue;
    }
    (*report)[i].result = "not sent";
    (*report)[i].detail = "the request could not be sent";
    Complain(RowPrefix(plan, targets[i]) + (*report)[i].detail);
  }
  if (!confirming.empty()) {
    // The devices apply their settings after the request; the window
    // waits as long before its own rescan.  One pause for all of them.
    SleepMs(options.settle_ms);
    ConfirmPlan(options, plan, reach, confirming, &confirming_rows);
  }
  return ApplyExitStatus(*report);
}

namespace {

// Applies the plan and writes its report.
int ApplyPlan(const Options& options, const std::string& plan, const std::vector<PlanRow>& rows,
              Reach* reach) {
  std::vector<ApplyRow> report;
  bool reported = false;
  const int status = ApplyPlanRows(options, plan, rows, reach, &report, &reported);
  if (!reported) return status;
  return WriteOut(FormatApply(options.format, report)) ? status : kExitError;
}

}  // namespace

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
  int status = kExitError;
  std::unique_ptr<Reach> reach = OpenReach(options, true, &status);
  if (!reach) return status;
  ScanResult scan;
  status = reach->Scan(options, {}, &scan);
  // A connection lost during the scan has been said in one line; what was
  // listed before it stays listed.
  if (status == kExitConnection && !scan.rows.empty())
    WriteDevices(options, Filtered(scan.rows, options.filter));
  if (status != kExitOk) return status;
  status = ListDevices(options, scan, reach.get());
  if (status == kExitOk && scan.incomplete) status = kExitIncomplete;
  return status;
}

int RunInterfaces(const Options& options) {
  int status = kExitError;
  // Listing the adapters needs the capture library as a scan does (Npcap
  // on Windows): without it, the same one message.
  std::unique_ptr<Reach> reach = OpenReach(options, true, &status);
  if (!reach) return status;
  std::vector<adapter_info> adapters;
  status = reach->ListAdapters(options, &adapters);
  if (status != kExitOk) return status;
  std::vector<adapter_info> listed;
  for (const adapter_info& adapter : adapters)
    if (ListsAdapter(options, adapter)) listed.push_back(adapter);
  return WriteOut(FormatAdapters(options.format, listed, reach->HostLabel())) ? kExitOk
                                                                              : kExitError;
}

int RunSet(const Options& options) {
  int status = kExitError;
  std::unique_ptr<Reach> reach = OpenReach(options, true, &status);
  if (!reach) return status;
  device_info target = {};
  SetReport report;
  status = SendRequest(options, reach.get(), &target, &report.before);
  if (status != kExitOk) return status;
  // What the device had, at once: a script can undo the change even when
  // the rest does not go well.
  if (options.format != Format::kJson && !WriteOut(SetBeforeLine(report.before.device)))
    status = kExitError;
  // The device applies its settings after the request; the window waits
  // as long before its own rescan.
  SleepMs(options.settle_ms);
  const int confirmed = ConfirmRequest(options, reach.get(), target, &report);
  if (status == kExitOk) status = confirmed;
  const std::string out = options.format == Format::kJson ? SetJson(report)
                          : report.confirmed              ? SetAfterLine(report.after.device)
                                                          : "";
  if (!out.empty() && !WriteOut(out)) status = kExitError;
  return status;
}

int RunApply(const Options& options) {
  std::string plan;
  std::vector<PlanRow> rows;
  // The plan is read whole before anything is sent.
  if (!LoadPlan(options.plan, &plan, &rows)) return kExitError;
  // A row for a site goes to that site only: here, only --via's own host.
  for (const PlanRow& row : rows) {
    if (row.site.empty() || row.site == options.via) continue;
    Complain(plan + ":" + std::to_string(row.line) + ": the row is for site '" +
             SafeText(row.site) + "'" +
             (options.via.empty() ? ", not this machine" : ", not " + options.via) +
             ": give the sites with --via HOST,HOST,... or --sites FILE; nothing was sent");
    return kExitError;
  }
  int status = kExitError;
  std::unique_ptr<Reach> reach = OpenReach(options, true, &status);
  if (!reach) return status;
  return ApplyPlan(options, plan, rows, reach.get());
}

}  // namespace zmifctl
