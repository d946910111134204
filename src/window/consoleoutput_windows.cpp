// consoleoutput_windows.cpp - the standard streams of a GUI program: the
// ones it was given, or its parent's console.
#include "consoleoutput.h"

#include <windows.h>

#include <stdio.h>

#include <wx/msgout.h>

namespace {

bool WasGiven(DWORD stream)
{
    HANDLE handle = GetStdHandle(stream);
    return handle != NULL && handle != INVALID_HANDLE_VALUE;
}

// Opens the streams the program was not given on the console of the
// program that started it (cmd, PowerShell).  False when there is none:
// started from Explorer or a shortcut.
bool ReachUser()
{
    const bool outputGiven = WasGiven(STD_OUTPUT_HANDLE);
    const bool errorsGiven = WasGiven(STD_ERROR_HANDLE);
    if (outputGiven && errorsGiven)
        return true;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return outputGiven || errorsGiven;
    if (!outputGiven)
        freopen("CONOUT$", "w", stdout);
    if (!errorsGiven)
        freopen("CONOUT$", "w", stderr);
    return true;
}

} // namespace

void UseStartingConsole()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The toolkit shows the usage and the command line's errors in message
    // boxes on Windows; where a console or a stream reaches the user, they
    // go to standard error instead, as on the other systems (a script
    // cannot click a box).  Without one, the boxes stay.
    if (ReachUser())
        delete wxMessageOutput::Set(new wxMessageOutputStderr);
}
