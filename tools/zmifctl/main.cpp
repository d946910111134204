/*
 * zmifctl - finds ZELMOR devices and sets their IP configuration from a
 * shell or a script: the window's scan and edit, without the window.
 *
 * The library's messages never reach standard output, which carries only
 * the listing (or the report of set and apply), so that it can be piped as
 * it is.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "args.h"
#include "commands.h"
#include "console.h"
#include "devlink.h"
#include "sites_run.h"

#ifndef ZMIFCTL_VERSION
#define ZMIFCTL_VERSION "unknown"
#endif

int main(int argc, char** argv) {
  using namespace zmifctl;

  // Before anything can log: the default sink would write to stdout.
  InstallLogSink(false);

  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  Options options;
  std::string error;
  if (!ParseArguments(args, &options, &error)) {
    std::fprintf(stderr, "zmifctl: %s\nTry 'zmifctl --help'.\n", error.c_str());
    return kExitError;
  }
  if (options.version) {
    std::printf("zmifctl %s\n", ZMIFCTL_VERSION);
    return kExitOk;
  }
  if (options.help) {
    PrintUsage(stdout);
    return kExitOk;
  }
  InstallLogSink(options.verbose);
  if (start_sockets() != 0) {
    std::fprintf(stderr, "zmifctl: the sockets layer did not start\n");
    return kExitError;
  }
  if (ForSites(options)) return RunOnSites(options);
  switch (options.command) {
    case Command::kScan: return RunScan(options);
    case Command::kSet: return RunSet(options);
    case Command::kApply: return RunApply(options);
    default: return RunInterfaces(options);
  }
}
