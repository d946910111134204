// runningmark_windows.cpp - a named mutex while the window runs, in the
// global namespace so that an installer started by another user (an
// administrator) sees it.  packaging/windows/zmifsetup.nsi names it too.
#include "runningmark.h"

#include <windows.h>

void MarkWindowRunning()
{
    // Never closed: the handle goes with the process.  The mutex of another
    // user's window cannot be opened (access denied), which is fine: it
    // marks the program as running already.
    CreateMutexW(NULL, FALSE, L"Global\\ZELMOR.zmifsetup.running");
}
