/*
 * commands.h - what zmifctl's commands do with the device link library,
 * and the plain pieces of it that tests call directly.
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
constexpr int kExitNoDevice = 2;      // set: the serial (and MAC) did not answer;
                                      // apply: a row's device did not
constexpr int kExitNotConfirmed = 3;  // set, apply: sent, but the rescan does not show it

// The line the library's message becomes on standard error: without
// verbose only errors (level < 0), as "zmifctl: TEXT"; with verbose every
// message as "[LEVEL] TEXT".  One trailing line feed of the text is
// dropped, one is added, unprintable bytes are replaced.  Empty: dropped.
std::string LogLine(int level, const char* text, bool verbose);
// Installs the library sink that writes LogLine to standard error.
void InstallLogSink(bool verbose);

// The exit status of an applied plan from its rows' results: kExitError
// when a row was refused or could not be sent, else kExitNotConfirmed when
// one is not confirmed, else kExitNoDevice when one named no device that
// answered, else kExitOk (every row set or unchanged, or to send).
int ApplyExitStatus(const std::vector<ApplyRow>& rows);

// The commands; each returns the process's exit status.  They expect the
// log sink installed and leave the library closed.
int RunScan(const Options& options);
int RunSet(const Options& options);
int RunApply(const Options& options);
int RunInterfaces(const Options& options);

}  // namespace zmifctl

#endif  // ZMIFCTL_COMMANDS_H
