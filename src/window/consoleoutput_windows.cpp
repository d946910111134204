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

} // namespace

void UseStartingConsole()
{
    const bool outputGiven = WasGiven(STD_OUTPUT_HANDLE);
    const bool errorsGiven = WasGiven(STD_ERROR_HANDLE);
    // Started from a console without redirection: the streams are not set,
    // so they are opened on the console of the parent (cmd, PowerShell).
    // Started from Explorer there is no such console, and nothing prints.
    if ((!outputGiven || !errorsGiven) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!outputGiven)
            freopen("CONOUT$", "w", stdout);
        if (!errorsGiven)
            freopen("CONOUT$", "w", stderr);
    }
    // The toolkit would show the usage in a message box on Windows; it goes
    // to standard error, as on the other systems.
    delete wxMessageOutput::Set(new wxMessageOutputStderr);
}
