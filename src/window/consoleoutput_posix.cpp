// consoleoutput_posix.cpp - a program started from a terminal already
// writes to it: nothing to do.
#include "consoleoutput.h"

void UseStartingConsole() {}
