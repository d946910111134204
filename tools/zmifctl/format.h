/*
 * format.h - how zmifctl writes devices: an aligned table, JSON and CSV,
 * and the filters that choose which devices are written.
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

namespace zmifctl {

// Whole-field, case-insensitive equality; an empty filter accepts all.
bool FieldMatches(const std::string& filter, const std::string& field);
// As FieldMatches, but the window's product names with the maker's name
// in front ("ZELMOR ONSET") also match the device's own ("ONSET").
bool ProductMatches(const std::string& filter, const std::string& product);
bool PassesFilter(const Filter& filter, const device_info& device);

// One device of a listing: the library's record and the name of the
// adapter it answered on ("" when unknown).
struct DeviceRow {
  device_info device;
  std::string adapter;  // not "interface": Windows headers define that word
};

// One JSON string literal; bytes outside printable ASCII become \u00XX
// escapes (each byte read as the code point of the same value), so the
// result is valid JSON whatever the bytes.
std::string JsonString(const std::string& bytes);
// One device as a JSON object with the device_info field names and
// "interface"; dhcp is a boolean.  No line end.
std::string JsonObject(const DeviceRow& row);

// One CSV field with RFC 4180 quoting, after SafeText.  A field that
// begins with =, +, - or @ gets a ' in front, so that a spreadsheet shows
// it as text instead of running it as a formula.
std::string CsvField(const std::string& text);

// Whole listings, line ends included: the table (header and rows), the
// CSV (header and rows) or one JSON array.
std::string FormatDevices(Format format, const std::vector<DeviceRow>& devices);

// For a listing that grows line by line (scan --watch): the header (empty
// for JSON, whose lines stand alone) and one device's line.
std::string FormatStreamHeader(Format format);
std::string FormatStreamLine(Format format, const DeviceRow& row);

// The adapters of `zmifctl interfaces`: name, MAC, IPv4 address with its
// prefix length, whether a scan uses it and why not.  The table's first
// column is as wide as the longest name.  The adapters of another machine
// (host, the label of --via's host) are named "host:name".
std::string FormatAdapters(Format format, const std::vector<adapter_info>& adapters,
                           const std::string& host = "");
// An adapter's name in a listing: "zmeth0" here, "host:zmeth0" on host.
std::string AdapterName(const std::string& host, const std::string& name);
// Why a scan does not use the adapter, "" when it does.
std::string AdapterReason(const adapter_info& adapter);

// A scan's progress on a terminal ("Scanning: 3 devices so far, 4 s
// left", seconds rounded up) and its summary ("6 devices on 1 adapter in
// 5.02 s").
std::string ProgressText(int found, int ms_left);
std::string SummaryText(int found, int adapters, long long elapsed_ms);

}  // namespace zmifctl

#endif  // ZMIFCTL_FORMAT_H
