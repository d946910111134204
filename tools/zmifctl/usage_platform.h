/*
 * usage_platform.h - the parts of zmifctl's --help that differ by
 * platform: how adapters are named, whether --via exists, what capturing
 * needs.  CMake builds one file for the platform (usage_linux.cpp,
 * usage_windows.cpp); PrintUsage (args.cpp) puts them in their places.
 */
#ifndef ZMIFCTL_USAGE_PLATFORM_H
#define ZMIFCTL_USAGE_PLATFORM_H

namespace zmifctl {

struct PlatformUsage {
  // What the program does, after the synopsis.
  const char* summary;
  // How short options bundle and values attach, with an adapter's name.
  const char* option_forms;
  // The options of another machine's segments, with their heading; empty
  // where --via is not available.
  const char* remote_options;
  // --all of interfaces: which pseudo-adapters it adds.
  const char* all_adapters;
  // The last line: what capturing needs.
  const char* capture_needs;
};

const PlatformUsage& ThisPlatformUsage();

}  // namespace zmifctl

#endif  // ZMIFCTL_USAGE_PLATFORM_H
