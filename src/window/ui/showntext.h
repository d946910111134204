// showntext.h - text from outside the window as the window shows it: in
// the device list, the dialogs, every message box and the log (its window
// and its copy on standard output).  A device may send any bytes, and a
// control character shown as it is could move the cursor, ring the bell or
// retitle the terminal of the standard-output log, or forge a line of it.
#ifndef SHOWNTEXT_H
#define SHOWNTEXT_H

#include <wx/string.h>

// A text field of a device's record (device_info), as the device sent it:
// every byte outside printable ASCII shown as '?', the rule zmifctl and the
// library show such text by (zmtools::SafeText).
wxString DeviceText(const char *field);

// Any other text from outside (the library's and the agent's messages, a
// scanner's notes, a cause or a finding), UTF-8: every control character
// but the line feed that separates its lines shown as '?'.
wxString PlainText(const wxString &text);

#endif // SHOWNTEXT_H
