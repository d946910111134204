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

#include "textforms.h"

namespace zmifctl {

enum class Command { kNone, kScan, kSet, kInterfaces };
enum class Format { kTable, kJson, kCsv };

// Whole-field filters of the scan; an empty text accepts every device.
// The serial and MAC are checked and stored in the library's forms, as
// set's values are; the product is kept as written.
struct Filter {
  std::string product;
  std::string serial;
  std::string mac;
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
  std::string ssh_command;              // --ssh-command as written; "": ZMIF_SSH_COMMAND, or ssh
  std::string remote_agent;             // --remote-agent; "": ZMIF_REMOTE_AGENT, or the installed path

  // scan
  Format format = Format::kTable;
  bool watch = false;
  Filter filter;

  // set: values already checked and written in the library's own forms
  // (serial "%08X", MAC lower case, canonical dotted quads)
  std::string serial;
  std::string mac;                      // empty: any MAC with that serial
  bool dhcp = false;
  std::string ip;
  std::string netmask;
  std::string broadcast;                // empty: derived from ip and netmask
  int settle_ms = 5000;                 // pause between request and rescan
  bool force = false;                   // send despite a conflict or a warning
};

// Fills *options from the words after the program name, read as the C
// library's getopt_long reads them: bundled short options ("-vi eth0"),
// values attached ("-ieth0", "--interface=eth0") or in the next word,
// unambiguous abbreviations of long options, options before or after the
// command, and "--" ending the options.  False on a bad command line;
// *error then names the bad word or value.  With --help or --version
// anywhere, the rest is not checked.
bool ParseArguments(const std::vector<std::string>& args, Options* options, std::string* error);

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
using zmtools::ParseHostSpec;
using zmtools::SplitCommandWords;
using zmtools::ParseIpv4;
using zmtools::ParseMac;
using zmtools::ParseSerial;
using zmtools::SafeText;
using zmtools::ValidInterfaceName;

// "A.B.C.D/N" with N from 1 to 32 (no leading zero): the address as
// ParseIpv4 reads it and the mask of N one-bits.
bool ParseCidr(const std::string& text, uint32_t* address, uint32_t* mask);

// Seconds with up to three decimals ("5", "0.25"), from min_ms to max_ms
// once turned into milliseconds.
bool ParseSeconds(const std::string& text, int min_ms, int max_ms, int* ms);

}  // namespace zmifctl

#endif  // ZMIFCTL_ARGS_H
