/*
 * format.cpp - table, JSON and CSV output of device records and adapters,
 * and the filters.
 */
#include "format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "devicefields.h"

namespace zmifctl {
namespace {

using zmtools::DhcpWord;
using zmtools::FieldText;

// Column widths: each field's longest possible text, so that rows written
// one at a time (scan --watch) line up with those written before.  The
// record's fields (devicefields.h), then the adapter the device answered
// on, which is last and needs no width.
struct Column {
  const char* heading;
  size_t width;
};
const char kAdapterHeading[] = "Interface";
const char kColumnGap[] = "  ";

std::string TableLine(const std::vector<std::string>& cells) {
  std::string line;
  for (size_t i = 0; i < cells.size(); i++) {
    std::string cell = SafeText(cells[i]);
    line += cell;
    if (i + 1 == cells.size()) break;  // no trailing blanks
    const size_t width = zmtools::kDeviceFields[i].width;
    if (cell.size() < width) line.append(width - cell.size(), ' ');
    line += kColumnGap;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();  // an empty last cell
  return line + "\n";
}

std::string TableHeader() {
  std::vector<std::string> cells;
  for (const zmtools::DeviceField& field : zmtools::kDeviceFields) cells.push_back(field.heading);
  cells.push_back(kAdapterHeading);
  return TableLine(cells);
}

std::string TableRow(const DeviceRow& row) {
  std::vector<std::string> cells;
  for (const zmtools::DeviceField& field : zmtools::kDeviceFields)
    cells.push_back(zmtools::FieldShown(row.device, field, "Yes", "No"));
  cells.push_back(row.adapter);
  return TableLine(cells);
}

// "198.18.0.1/24", or "" for an adapter without IPv4.
std::string AdapterIpv4(const adapter_info& adapter) {
  if (!adapter.has_ipv4) return "";
  return FieldText(adapter.ip) + "/" + std::to_string(adapter.prefix_len);
}

constexpr size_t kAdapterColumns = 6;
const char* kAdapterHeadings[kAdapterColumns] = {"Interface", "MAC",  "IPv4",
                                                 "Link",      "Used", "Reason"};

std::string AdapterTable(const std::vector<adapter_info>& adapters, const std::string& host) {
  size_t name_width = std::strlen(kAdapterHeadings[0]);
  for (const adapter_info& adapter : adapters)
    name_width = std::max(name_width, SafeText(AdapterName(host, FieldText(adapter.name))).size());
  // The link's longest word is "unknown".
  const size_t widths[kAdapterColumns - 1] = {name_width, 17, 18, 7, 4};
  auto line = [&widths](const std::string (&cells)[kAdapterColumns]) {
    std::string out;
    for (size_t i = 0; i < kAdapterColumns; i++) {
      std::string cell = SafeText(cells[i]);
      out += cell;
      if (i + 1 == kAdapterColumns) break;
      if (cell.size() < widths[i]) out.append(widths[i] - cell.size(), ' ');
      out += kColumnGap;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();  // an empty reason
    return out + "\n";
  };
  std::string out = line({kAdapterHeadings[0], kAdapterHeadings[1], kAdapterHeadings[2],
                          kAdapterHeadings[3], kAdapterHeadings[4], kAdapterHeadings[5]});
  for (const adapter_info& adapter : adapters)
    out += line({AdapterName(host, FieldText(adapter.name)), FieldText(adapter.mac), AdapterIpv4(adapter),
                 adapter_link_text(adapter.link), adapter.use == ADAPTER_USED ? "Yes" : "No",
                 AdapterReason(adapter)});
  return out;
}

std::string AdapterJson(const adapter_info& adapter, const std::string& host) {
  return "{\"interface\":" + JsonString(AdapterName(host, FieldText(adapter.name))) +
         ",\"mac\":" + JsonString(FieldText(adapter.mac)) +
         ",\"ipv4\":" + JsonString(AdapterIpv4(adapter)) +
         ",\"link\":" + JsonString(adapter_link_text(adapter.link)) +
         ",\"used\":" + (adapter.use == ADAPTER_USED ? "true" : "false") +
         ",\"reason\":" + JsonString(AdapterReason(adapter)) + "}";
}

std::string AdapterCsv(const adapter_info& adapter, const std::string& host) {
  return CsvField(AdapterName(host, FieldText(adapter.name))) + "," + CsvField(FieldText(adapter.mac)) +
         "," + CsvField(AdapterIpv4(adapter)) + "," + adapter_link_text(adapter.link) + "," +
         (adapter.use == ADAPTER_USED ? "yes" : "no") + "," + CsvField(AdapterReason(adapter)) +
         "\n";
}

std::string Plural(long long count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

bool PassesFilter(const Filter& filter, const device_info& device) {
  // Each option filters the field of its name.
  const std::pair<const char*, const std::string*> kOptions[] = {
      {"product", &filter.product}, {"serial", &filter.serial}, {"mac", &filter.mac},
      {"ip", &filter.ip}};
  device_filter rule = {};
  for (const auto& option : kOptions)
    zmtools::SetFieldFilter(&rule, *zmtools::FindDeviceField(option.first),
                            option.second->c_str());
  return device_passes_filter(&device, &rule) == 1;
}

std::string FormatDevices(Format format, const std::vector<DeviceRow>& devices) {
  switch (format) {
    case Format::kJson: return zmtools::DeviceListJson(devices);
    case Format::kCsv: return zmtools::DeviceListCsv(devices);
    case Format::kTable: break;
  }
  std::string out = TableHeader();
  for (const DeviceRow& row : devices) out += TableRow(row);
  return out;
}

std::string FormatStreamHeader(Format format) {
  switch (format) {
    case Format::kTable: return TableHeader();
    case Format::kCsv: return zmtools::DeviceCsvHeader();
    case Format::kJson: return "";
  }
  return "";
}

std::string FormatStreamLine(Format format, const DeviceRow& row) {
  switch (format) {
    case Format::kTable: return TableRow(row);
    case Format::kCsv: return zmtools::DeviceCsvLine(row);
    case Format::kJson: return DeviceJsonObject(row) + "\n";
  }
  return "";
}

std::string AdapterReason(const adapter_info& adapter) {
  if (adapter.use == ADAPTER_USED) return "";
  std::string reason = adapter_use_text(adapter.use);
  if (adapter.use == ADAPTER_CAPTURE_FAILED && adapter.detail[0] != '\0')
    reason += ": " + FieldText(adapter.detail);
  return reason;
}

bool IsPseudoAdapter(const adapter_info& adapter) {
  return adapter.link == ADAPTER_LINK_NONE && adapter.use != ADAPTER_LOOPBACK;
}

std::string FormatAdapters(Format format, const std::vector<adapter_info>& adapters,
                           const std::string& host) {
  switch (format) {
    case Format::kTable:
      return AdapterTable(adapters, host);
    case Format::kCsv: {
      std::string out = "interface,mac,ipv4,link,used,reason\n";
      for (const adapter_info& adapter : adapters) out += AdapterCsv(adapter, host);
      return out;
    }
    case Format::kJson: {
      if (adapters.empty()) return "[]\n";
      std::string out = "[\n";
      for (size_t i = 0; i < adapters.size(); i++)
        out += AdapterJson(adapters[i], host) + (i + 1 < adapters.size() ? ",\n" : "\n");
      return out + "]\n";
    }
  }
  return "";
}

std::string DescribeSettings(const device_info& device) {
  return std::string(device.dhcp != 0 ? "DHCP" : "static") + ", address " + FieldText(device.ip) +
         ", mask " + FieldText(device.netmask) + ", broadcast " + FieldText(device.broadcast);
}

namespace {

std::string Named(const device_info& device) {
  return FieldText(device.serial) + " (" + FieldText(device.mac) + ")";
}

// The settings a request asks for; its broadcast as the library derives it.
std::string RequestJson(const device_info& request) {
  return std::string("{\"dhcp\":") + DhcpWord(request, "true", "false") +
         ",\"ip\":" + JsonString(FieldText(request.ip)) +
         ",\"netmask\":" + JsonString(FieldText(request.netmask)) +
         ",\"broadcast\":" + JsonString(FieldText(request.broadcast)) + "}";
}

// The settings of a request in words, with what the library sends for an
// empty mask or broadcast.
std::string DescribeRequest(const device_info& request) {
  if (request.dhcp != 0) return "DHCP";
  device_info sent = request;
  uint32_t ip = 0, mask = 0, broadcast = 0;
  if (ParseIpv4(FieldText(request.ip), &ip) && ParseIpv4(FieldText(request.netmask), &mask)) {
    ParseIpv4(FieldText(request.broadcast), &broadcast);
    mask = setup_netmask(mask);
    std::snprintf(sent.netmask, sizeof sent.netmask, "%s", FormatIpv4(mask).c_str());
    std::snprintf(sent.broadcast, sizeof sent.broadcast, "%s",
                  FormatIpv4(setup_broadcast(ip, mask, broadcast)).c_str());
  }
  return DescribeSettings(sent);
}

const Column kApplyColumns[] = {
    {"Line", 4}, {"Serial", 8}, {"MAC", 17}, {"Result", 13}, {"Settings", 0}};

std::string ApplyLine(const std::string (&cells)[5]) {
  std::string line;
  for (size_t i = 0; i < 5; i++) {
    std::string cell = SafeText(cells[i]);
    line += cell;
    if (i == 4) break;
    if (cell.size() < kApplyColumns[i].width)
      line.append(kApplyColumns[i].width - cell.size(), ' ');
    line += kColumnGap;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

std::string ApplyRowJson(const ApplyRow& row) {
  return "{\"line\":" + std::to_string(row.line) + ",\"serial\":" + JsonString(row.serial) +
         ",\"mac\":" + JsonString(row.mac) + ",\"result\":" + JsonString(row.result) +
         ",\"request\":" + RequestJson(row.request) +
         ",\"before\":" + (row.has_before ? zmtools::DeviceJsonObject(row.before) : "null") +
         ",\"after\":" + (row.has_after ? zmtools::DeviceJsonObject(row.after) : "null") +
         ",\"detail\":" + JsonString(row.detail) + "}";
}

}  // namespace

std::string SetBeforeLine(const device_info& device) {
  return Named(device) + ": before: " + DescribeSettings(device) + "\n";
}

std::string SetAfterLine(const device_info& device) {
  return Named(device) + ": after: " + DescribeSettings(device) + ": confirmed\n";
}

std::string SetJson(const SetReport& report) {
  const device_info& device = report.before.device;
  return "{\"serial\":" + JsonString(FieldText(device.serial)) +
         ",\"mac\":" + JsonString(FieldText(device.mac)) +
         ",\"result\":" + JsonString(report.confirmed ? "confirmed" : "not confirmed") +
         ",\"before\":" + zmtools::DeviceJsonObject(report.before) +
         ",\"after\":" + (report.answered ? zmtools::DeviceJsonObject(report.after) : "null") + "}\n";
}

std::string FormatApply(Format format, const std::vector<ApplyRow>& rows) {
  if (format == Format::kJson) {
    if (rows.empty()) return "[]\n";
    std::string out = "[\n";
    for (size_t i = 0; i < rows.size(); i++)
      out += ApplyRowJson(rows[i]) + (i + 1 < rows.size() ? ",\n" : "\n");
    return out + "]\n";
  }
  std::string out =
      ApplyLine({kApplyColumns[0].heading, kApplyColumns[1].heading, kApplyColumns[2].heading,
                 kApplyColumns[3].heading, kApplyColumns[4].heading});
  for (const ApplyRow& row : rows)
    out += ApplyLine(
        {std::to_string(row.line), row.serial, row.mac, row.result, DescribeRequest(row.request)});
  return out;
}

std::string ProgressText(int found, int ms_left) {
  const int seconds_left = ms_left > 0 ? (ms_left + 999) / 1000 : 0;
  return "Scanning: " + Plural(found, "device") + " so far, " + std::to_string(seconds_left) +
         " s left";
}

std::string SummaryText(int found, int adapters, long long elapsed_ms) {
  const long long centiseconds = (elapsed_ms > 0 ? elapsed_ms + 5 : 0) / 10;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%lld.%02lld s", centiseconds / 100, centiseconds % 100);
  return Plural(found, "device") + " on " + Plural(adapters, "adapter") + " in " + seconds;
}

}  // namespace zmifctl
