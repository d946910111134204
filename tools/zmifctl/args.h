/*
 * args.h - zmifctl's command line: the options record, the parser and the
 * strict readers of the values it takes.
 *
 * Everything here is pure: nothing touches the network or the adapters,
 * so a script's mistake is reported before a single frame leaves.
 */
#ifndef ZMIFCTL_ARGS_H
#define ZMIFCTL_ARGS_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sites.h"
#include "textforms.h"

namespace zmifctl {

enum class Command { kNone, kScan, kSet, kApply, kInterfaces };
enum class Format { kTable, kJson, kCsv };

// The filters of the scan, as written (the library's rule reads them:
// device_passes_filter); an empty text accepts every device.  Each is
// checked to be one that can match (device_filter_readable).
struct Filter {
  std::string product;
  std::string serial;
  std::string mac;
  std::string ip;
};

struct Options {
  Command command = Command::kNone;
  bool help = false;
  bool version = false;
  bool verbose = false;
  std::vector<std::string> interfaces;  // empty: every usable adapter
  int quiet_ms = 5000;                  // quiet period that ends a scan

  // --via: the devices of another machine, through its agent, which ssh
  // starts there.  Empty: this machine's adapters.
  std::string via;                      // "[USER@]HOST[:PORT]", checked
  // Several sites at once (scan, interfaces, apply): --via's
  // comma-separated list, checked, each host as written; or the file
  // --sites names ("-": standard input), read when the command starts.
  // Either makes the listings' site column.
  std::vector<std::string> sites;
  std::string sites_file;
  int parallel = kDefaultParallel;      // --parallel: connections in flight at most
  std::string ssh_command;              // --ssh-command as written; "": ZMIF_SSH_COMMAND, or ssh
  std::string remote_agent;             // --remote-agent; "": ZMIF_REMOTE_AGENT, or the installed path

  // scan, interfaces; set and apply: kTable or kJson
  Format format = Format::kTable;
  bool watch = false;
  Filter filter;

  // interfaces
  bool all = false;                     // pseudo-adapters too

  // set: values already checked and written in the library's own forms
  // (serial "%08X", MAC lower case, canonical dotted quads)
  std::string serial;
  std::string mac;                      // empty: any MAC with that serial
  bool dhcp = false;
  std::string ip;
  std::string netmask;
  std::string broadcast;                // empty: derived from ip and netmask
  int settle_ms = 5000;                 // set, apply: pause between request and rescan
  bool force = false;                   // set, apply: send despite a conflict or a
                                        // warning; apply: leave out rows naming no
                                        // device or one device twice
  // apply
  std::string plan;      // the plan's file name; "-": standard input
  bool dry_run = false;  // print what would be sent, send nothing
};

// Fills *options from the words after the program name, read as the C
// library's getopt_long reads them: bundled short options ("-vi eth0"),
// values attached ("-ieth0", "--interface=eth0") or in the next word,
// unambiguous abbreviations of long options, options before or after the
// command, and "--" ending the options.  False on a bad command line;
// *error then names the bad word or value.  With --help or --version
// anywhere, the rest is not checked.
bool ParseArguments(const std::vector<std::string>& args, Options* options, std::string* error);

// Whether the command reaches several sites (--via with a list, --sites).
bool ForSites(const Options& options);

void PrintUsage(FILE* out);

// The exit statuses and what each means, one line per status, as --help,
// the manual page and the README state them.
struct ExitStatusLine {
  int status;
  const char* meaning;
};
extern const ExitStatusLine kExitStatusLines[];
extern const size_t kExitStatusLineCount;

// ---- Value readers: true and the value on success ------------------------

// The tools' text forms (textforms.h), by their names here.
using zmtools::FormatIpv4;
using zmtools::IsNetmask;
using zmtools::IsPlainPath;
using zmtools::ParseRemoteHost;
using zmtools::SplitCommandWords;
using zmtools::ParseIpv4;
using zmtools::ParseMac;
using zmtools::ParseSerial;
using zmtools::SafeText;
using zmtools::ValidInterfaceName;

using zmtools::ParseCidr;

// Static settings of a set-up, checked and in the library's forms.
struct StaticSettings {
  std::string ip;
  std::string netmask;
  std::string broadcast;  // empty: derived from ip and netmask
};

// What a message calls the values: set's options, or a plan's columns.
struct SettingNames {
  const char* ip;
  const char* mask;
  const char* broadcast;
};
extern const SettingNames kOptionNames;  // "--ip", "--mask", "--broadcast"

// Reads a static address as set takes it: "A.B.C.D" with a mask, or
// "A.B.C.D/N" without one; not 0.0.0.0; a broadcast address, when one is
// given (not null), not 0.0.0.0 either.  False with *error naming the value.
bool ReadStaticSettings(const std::string& ip, const std::string* mask,
                        const std::string* broadcast, const SettingNames& names,
                        StaticSettings* settings, std::string* error);

// Seconds with up to three decimals ("5", "0.25"), from min_ms to max_ms
// once turned into milliseconds.
bool ParseSeconds(const std::string& text, int min_ms, int max_ms, int* ms);

}  // namespace zmifctl

#endif  // ZMIFCTL_ARGS_H
