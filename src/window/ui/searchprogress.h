// searchprogress.h - the main window's progress rules and texts
// (logic/activity.h, logic/progresstext.h) and the boxes a finished search
// shows (logic/searchend.h), as the toolkit shows them.
#ifndef SEARCHPROGRESS_H
#define SEARCHPROGRESS_H

#include <wx/string.h>

#include <string>
#include <vector>

#include "devlink.h"
#include "logic/activity.h"
#include "logic/message.h"
#include "logic/progresstext.h"

// A UTF-8 text of the window's logic as the toolkit takes it.
inline wxString Shown(const std::string &text)
{
    return wxString::FromUTF8(text.c_str(), text.size());
}

// A library text ("no permission to ...": no capital, no full stop) as a
// sentence of a box.
wxString AsSentence(const char *text);

// A message box: its text and its wxMessageBox style.
struct Notice {
    wxString text;
    long style;
};

// A box of the window's logic with the toolkit's icon and buttons.
Notice ShownNotice(const Message &message);

// The box that a search that could not begin, or that failed on the way,
// shows (ScanFailureMessage).
Notice ScanFailureNotice(const scan_status &status, const std::string &cause);
// The same in one line, for the status line and the log.
wxString ScanFailureLine(const scan_status &status, const std::string &cause);

// The boxes a search that ended shows, in order (SearchEndMessages).
std::vector<Notice> SearchEndNotices(const scan_status &status, const std::string &cause,
                                     int devices, int rows,
                                     const std::string &linkText = std::string());

#endif // SEARCHPROGRESS_H
