/*
 * listforms.cpp - a list of devices as CSV and JSON.
 */
#include "listforms.h"

#include <cstdio>
#include <cstring>

#include "devicefields.h"
#include "textforms.h"

namespace zmtools {
namespace {

// The column of the adapter a device answered on, after the record's fields.
const char kAdapterColumn[] = "interface";

}  // namespace

std::string JsonString(const std::string& bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    // Plain char may be signed; without the cast, byte 0xE9 could turn negative and print as
    // ffffffe9 instead of 00e9.
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte <= 0x7e) {
      out += c;
    } else {
      // Room for the backslash, the u, four hex digits and the terminating zero.
      char escape[7];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    }
  }
  return out + "\"";
}

std::string DeviceJsonObject(const DeviceRow& row) {
  std::string out;
  for (const DeviceField& field : kDeviceFields) {
    // Only the first field finds out empty and opens the brace; later ones put a comma before
    // their name.
    out += out.empty() ? "{\"" : ",\"";
    out += field.name;
    out += "\":";
    // A flag is written without quotes, which makes it a JSON boolean rather than a string.
    out += field.kind == FieldKind::kFlag ? FieldShown(row.device, field, "true", "false")
                                          : JsonString(FieldString(row.device, field));
  }
  return out + ",\"" + kAdapterColumn + "\":" + JsonString(row.adapter) + "}";
}

std::string DeviceListJson(const std::vector<DeviceRow>& rows) {
  if (rows.empty()) return "[]\n";
  std::string out = "[\n";
  // The last row gets no comma, since JSON allows none before the closing bracket.
  for (size_t i = 0; i < rows.size(); i++)
    out += DeviceJsonObject(rows[i]) + (i + 1 < rows.size() ? ",\n" : "\n");
  return out + "]\n";
}

std::string FormulaSafe(const std::string& cell) {
  // The leading characters spreadsheets take as the start of a formula.
  static const std::string kFormulaStarts = "=+-@\t\r";
  // Only the first character counts: "-5" becomes "'-5", while "a=b" stays as it is.
  if (cell.empty() || kFormulaStarts.find(cell[0]) == std::string::npos) return cell;
  return "'" + cell;
}

std::string CsvField(const std::string& text) {
  // The formula guard runs on the text SafeText returns, so it judges the first character that is
  // really written.
  const std::string safe = FormulaSafe(SafeText(text));
  if (safe.find_first_of(",\"") == std::string::npos) return safe;
  std::string quoted = "\"";
  for (char c : safe) {
    // A quote inside a quoted field is doubled: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string DeviceCsvHeader() {
  std::string out;
  for (const DeviceField& field : kDeviceFields) out += std::string(field.name) + ",";
  return out + kAdapterColumn + "\n";
}

std::string DeviceCsvLine(const DeviceRow& row) {
  std::string out;
  // Walks kDeviceFields in the same order as DeviceCsvHeader, which keeps values under their
  // column names.
  for (const DeviceField& field : kDeviceFields)
    out += (field.kind == FieldKind::kFlag ? FieldShown(row.device, field, "yes", "no")
                                           : CsvField(FieldString(row.device, field))) +
           ",";
  return out + CsvField(row.adapter) + "\n";
}

std::string DeviceListCsv(const std::vector<DeviceRow>& rows) {
  // The header is written even when there are no rows.
  std::string out = DeviceCsvHeader();
  for (const DeviceRow& row : rows) out += DeviceCsvLine(row);
  return out;
}

}  // namespace zmtools
