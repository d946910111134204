/*
 * format.h - how zmifctl writes devices and adapters: an aligned table,
 * JSON and CSV (a device list's JSON and CSV are the list forms the window
 * exports too, listforms.h), and the filters that choose which devices are
 * written (the library's rule, which the window's filters follow).
 *
 * Every text of a device record came from the wire (the product name is
 * whatever bytes a device sent), so nothing here writes a byte that could
 * steer a terminal or break the output's syntax.
 */
#ifndef ZMIFCTL_FORMAT_H
#define ZMIFCTL_FORMAT_H

#include <string>
#include <vector>

#include "args.h"
#include "devlink.h"
#include "listforms.h"
#include "textforms.h"

namespace zmifctl {

// Whether the device passes the filters: the library's rule
// (device_passes_filter), as in the window.
bool PassesFilter(const Filter& filter, const device_info& device);

// The list forms (listforms.h), by their names here: a device with the
// adapter it answered on, and how its texts are written in JSON and CSV.
using zmtools::CsvField;
using zmtools::DeviceJsonObject;
using zmtools::DeviceRow;
using zmtools::JsonString;

// Whole listings, line ends included: the table (header and rows), the
// CSV (header and rows) or one JSON array.
std::string FormatDevices(Format format, const std::vector<DeviceRow>& devices);

// For a listing that grows line by line (scan --watch): the header (empty
// for JSON, whose lines stand alone) and one device's line.
std::string FormatStreamHeader(Format format);
std::string FormatStreamLine(Format format, const DeviceRow& row);

// The adapters of `zmifctl interfaces`: name, MAC, IPv4 address with its
// prefix length, link, whether a scan uses it and why not.  The table's
// first column is as wide as the longest name.  The adapters of another
// machine (host, the label of --via's host) are named "host:name".
std::string FormatAdapters(Format format, const std::vector<adapter_info>& adapters,
                           const std::string& host = "");
// An adapter's name in a listing: "zmeth0" here, "host:zmeth0" on host;
// the window names the adapters of another machine by the same rule.
using zmtools::AdapterName;
// Why a scan does not use the adapter, "" when it does.
std::string AdapterReason(const adapter_info& adapter);
// A pseudo-adapter of the capture library ("any", nflog, nfqueue,
// dbus-system, bluetooth-monitor, ...): one with no link to have that is
// not the loopback.  `interfaces` lists them only with --all.
bool IsPseudoAdapter(const adapter_info& adapter);

// "DHCP, address A, mask M, broadcast B" or "static, address ...": the
// settings a record shows or asks for.
std::string DescribeSettings(const device_info& device);

// What set reports of the device it changed: its record before the
// request, and after it as the confirming scan found it.
struct SetReport {
  DeviceRow before;
  bool answered = false;  // the device answered the confirming scan
  DeviceRow after;        // when it did
  bool confirmed = false;
};
// The text lines: "S (M): before: SETTINGS" and, once confirmed,
// "S (M): after: SETTINGS: confirmed".
std::string SetBeforeLine(const device_info& device);
std::string SetAfterLine(const device_info& device);
// One JSON object: serial, mac, result ("confirmed" or "not confirmed"),
// before and after (objects as scan --json writes them; after null when
// the device did not answer).
std::string SetJson(const SetReport& report);

// One row of apply's report.
struct ApplyRow {
  int line = 0;        // the row's line in the plan
  std::string serial;  // the device's, or the row's when no device answered
  std::string mac;
  std::string result;     // "set", "unchanged", "not confirmed", "refused", "not
                          // found", "not sent"; with --dry-run "to send"
  device_info request{};  // the settings asked for (dhcp, ip, netmask, broadcast)
  bool has_before = false;
  DeviceRow before;  // the device as the first scan found it
  bool has_after = false;
  DeviceRow after;     // as the confirming scan found it
  std::string detail;  // why a row is not set, in words; "" otherwise
};
// The report: a table (line, serial, MAC, result, settings asked for) or
// one JSON array of objects (line, serial, mac, result, request with dhcp,
// ip, netmask, broadcast; before and after as scan --json writes a device,
// null when unknown; detail).
std::string FormatApply(Format format, const std::vector<ApplyRow>& rows);

// ---- Several sites in one listing ----------------------------------------------
// A site column (the host as written) before the adapter of a device, in
// front of an adapter or a row of apply's report; only when the command
// reaches several sites, so that every other listing stays as it is.

struct SiteDevice {
  std::string site;
  DeviceRow row;
};
struct SiteAdapter {
  std::string site;
  std::string host;  // the host's label, which names its adapters
  adapter_info adapter;
};
struct SiteApplyRow {
  std::string site;
  ApplyRow row;
};
// The table ("Site" before "Interface", as wide as the longest site),
// CSV ("...,broadcast,site,interface") or JSON ("site" before "interface").
std::string FormatSiteDevices(Format format, const std::vector<SiteDevice>& devices);
// The adapters' table, CSV or JSON with "Site"/"site" first.
std::string FormatSiteAdapters(Format format, const std::vector<SiteAdapter>& adapters);
// apply's report, table or JSON, with "Site"/"site" first.
std::string FormatSiteApply(Format format, const std::vector<SiteApplyRow>& rows);

// A scan's progress on a terminal ("Scanning: 3 devices so far, 4 s
// left", seconds rounded up) and its summary ("6 devices on 1 adapter in
// 5.02 s").
std::string ProgressText(int found, int ms_left);
std::string SummaryText(int found, int adapters, long long elapsed_ms);

}  // namespace zmifctl

#endif  // ZMIFCTL_FORMAT_H
