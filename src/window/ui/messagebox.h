// messagebox.h - the program's message boxes: its caption on each, and
// "Ok", the program's word, on the button that closes one.
#ifndef MESSAGEBOX_H
#define MESSAGEBOX_H

#include <wx/window.h>

// Shows text in a box of this wxMessageBox style (a box without buttons
// named gets Ok) and returns as wxMessageBox does: wxOK, wxYES, wxNO or
// wxCANCEL.
int ShowMessageBox(wxWindow *parent, const wxString &text, long style);

#endif // MESSAGEBOX_H
