/*
 * usage_linux.cpp - zmifctl's --help on Linux: adapters named as the
 * kernel names them, other machines through --via, capture rights.
 */
#include "usage_platform.h"

namespace zmifctl {

// Supplies the texts of the help that belong to Linux as one constant table, filled by position:
// each group of adjacent string literals is joined into one member of PlatformUsage, in the order
// that struct declares them. The comma after a group is what separates two members; without it two
// texts would merge, the later ones would move up a member and the last pointer would be null. The
// text on other machines begins with a newline, which sets its heading off from what is printed
// before it, and the Windows table has an empty string in that place.
const PlatformUsage& ThisPlatformUsage() {
  static const PlatformUsage kUsage = {
      "Finds ZELMOR devices on the Ethernet segments of this machine (or, with\n"
      "--via, of another machine) and sets their IP configuration, for scripts\n"
      "and shells.\n",

      "Short options may be bundled (-vi eth0), values attached (-ieth0,\n"
      "--interface=eth0); -- ends the options.\n",

      "\n"
      "Another machine's segments:\n"
      "      --via [USER@]HOST[:PORT]\n"
      "                          work on the devices of HOST's segments: ssh\n"
      "                          starts zmifctl's agent there (in batch mode: a\n"
      "                          key, no password); the interface column names\n"
      "                          the host (HOST:eth0)\n"
      "      --via HOST,HOST,... (scan, interfaces, apply) the segments of several\n"
      "                          hosts at once, one ssh connection each; one\n"
      "                          listing with a site column (the host as\n"
      "                          written) before the interface; a host that\n"
      "                          fails is named in one line, the others finish\n"
      "                          (exit status 6)\n"
      "      --sites FILE        the same for the hosts of FILE (- for standard\n"
      "                          input): one [USER@]HOST[:PORT] a line, # begins\n"
      "                          a comment; a plan for several sites has a site\n"
      "                          column, and each row goes to its site only\n"
      "      --parallel N        at most N sites at once (default 16, up to 256)\n"
      "      --ssh-command CMD   the ssh command and its options, split into words\n"
      "                          as a shell would, run without one (default:\n"
      "                          $ZMIF_SSH_COMMAND, else ssh)\n"
      "      --remote-agent PATH the agent's path on HOST (default:\n"
      "                          $ZMIF_REMOTE_AGENT, else\n"
      "                          /usr/libexec/zmifsetup/zmifsetup-agent)\n",

      "      --all               (interfaces) also the pseudo-adapters (any, nflog,\n"
      "                          dbus-system, ...)\n",

      "Capturing needs root, or the capture rights: sudo zmifsetup-capture-rights grant\n",
  };
  // kUsage is static, so the reference stays valid after the return; a plain local would leave the
  // caller with a dangling one.
  return kUsage;
}

}  // namespace zmifctl
