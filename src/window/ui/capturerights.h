// capturerights.h - whether the window's own process holds capture rights.
// On Linux they go to the agent only: the window loads the GTK toolkit, and
// the toolkit loads modules, themes and input methods from places each user
// controls, so any right the window held would be theirs.  The window
// warns in its log when it finds that it holds one all the same (run by
// root, or given file capabilities by an earlier version).  Plain code.
#ifndef CAPTURERIGHTS_H
#define CAPTURERIGHTS_H

#include <wx/string.h>

#include <string>

// The capture rights (CAP_NET_RAW, CAP_NET_ADMIN) in the effective or the
// permitted set of a process, read from the text of its /proc/PID/status,
// in words: "CAP_NET_RAW (effective, permitted)", several joined by "; ".
// "" when it holds none, or the text shows neither set.
std::string CaptureRightsIn(const std::string &procStatus);

// The same for this process; "" where there is no /proc (Windows, where
// the capture driver asks for no right).
std::string CaptureRightsOfThisProcess();

// The warning the window logs about rights it holds (rights as
// CaptureRightsIn words them).
wxString CaptureRightsWarning(const std::string &rights);

// Logs that warning when this process holds a capture right: called once
// the window's log is in place.
void WarnAboutOwnCaptureRights();

#endif // CAPTURERIGHTS_H
