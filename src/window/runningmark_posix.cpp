// runningmark_posix.cpp - a package manager replaces a running program's
// files safely here: nothing to mark.
#include "runningmark.h"

void MarkWindowRunning() {}
