// zmifsetupcmdline.h - the program's command line, shared by the window
// program and its display-less fallback (so --version and --help work over
// a plain terminal session too).
#ifndef ZMIFSETUPCMDLINE_H
#define ZMIFSETUPCMDLINE_H

#include <wx/cmdline.h>

#include "ui/programname.h"
#include "zmifsetupversion.h" // ZMIFSETUP_VERSION_*, from project(VERSION)

// Hands the switch table and the logo line to the parser.
void DescribeCommandLine(wxCmdLineParser &parser);

// Acts on the version and help switches (version first).  Returns true when
// one of them was handled and the program must end without a window.
bool HandleInformationSwitches(wxCmdLineParser &parser);

// Start-up without a display: the same command line, but a normal start
// ends with an error.  Returns the process status.
int RunWithoutDisplay(int argc, char **argv);

#endif // ZMIFSETUPCMDLINE_H
