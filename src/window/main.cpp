// main.cpp - process entry of zmifsetup.
#include <stdlib.h>

#include "zmifsetupapp.h"
#include "zmifsetupcmdline.h"

wxIMPLEMENT_APP_NO_MAIN(zmifsetupapp);

#ifdef __WXGTK__
static bool HasValue(const char *name)
{
    const char *value = getenv(name);
    return value != NULL && *value != '\0';
}
#endif

// The toolkit cannot start without a display; the command-line switches
// still work without one (a terminal session over SSH, a script).
static bool DisplayAvailable()
{
#ifdef __WXGTK__
    return HasValue("DISPLAY") || HasValue("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

int main(int argc, char **argv)
{
    if (!DisplayAvailable())
        return RunWithoutDisplay(argc, argv);
    return wxEntry(argc, argv);
}
