// messagebox.h - the program's message boxes: its caption on each, and
// "Ok", the program's word, on the button that closes one.
#ifndef MESSAGEBOX_H
#define MESSAGEBOX_H

#include <wx/window.h>

#include "ui/setupreview.h"

// Shows text in a box of this wxMessageBox style (a box without buttons
// named gets Ok) and returns as wxMessageBox does: wxOK, wxYES, wxNO or
// wxCANCEL.
int ShowMessageBox(wxWindow *parent, const wxString &text, long style);

// Puts a review of the checks to the user, as every set-up does: true at
// once when nothing stands against it, after Yes to its question when a
// conflict or a warning does (*despiteFindings then true), never after a
// refusal, which is an error box.
bool ConfirmReview(const SetupReview &review, wxWindow *parent, bool *despiteFindings);

#endif // MESSAGEBOX_H
