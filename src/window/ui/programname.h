// programname.h - the program's name: the application's name, the main
// window's title (with the version after it) and the caption of every
// message box the program shows.
#ifndef PROGRAMNAME_H
#define PROGRAMNAME_H

#include <wx/chartype.h>

#define ZMIFSETUP_APP_NAME wxT("ZELMOR - Vextra Admin Ethernet Setup")
#define ZMIFSETUP_VENDOR_NAME wxT("ZELMOR")

#endif // PROGRAMNAME_H
