/*
 * format.cpp - table, JSON and CSV output of device records, and filters.
 */
#include "format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zmifctl {
namespace {

// A record's text, read no further than its field even if a terminator
// were missing.
template <size_t N>
std::string Text(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

const char* DhcpWord(const device_info& device, const char* yes, const char* no) {
  return device.dhcp != 0 ? yes : no;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Column widths: each field's longest possible text, so that rows written
// one at a time (scan --watch) line up with those written before.
struct Column {
  const char* heading;
  size_t width;
};
const Column kColumns[] = {
    {"Product", 16}, {"Serial", 8}, {"MAC", 17},       {"DHCP", 4},
    {"IPv4", 15},    {"Mask", 15},  {"Broadcast", 15}, {"Interface", 15},
};
constexpr size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];
const char kColumnGap[] = "  ";

std::string TableLine(const std::string (&cells)[kColumnCount]) {
  std::string line;
  for (size_t i = 0; i < kColumnCount; i++) {
    std::string cell = SafeText(cells[i]);
    line += cell;
    if (i + 1 == kColumnCount) break;  // no trailing blanks
    if (cell.size() < kColumns[i].width) line.append(kColumns[i].width - cell.size(), ' ');
    line += kColumnGap;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();  // an empty last cell
  return line + "\n";
}

std::string TableHeader() {
  std::string cells[kColumnCount];
  for (size_t i = 0; i < kColumnCount; i++) cells[i] = kColumns[i].heading;
  return TableLine(cells);
}

std::string TableRow(const DeviceRow& row) {
  const device_info& device = row.device;
  const std::string cells[kColumnCount] = {
      Text(device.product), Text(device.serial),  Text(device.mac),
      DhcpWord(device, "Yes", "No"), Text(device.ip), Text(device.netmask),
      Text(device.broadcast), row.adapter};
  return TableLine(cells);
}

const char kCsvHeader[] = "product,serial,mac,dhcp,ip,netmask,broadcast,interface\n";

std::string CsvRow(const DeviceRow& row) {
  const device_info& device = row.device;
  return CsvField(Text(device.product)) + "," + CsvField(Text(device.serial)) + "," +
         CsvField(Text(device.mac)) + "," + DhcpWord(device, "yes", "no") + "," +
         CsvField(Text(device.ip)) + "," + CsvField(Text(device.netmask)) + "," +
         CsvField(Text(device.broadcast)) + "," + CsvField(row.adapter) + "\n";
}

// "198.18.0.1/24", or "" for an adapter without IPv4.
std::string AdapterIpv4(const adapter_info& adapter) {
  if (!adapter.has_ipv4) return "";
  return Text(adapter.ip) + "/" + std::to_string(adapter.prefix_len);
}

const char* kAdapterHeadings[] = {"Interface", "MAC", "IPv4", "Used", "Reason"};

std::string AdapterTable(const std::vector<adapter_info>& adapters, const std::string& host) {
  size_t name_width = std::strlen(kAdapterHeadings[0]);
  for (const adapter_info& adapter : adapters)
    name_width = std::max(name_width, SafeText(AdapterName(host, Text(adapter.name))).size());
  const size_t widths[] = {name_width, 17, 18, 4};
  auto line = [&widths](const std::string (&cells)[5]) {
    std::string out;
    for (size_t i = 0; i < 5; i++) {
      std::string cell = SafeText(cells[i]);
      out += cell;
      if (i == 4) break;
      if (cell.size() < widths[i]) out.append(widths[i] - cell.size(), ' ');
      out += kColumnGap;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();  // an empty reason
    return out + "\n";
  };
  std::string out = line({kAdapterHeadings[0], kAdapterHeadings[1], kAdapterHeadings[2],
                          kAdapterHeadings[3], kAdapterHeadings[4]});
  for (const adapter_info& adapter : adapters)
    out += line({AdapterName(host, Text(adapter.name)), Text(adapter.mac), AdapterIpv4(adapter),
                 adapter.use == ADAPTER_USED ? "Yes" : "No", AdapterReason(adapter)});
  return out;
}

std::string AdapterJson(const adapter_info& adapter, const std::string& host) {
  return "{\"interface\":" + JsonString(AdapterName(host, Text(adapter.name))) +
         ",\"mac\":" + JsonString(Text(adapter.mac)) +
         ",\"ipv4\":" + JsonString(AdapterIpv4(adapter)) +
         ",\"used\":" + (adapter.use == ADAPTER_USED ? "true" : "false") +
         ",\"reason\":" + JsonString(AdapterReason(adapter)) + "}";
}

std::string AdapterCsv(const adapter_info& adapter, const std::string& host) {
  return CsvField(AdapterName(host, Text(adapter.name))) + "," + CsvField(Text(adapter.mac)) + "," +
         CsvField(AdapterIpv4(adapter)) + "," + (adapter.use == ADAPTER_USED ? "yes" : "no") +
         "," + CsvField(AdapterReason(adapter)) + "\n";
}

std::string Plural(long long count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

bool FieldMatches(const std::string& filter, const std::string& field) {
  if (filter.empty()) return true;
  if (filter.size() != field.size()) return false;
  for (size_t i = 0; i < filter.size(); i++)
    if (LowerAscii(filter[i]) != LowerAscii(field[i])) return false;
  return true;
}

bool ProductMatches(const std::string& filter, const std::string& product) {
  static const char kMaker[] = "ZELMOR ";
  const size_t maker_len = sizeof kMaker - 1;
  if (FieldMatches(filter, product)) return true;
  return filter.size() > maker_len && FieldMatches(filter.substr(0, maker_len), kMaker) &&
         FieldMatches(filter.substr(maker_len), product);
}

bool PassesFilter(const Filter& filter, const device_info& device) {
  return ProductMatches(filter.product, Text(device.product)) &&
         FieldMatches(filter.serial, Text(device.serial)) &&
         FieldMatches(filter.mac, Text(device.mac));
}

std::string JsonString(const std::string& bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte <= 0x7e) {
      out += c;
    } else {
      char escape[7];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    }
  }
  return out + "\"";
}

std::string JsonObject(const DeviceRow& row) {
  const device_info& device = row.device;
  return "{\"product\":" + JsonString(Text(device.product)) +
         ",\"serial\":" + JsonString(Text(device.serial)) +
         ",\"mac\":" + JsonString(Text(device.mac)) +
         ",\"dhcp\":" + DhcpWord(device, "true", "false") +
         ",\"ip\":" + JsonString(Text(device.ip)) +
         ",\"netmask\":" + JsonString(Text(device.netmask)) +
         ",\"broadcast\":" + JsonString(Text(device.broadcast)) +
         ",\"interface\":" + JsonString(row.adapter) + "}";
}

std::string CsvField(const std::string& text) {
  std::string safe = SafeText(text);
  if (!safe.empty() && std::strchr("=+-@", safe[0]) != nullptr) safe.insert(0, "'");
  if (safe.find_first_of(",\"") == std::string::npos) return safe;
  std::string quoted = "\"";
  for (char c : safe) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string FormatDevices(Format format, const std::vector<DeviceRow>& devices) {
  if (format == Format::kJson) {
    if (devices.empty()) return "[]\n";
    std::string out = "[\n";
    for (size_t i = 0; i < devices.size(); i++)
      out += JsonObject(devices[i]) + (i + 1 < devices.size() ? ",\n" : "\n");
    return out + "]\n";
  }
  std::string out = FormatStreamHeader(format);
  for (const DeviceRow& row : devices) out += FormatStreamLine(format, row);
  return out;
}

std::string FormatStreamHeader(Format format) {
  switch (format) {
    case Format::kTable: return TableHeader();
    case Format::kCsv: return kCsvHeader;
    case Format::kJson: return "";
  }
  return "";
}

std::string FormatStreamLine(Format format, const DeviceRow& row) {
  switch (format) {
    case Format::kTable: return TableRow(row);
    case Format::kCsv: return CsvRow(row);
    case Format::kJson: return JsonObject(row) + "\n";
  }
  return "";
}

std::string AdapterReason(const adapter_info& adapter) {
  if (adapter.use == ADAPTER_USED) return "";
  std::string reason = adapter_use_text(adapter.use);
  if (adapter.use == ADAPTER_CAPTURE_FAILED && adapter.detail[0] != '\0')
    reason += ": " + Text(adapter.detail);
  return reason;
}

std::string AdapterName(const std::string& host, const std::string& name) {
  return host.empty() ? name : host + ":" + name;
}

std::string FormatAdapters(Format format, const std::vector<adapter_info>& adapters,
                           const std::string& host) {
  switch (format) {
    case Format::kTable:
      return AdapterTable(adapters, host);
    case Format::kCsv: {
      std::string out = "interface,mac,ipv4,used,reason\n";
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
