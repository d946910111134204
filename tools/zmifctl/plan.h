/*
 * plan.h - an address plan for `zmifctl apply`: which device gets which IP
 * settings, read from a CSV file as spreadsheets save it or from JSON as
 * `zmifctl scan --json` writes it, and what becomes of each row once a
 * scan has found the devices.
 *
 * Everything here is pure: a plan is read, and matched to the devices of
 * a scan, before a single frame leaves.
 */
#ifndef ZMIFCTL_PLAN_H
#define ZMIFCTL_PLAN_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "args.h"
#include "devlink.h"
#include "format.h"

namespace zmifctl {

// One row of a plan, its values checked and in the library's forms.
struct PlanRow {
  int line = 0;        // where the row begins in the file, from 1
  std::string serial;  // "%08X"; empty when the MAC alone names the device
  std::string mac;     // lower case with colons; empty when the serial alone does
  bool dhcp = false;
  StaticSettings settings;  // static rows only
  std::string site;         // the site column: the host the row is for, as
                            // written ("" without one)
};

// The most a plan may hold.  A plan is read whole before anything is
// scanned or sent, so a larger one (an endless stream, a file far beyond
// any segment's devices) is refused as a whole, with what was read so far
// bounded by these.
constexpr size_t kMaxPlanBytes = 4u << 20;  // 4 MiB
constexpr size_t kMaxPlanRows = 65536;

// Reads a plan's text from an open file or stream, at most kMaxPlanBytes:
// a longer one is refused as soon as its next byte arrives, without
// reading on.  False with *error as "NAME: what is wrong" (a read error,
// or the size); *text is then empty.
bool ReadPlanText(std::FILE* file, const std::string& name, std::string* text, std::string* error);

// Reads a plan.  JSON when its first byte that is no blank (after a UTF-8
// byte order mark) is '[': an array of objects with the members scan
// --json writes (serial, mac, dhcp, ip, netmask or mask, broadcast; product
// and interface are passed over; site, the host the row is for, as
// listings of several sites write it).  Otherwise CSV: a header line naming the
// columns (serial and/or mac; ip with mask, and/or dhcp; broadcast; site;
// product, interface and netmask as scan --csv writes them), then one row
// per line, fields separated by commas (or by semicolons, when the header
// holds those and no comma), quoted as RFC 4180 says, lines ending in LF
// or CRLF; blank lines are passed over.  False on anything it cannot take,
// with *error as "NAME:LINE: what is wrong" (name as given, e.g. the
// file's); *rows is then empty.  A plan of more than kMaxPlanRows rows is
// refused, on the line of the first row too many.
bool ReadPlan(const std::string& name, const std::string& text, std::vector<PlanRow>* rows,
              std::string* error);

// What becomes of a row, from its device's answer to the scan.
enum class RowFate {
  kSend,       // the device answered with other settings: the request goes out
  kUnchanged,  // it shows the planned settings already: nothing to send
  kNotFound,   // no device answered with that serial (and MAC)
  kRefused,    // the row cannot be sent: several devices answer to it, or
               // another row names its device too
};

// One row of a plan with the device of the scan it names.
struct PlanTarget {
  const PlanRow* row = nullptr;
  RowFate fate = RowFate::kNotFound;
  DeviceRow before = {};     // the device as the scan found it (zeroed when not found)
  device_info request = {};  // what configure_device gets: the device's record with
                             // the planned settings (zeroed when not found)
  std::string problem;       // kNotFound, kRefused: why, in words
};

// Matches every row to the devices of a scan.  A row names the device
// with its serial and (when given) its MAC, or with the MAC alone; a row
// is unchanged when setup_confirmed holds for its request and the device's
// record; a device named by several rows refuses all of them.
std::vector<PlanTarget> MatchPlan(const std::vector<PlanRow>& rows,
                                  const std::vector<DeviceRow>& devices);

// The record configure_device reads for a device and new settings: the
// device's own, with DHCP or the static address, mask and broadcast.  For
// DHCP it keeps the address and mask the device reported, as the window
// does; the library requires them even then.
device_info SetupRequest(const device_info& device, bool dhcp, const StaticSettings& settings);

// Whether the device answers to a serial and a MAC as a row or a command
// line gives them (either may be empty: the other alone names it): the
// library's same_device.  Texts too long for the record name no device.
bool NamesDevice(const std::string& serial, const std::string& mac, const device_info& device);

// "serial (mac)", the serial alone, or the MAC alone: a row's device in words.
std::string RowDevice(const PlanRow& row);

}  // namespace zmifctl

#endif  // ZMIFCTL_PLAN_H
