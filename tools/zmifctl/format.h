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

// The text with every byte outside printable ASCII (0x20..0x7e) replaced
// by '?': safe on any terminal, and one byte per byte.
std::string SafeText(const std::string& text);

// Whole-field, case-insensitive equality; an empty filter accepts all.
bool FieldMatches(const std::string& filter, const std::string& field);
// As FieldMatches, but the window's product names with the maker's name
// in front ("ZELMOR ONSET") also match the device's own ("ONSET").
bool ProductMatches(const std::string& filter, const std::string& product);
bool PassesFilter(const Filter& filter, const device_info& device);

// One JSON string literal; bytes outside printable ASCII become \u00XX
// escapes (each byte read as the code point of the same value), so the
// result is valid JSON whatever the bytes.
std::string JsonString(const std::string& bytes);
// One device as a JSON object with the device_info field names; dhcp is a
// boolean.  No line end.
std::string JsonObject(const device_info& device);

// One CSV field with RFC 4180 quoting, after SafeText.
std::string CsvField(const std::string& text);

// Whole listings, line ends included: the table (header and rows), the
// CSV (header and rows) or one JSON array.
std::string FormatDevices(Format format, const std::vector<device_info>& devices);

// For a listing that grows line by line (scan --watch): the header (empty
// for JSON, whose lines stand alone) and one device's line.
std::string FormatStreamHeader(Format format);
std::string FormatStreamLine(Format format, const device_info& device);

}  // namespace zmifctl

#endif  // ZMIFCTL_FORMAT_H
