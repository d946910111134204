/*
 * listforms.h - a list of devices as CSV and as JSON: the columns, the
 * quoting and the escapes of zmifctl's --csv and --json, which the
 * window's export writes too, so that a file from either reads the same.
 *
 * Every text of a device record came from the wire (the product name is
 * whatever bytes a device sent), so nothing here writes a byte that could
 * steer a terminal or break the output's syntax: CSV shows such bytes as
 * '?' and defuses cells a spreadsheet would run as formulas, JSON escapes
 * them.
 */
#ifndef ZMTOOLS_LISTFORMS_H
#define ZMTOOLS_LISTFORMS_H

#include <string>
#include <vector>

#include "devlink.h"

namespace zmtools {

// One device of a listing: the library's record and the name of the
// adapter it answered on ("" when unknown), which programs read; and the
// adapter's name for people where that is another ("Ethernet 2" on
// Windows), which only tables show.
struct DeviceRow {
  device_info device;
  std::string adapter;  // not "interface": Windows headers define that word
  std::string adapter_shown = {};  // "" when people know the adapter by adapter
};

// The word for a record's DHCP state: yes or no as given.
inline const char* DhcpWord(const device_info& device, const char* yes, const char* no) {
  return device.dhcp != 0 ? yes : no;
}

// ---- JSON ------------------------------------------------------------------------

// One JSON string literal; bytes outside printable ASCII become \u00XX
// escapes (each byte read as the code point of the same value), so the
// result is valid JSON whatever the bytes.
std::string JsonString(const std::string& bytes);

// One device as a JSON object with the device_info field names and
// "interface"; dhcp is a boolean.  No line end.
std::string DeviceJsonObject(const DeviceRow& row);

// The list as one JSON array, one object a line: "[\n{...},\n{...}\n]\n",
// or "[]\n" when empty.
std::string DeviceListJson(const std::vector<DeviceRow>& rows);

// ---- CSV ---------------------------------------------------------------------------

// A cell a spreadsheet could run as a formula made harmless: text that
// begins with =, +, -, @, a tab or a carriage return gets a ' in front, so
// that a spreadsheet shows it as text.  The one guard of every cell that
// may end in a spreadsheet: CSV fields, and the cells the window copies.
std::string FormulaSafe(const std::string& cell);

// One CSV field with RFC 4180 quoting, after SafeText and FormulaSafe.
std::string CsvField(const std::string& text);

// The header line, "product,serial,mac,dhcp,ip,netmask,broadcast,interface\n".
std::string DeviceCsvHeader();

// One device's line, line feed included; DHCP as yes or no.
std::string DeviceCsvLine(const DeviceRow& row);

// The header and one line per device.
std::string DeviceListCsv(const std::vector<DeviceRow>& rows);

}  // namespace zmtools

#endif  // ZMTOOLS_LISTFORMS_H
