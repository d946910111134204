// messagebox.cpp - the program's message boxes.
#include "ui/messagebox.h"

#include <wx/log.h>
#include <wx/msgdlg.h>

#include "logic/windowtexts.h"
#include "ui/programname.h"

// Turns the toolkit's modal dialog into a plain answer, and a reviewed set-up into a go or no-go.
// ConfirmReview puts its question or its refusal through ShowMessageBox, so both get the same
// caption and button word, and it logs the findings when the set-up goes ahead in spite of them.
int ShowMessageBox(wxWindow *parent, const wxString &text, long style)
{
    if ((style & (wxOK | wxYES_NO)) == 0)
        style |= wxOK;
    wxMessageDialog box(parent, text, ZMIFSETUP_APP_NAME, style);
    if ((style & wxYES_NO) == 0)
        box.SetOKLabel(Shown(wintext::kOk));
    // ShowModal answers with a button's id (wxID_YES), while callers compare with the style flags
    // (wxYES).
    switch (box.ShowModal()) {
    case wxID_YES: return wxYES;
    case wxID_NO: return wxNO;
    case wxID_CANCEL: return wxCANCEL;
    default: return wxOK;
    }
}

bool ConfirmReview(const SetupReview &review, wxWindow *parent, bool *despiteFindings)
{
    *despiteFindings = false;
    switch (review.decision) {
    case SetupDecision::Send:
        if (!review.findings.empty())
            wxLogMessage(wxT("%s"), review.findings);
        return true;
    case SetupDecision::Ask:
        if (ShowMessageBox(parent, review.box.text, review.box.style) != wxYES)
            return false;
        wxLogWarning(Shown(wintext::kSentAnyway), review.findings);
        *despiteFindings = true;
        return true;
    case SetupDecision::Refuse: break;
    }
    ShowMessageBox(parent, review.box.text, review.box.style);
    return false;
}
