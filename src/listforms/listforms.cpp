/*
 * listforms.cpp - a list of devices as CSV and JSON.
 */
#include "listforms.h"

#include <cstdio>
#include <cstring>

#include "textforms.h"

namespace zmtools {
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

const char kCsvHeader[] = "product,serial,mac,dhcp,ip,netmask,broadcast,interface\n";

}  // namespace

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

std::string DeviceJsonObject(const DeviceRow& row) {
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

std::string DeviceListJson(const std::vector<DeviceRow>& rows) {
  if (rows.empty()) return "[]\n";
  std::string out = "[\n";
  for (size_t i = 0; i < rows.size(); i++)
    out += DeviceJsonObject(rows[i]) + (i + 1 < rows.size() ? ",\n" : "\n");
  return out + "]\n";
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

std::string DeviceCsvHeader() { return kCsvHeader; }

std::string DeviceCsvLine(const DeviceRow& row) {
  const device_info& device = row.device;
  return CsvField(Text(device.product)) + "," + CsvField(Text(device.serial)) + "," +
         CsvField(Text(device.mac)) + "," + DhcpWord(device, "yes", "no") + "," +
         CsvField(Text(device.ip)) + "," + CsvField(Text(device.netmask)) + "," +
         CsvField(Text(device.broadcast)) + "," + CsvField(row.adapter) + "\n";
}

std::string DeviceListCsv(const std::vector<DeviceRow>& rows) {
  std::string out = DeviceCsvHeader();
  for (const DeviceRow& row : rows) out += DeviceCsvLine(row);
  return out;
}

}  // namespace zmtools
