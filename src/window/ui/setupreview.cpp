// setupreview.cpp - the IP dialog's reading of the checks before a set-up.
#include "ui/setupreview.h"

#include <wx/defs.h>
#include <wx/tokenzr.h>

#include "ui/showntext.h"

const wxChar kSendAnywayQuestion[] = wxT("Send the new settings all the same?");

namespace {

// Each finding as a sentence.  A finding that begins with the adapter's
// name keeps the name as it is written ("zmeth0, on which ...").
wxString FindingsText(const setup_check &check)
{
    const wxString adapter = PlainText(wxString::FromUTF8(check.adapter.name));
    wxString text;
    wxStringTokenizer lines(PlainText(wxString::FromUTF8(check.message)), wxT("\n"));
    while (lines.HasMoreTokens()) {
        const wxString line = lines.GetNextToken();
        if (!text.empty())
            text += wxT("\n");
        if (!adapter.empty() && line.StartsWith(adapter))
            text += line + wxT(".");
        else
            text += AsSentence(line.utf8_str());
    }
    return text;
}

} // namespace

wxString AdapterLine(const adapter_info &adapter)
{
    char text[ADAPTER_NAME_LEN + 64];
    if (adapter.name[0] == '\0' || adapter_text(&adapter, text, sizeof text) != 0)
        return wxEmptyString;
    return wxT("answered on ") + PlainText(wxString::FromUTF8(text));
}

SetupReview ReviewSetup(int verdict, const setup_check &check)
{
    SetupReview review;
    review.findings = FindingsText(check);
    if (setup_may_be_sent(verdict, 0)) {
        review.decision = SetupDecision::Send;
    } else if (setup_may_be_sent(verdict, 1)) {
        review.decision = SetupDecision::Ask;
        review.box = Notice{review.findings + wxT("\n\n") + kSendAnywayQuestion,
                            wxYES_NO | wxNO_DEFAULT | wxICON_WARNING};
    } else {
        review.decision = SetupDecision::Refuse;
        if (verdict != SETUP_REFUSED)
            review.findings = wxT("The new settings could not be checked, so they were not sent.");
        else if (review.findings.empty())
            review.findings = wxT("The new settings cannot be sent.");
        review.box = Notice{review.findings, wxOK | wxICON_ERROR};
    }
    return review;
}
