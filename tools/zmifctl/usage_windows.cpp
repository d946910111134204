/*
 * usage_windows.cpp - zmifctl's --help on Windows: adapters named as Npcap
 * names them, no --via (its agent is built for Linux only), Npcap.
 */
#include "usage_platform.h"

namespace zmifctl {

const PlatformUsage& ThisPlatformUsage() {
  static const PlatformUsage kUsage = {
      "Finds ZELMOR devices on the Ethernet segments of this computer and sets\n"
      "their IP configuration, for scripts and shells.\n",

      "Short options may be bundled (-vi NAME), values attached (-iNAME,\n"
      "--interface=NAME); -- ends the options.  NAME is an adapter's name as\n"
      "zmifctl interfaces lists it (\\Device\\NPF_{...}).\n",

      "",

      "      --all               (interfaces) also the adapters Npcap offers\n"
      "                          that have no link to have (its loopback adapter)\n",

      "Capturing needs Npcap (https://npcap.com/); no administrator rights.\n",
  };
  return kUsage;
}

}  // namespace zmifctl
