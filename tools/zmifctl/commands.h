/*
 * commands.h - what zmifctl's commands do, on this machine or through
 * another machine's agent (reach.h), and the plain pieces of it that
 * tests call directly.
 */
#ifndef ZMIFCTL_COMMANDS_H
#define ZMIFCTL_COMMANDS_H

#include <string>

#include "args.h"
#include "devlink.h"

namespace zmifctl {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;         // bad arguments, no adapter, no permission,
                                      // a refused, conflicting or warned set-up...
constexpr int kExitNoDevice = 2;      // set: the serial (and MAC) did not answer
constexpr int kExitNotConfirmed = 3;  // set: sent, but the rescan does not show it
constexpr int kExitConnection = 4;    // --via: no connection to the host's agent, or lost

// The line the library's message becomes on standard error: without
// verbose only errors (level < 0), as "zmifctl: TEXT"; with verbose every
// message as "[LEVEL] TEXT".  One trailing line feed of the text is
// dropped, one is added, unprintable bytes are replaced.  Empty: dropped.
std::string LogLine(int level, const char* text, bool verbose);
// Installs the library sink that writes LogLine to standard error.
void InstallLogSink(bool verbose);

// What a device must answer after set: DHCP, or the static address, mask
// and broadcast (derived as the library derives it when not given).
struct Expected {
  bool dhcp = false;
  std::string ip;
  std::string netmask;
  std::string broadcast;
};
Expected ExpectedSettings(const Options& options);
bool Confirms(const Expected& expected, const device_info& device);
// "DHCP, address A, mask M, broadcast B" or "static, address ...".
std::string DescribeSettings(const device_info& device);

// The commands; each returns the process's exit status.  They expect the
// log sink installed, and leave the library closed and the connection to
// another machine ended.
int RunScan(const Options& options);
int RunSet(const Options& options);
int RunInterfaces(const Options& options);

}  // namespace zmifctl

#endif  // ZMIFCTL_COMMANDS_H
