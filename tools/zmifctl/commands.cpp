/*
 * commands.cpp - scan, set and interfaces, written once for every way of
 * reaching the devices (reach.h): this machine's adapters, or another
 * machine's through its agent (--via).
 */
#include "commands.h"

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

int ListDevices(const Options& options, const std::vector<DeviceRow>& rows, Reach* reach) {
  std::vector<DeviceRow> shown = Filtered(rows, options.filter);
  if (options.watch) {
    std::string out = FormatStreamHeader(options.format);
    for (const DeviceRow& row : shown) out += FormatStreamLine(options.format, row);
    if (!WriteOut(out)) return kExitError;
    return Watch(options, reach);
  }
  if (!WriteOut(FormatDevices(options.format, shown))) return kExitError;
  // A person reading the table learns why it is empty; machine formats
  // speak for themselves.
  if (options.format == Format::kTable && shown.empty())
    std::fputs(rows.empty() ? "No products found on network!\n"
                            : "No products found on network with this filter!\n",
               stderr);
  return kExitOk;
}

// The devices of the scan with this serial, and this MAC when one is given.
std::vector<const device_info*> Matching(const std::vector<DeviceRow>& rows,
                                         const std::string& serial, const std::string& mac) {
  std::vector<const device_info*> found;
  for (const DeviceRow& row : rows)
    if (serial == row.device.serial && (mac.empty() || mac == row.device.mac))
      found.push_back(&row.device);
  return found;
}

std::string Named(const std::string& serial, const std::string& mac) {
  return mac.empty() ? serial : serial + " (" + mac + ")";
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
int CheckRequest(const device_info& request, bool force, Reach* reach) {
  setup_check check;
  int verdict = -1;
  const int judged = reach->Check(request, &verdict, &check);
  if (judged != kExitOk) return judged;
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
int SendRequest(const Options& options, Reach* reach, device_info* target) {
  std::vector<DeviceRow> rows;
  int status = reach->Scan(options, &rows);
  if (status != kExitOk) return status;
  std::vector<const device_info*> found = Matching(rows, options.serial, options.mac);
  if (found.empty()) {
    Complain("no device " + Named(options.serial, options.mac) + " answered the scan");
    return kExitNoDevice;
  }
  if (found.size() > 1) {
    std::string macs;
    for (const device_info* device : found) macs += std::string(macs.empty() ? "" : ", ") + device->mac;
    Complain(std::to_string(found.size()) + " devices answer with serial " + options.serial +
             " (" + macs + "): choose one with --mac");
    return kExitError;
  }
  *target = Request(*found[0], options);
  status = CheckRequest(*target, options.force, reach);
  if (status == kExitOk) status = reach->Send(*target, options.force);
  return status;
}

int ConfirmRequest(const Options& options, Reach* reach, const device_info& target) {
  const std::string name = Named(target.serial, target.mac);
  std::vector<DeviceRow> rows;
  if (reach->Scan(options, &rows) != kExitOk) {
    Complain("request sent to " + name + ", but the new scan failed: not confirmed");
    return kExitNotConfirmed;
  }
  std::vector<const device_info*> found = Matching(rows, target.serial, target.mac);
  if (found.empty()) {
    Complain("request sent to " + name + ", but the device did not answer the new scan: "
             "not confirmed");
    return kExitNotConfirmed;
  }
  if (!Confirms(ExpectedSettings(options), *found[0])) {
    Complain("request sent to " + name + ", but the device answers with " +
             DescribeSettings(*found[0]) + ": not confirmed");
    return kExitNotConfirmed;
  }
  return WriteOut(name + ": " + DescribeSettings(*found[0]) + ": confirmed\n") ? kExitOk
                                                                                 : kExitError;
}

}  // namespace

Expected ExpectedSettings(const Options& options) {
  Expected expected;
  expected.dhcp = options.dhcp;
  if (options.dhcp) return expected;
  uint32_t ip = 0;
  uint32_t mask = 0;
  uint32_t broadcast = 0;
  ParseIpv4(options.ip, &ip);
  ParseIpv4(options.netmask, &mask);
  if (!options.broadcast.empty()) ParseIpv4(options.broadcast, &broadcast);
  // What the library sends for an empty mask or broadcast.
  mask = setup_netmask(mask);
  broadcast = setup_broadcast(ip, mask, broadcast);
  expected.ip = FormatIpv4(ip);
  expected.netmask = FormatIpv4(mask);
  expected.broadcast = FormatIpv4(broadcast);
  return expected;
}

bool Confirms(const Expected& expected, const device_info& device) {
  if (expected.dhcp) return device.dhcp != 0;
  return device.dhcp == 0 && expected.ip == device.ip && expected.netmask == device.netmask &&
         expected.broadcast == device.broadcast;
}

std::string DescribeSettings(const device_info& device) {
  return std::string(device.dhcp != 0 ? "DHCP" : "static") + ", address " + device.ip +
         ", mask " + device.netmask + ", broadcast " + device.broadcast;
}

int RunScan(const Options& options) {
  int status = kExitError;
  std::unique_ptr<Reach> reach = OpenReach(options, true, &status);
  if (!reach) return status;
  std::vector<DeviceRow> rows;
  status = reach->Scan(options, &rows);
  if (status != kExitOk) return status;
  return ListDevices(options, rows, reach.get());
}

int RunInterfaces(const Options& options) {
  int status = kExitError;
  std::unique_ptr<Reach> reach = OpenReach(options, false, &status);
  if (!reach) return status;
  std::vector<adapter_info> adapters;
  status = reach->ListAdapters(options, &adapters);
  if (status != kExitOk) return status;
  return WriteOut(FormatAdapters(options.format, adapters, reach->HostLabel())) ? kExitOk
                                                                                : kExitError;
}

int RunSet(const Options& options) {
  int status = kExitError;
  std::unique_ptr<Reach> reach = OpenReach(options, true, &status);
  if (!reach) return status;
  device_info target = {};
  status = SendRequest(options, reach.get(), &target);
  if (status == kExitOk) {
    // The device applies its settings after the request; the window
    // waits as long before its own rescan.
    SleepMs(options.settle_ms);
    status = ConfirmRequest(options, reach.get(), target);
  }
  return status;
}

}  // namespace zmifctl
