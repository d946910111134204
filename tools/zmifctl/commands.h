/*
 * commands.h - what zmifctl's commands do, on this machine or through
 * another machine's agent (reach.h), and the plain pieces of it that
 * tests call directly.
 */
#ifndef ZMIFCTL_COMMANDS_H
#define ZMIFCTL_COMMANDS_H

#include <string>
#include <vector>

#include "args.h"
#include "devlink.h"
#include "plan.h"

namespace zmifctl {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;         // bad arguments, no adapter, no permission,
                                      // a refused, conflicting or warned set-up...
constexpr int kExitNoDevice = 2;      // nothing found: scan: no device listed;
                                      // set: the serial (and MAC) did not answer;
                                      // apply: a row's device did not
constexpr int kExitNotConfirmed = 3;  // set, apply: sent, but the rescan does not show it
constexpr int kExitIncomplete = 4;    // scan: listed, but devices may be missing
constexpr int kExitConnection = 5;    // no connection to the agent, or lost
constexpr int kExitSitesFailed = 6;   // several sites: one or more failed, the others
                                      // finished

// Reads the plan whole from its file, or from standard input for "-";
// *name is how messages name it.  False (said why) when it cannot be read.
bool LoadPlan(const std::string& path, std::string* name, std::vector<PlanRow>* rows);

class Reach;
// Applies the rows of a plan through reach: one scan, the checks, one
// batch, the pause and the confirming scan.  The report's rows in
// *report once the plan got that far (*reported), the exit status
// returned; what went wrong is said on standard error.
int ApplyPlanRows(const Options& options, const std::string& plan,
                  const std::vector<PlanRow>& rows, Reach* reach, std::vector<ApplyRow>* report,
                  bool* reported);

// "DHCP, address A, mask M, broadcast B" or "static, address ...".
std::string DescribeSettings(const device_info& device);

// The exit status of an applied plan from its rows' results: kExitError
// when a row was refused or could not be sent, else kExitNotConfirmed when
// one is not confirmed, else kExitNoDevice when one named no device that
// answered, else kExitOk (every row set or unchanged, or to send).
int ApplyExitStatus(const std::vector<ApplyRow>& rows);

// Why set found no device to send to, when the count devices of its scan
// hold none with the serial (and the MAC, when one is given): which part
// did not match.  "no device 0012ABCF answered the scan"; with a MAC,
// "device 0012ABCD answered with MAC 02:00:5e:10:00:0b, not with
// 02:00:5e:10:00:0a", "no device 0012ABCF answered the scan;
// 02:00:5e:10:00:0a answered as device 0012ABCD", or "neither device
// 0012ABCF nor MAC 02:00:5e:10:00:0f answered the scan".
std::string NoSuchDeviceText(const device_info* devices, int count, const std::string& serial,
                             const std::string& mac);

// Whether `interfaces` lists the adapter: every one with --all, else all
// but the capture library's pseudo-adapters.
bool ListsAdapter(const Options& options, const adapter_info& adapter);

// The commands; each returns the process's exit status.  They expect the
// log sink installed, and leave the library closed and the connection to
// another machine ended.
int RunScan(const Options& options);
int RunSet(const Options& options);
int RunApply(const Options& options);
int RunInterfaces(const Options& options);

}  // namespace zmifctl

#endif  // ZMIFCTL_COMMANDS_H
