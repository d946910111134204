// messagebox.cpp - the program's message boxes.
#include "ui/messagebox.h"

#include <wx/msgdlg.h>

#include "ui/programname.h"

int ShowMessageBox(wxWindow *parent, const wxString &text, long style)
{
    if ((style & (wxOK | wxYES_NO)) == 0)
        style |= wxOK;
    wxMessageDialog box(parent, text, ZMIFSETUP_APP_NAME, style);
    if ((style & wxYES_NO) == 0)
        box.SetOKLabel(wxT("Ok"));
    switch (box.ShowModal()) {
    case wxID_YES: return wxYES;
    case wxID_NO: return wxNO;
    case wxID_CANCEL: return wxCANCEL;
    default: return wxOK;
    }
}
