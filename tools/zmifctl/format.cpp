/*
 * format.cpp - table, JSON and CSV output of device records, and filters.
 */
#include "format.h"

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
    {"Product", 16}, {"Serial", 8}, {"MAC", 17}, {"DHCP", 4},
    {"IPv4", 15},    {"Mask", 15},  {"Broadcast", 15},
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
  return line + "\n";
}

std::string TableHeader() {
  std::string cells[kColumnCount];
  for (size_t i = 0; i < kColumnCount; i++) cells[i] = kColumns[i].heading;
  return TableLine(cells);
}

std::string TableRow(const device_info& device) {
  const std::string cells[kColumnCount] = {
      Text(device.product), Text(device.serial),  Text(device.mac),
      DhcpWord(device, "Yes", "No"), Text(device.ip), Text(device.netmask),
      Text(device.broadcast)};
  return TableLine(cells);
}

const char kCsvHeader[] = "product,serial,mac,dhcp,ip,netmask,broadcast\n";

std::string CsvRow(const device_info& device) {
  return CsvField(Text(device.product)) + "," + CsvField(Text(device.serial)) + "," +
         CsvField(Text(device.mac)) + "," + DhcpWord(device, "yes", "no") + "," +
         CsvField(Text(device.ip)) + "," + CsvField(Text(device.netmask)) + "," +
         CsvField(Text(device.broadcast)) + "\n";
}

}  // namespace

std::string SafeText(const std::string& text) {
  std::string safe = text;
  for (char& c : safe) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7e) c = '?';
  }
  return safe;
}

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

std::string JsonObject(const device_info& device) {
  return "{\"product\":" + JsonString(Text(device.product)) +
         ",\"serial\":" + JsonString(Text(device.serial)) +
         ",\"mac\":" + JsonString(Text(device.mac)) +
         ",\"dhcp\":" + DhcpWord(device, "true", "false") +
         ",\"ip\":" + JsonString(Text(device.ip)) +
         ",\"netmask\":" + JsonString(Text(device.netmask)) +
         ",\"broadcast\":" + JsonString(Text(device.broadcast)) + "}";
}

std::string CsvField(const std::string& text) {
  std::string safe = SafeText(text);
  if (safe.find_first_of(",\"") == std::string::npos) return safe;
  std::string quoted = "\"";
  for (char c : safe) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string FormatDevices(Format format, const std::vector<device_info>& devices) {
  if (format == Format::kJson) {
    if (devices.empty()) return "[]\n";
    std::string out = "[\n";
    for (size_t i = 0; i < devices.size(); i++)
      out += JsonObject(devices[i]) + (i + 1 < devices.size() ? ",\n" : "\n");
    return out + "]\n";
  }
  std::string out = FormatStreamHeader(format);
  for (const device_info& device : devices) out += FormatStreamLine(format, device);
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

std::string FormatStreamLine(Format format, const device_info& device) {
  switch (format) {
    case Format::kTable: return TableRow(device);
    case Format::kCsv: return CsvRow(device);
    case Format::kJson: return JsonObject(device) + "\n";
  }
  return "";
}

}  // namespace zmifctl
