// setupreview.cpp - the IP dialog's reading of the checks before a set-up.
#include "ui/setupreview.h"

#include <wx/defs.h>
#include <wx/tokenzr.h>

#include "logic/windowtexts.h"
#include "textforms.h"
#include "ui/showntext.h"

// Prepares what the IP dialog shows around a set-up: it splits an address typed with a prefix
// length, and turns the verdict and findings of the checks into a decision and a box. ReviewSetup
// builds its text with FindingsText and passes it through KeepMacsWhole for the box alone, so the
// findings kept for the log carry no invisible characters.
TypedAddress ReadAddressWithPrefix(const wxString &text)
{
    TypedAddress typed{false, wxString(), wxString(), wxString()};
    const std::string utf8 = text.utf8_string();
    // Without a slash the text is not judged here: prefixed stays false and the fault empty.
    if (utf8.find('/') == std::string::npos)
        return typed;
    typed.prefixed = true;
    uint32_t address = 0, mask = 0;
    if (!zmtools::ParseCidr(utf8, &address, &mask)) {
        const std::string before = utf8.substr(0, utf8.find('/'));
        char fault[128];
        if (ipv4_text_fault(before.c_str(), fault, sizeof fault) == 1)
            typed.fault = PlainText(wxString::FromUTF8(fault));
        else
            typed.fault = PlainText(text) + wxT(": the prefix length after \"/\" is a number "
                                                "from 1 to 32");
        return typed;
    }
    typed.ip = wxString::FromUTF8(zmtools::FormatIpv4(address).c_str());
    typed.mask = wxString::FromUTF8(zmtools::FormatIpv4(mask).c_str());
    return typed;
}

const wxString kSendAnywayQuestion = Shown(wintext::kSendAnyway);

namespace {

// Each finding as a sentence.  A finding that begins with the adapter's
// name keeps the name as it is written ("zmeth0, on which ...").
wxString FindingsText(const setup_check &check)
{
    const wxString adapter = PlainText(wxString::FromUTF8(check.adapter.name));
    wxString text;
    // With a line end as the only delimiter the tokenizer skips empty lines, so no blank sentence
    // arises.
    wxStringTokenizer lines(PlainText(wxString::FromUTF8(check.message)), wxT("\n"));
    while (lines.HasMoreTokens()) {
        const wxString line = lines.GetNextToken();
        if (!text.empty())
            text += wxT("\n");
        // The name went through PlainText as the message did, so the two still match here.
        // AsSentence would give the name a capital.
        if (!adapter.empty() && line.StartsWith(adapter))
            text += line + wxT(".");
        else
            text += AsSentence(line.utf8_str());
    }
    return text;
}

const size_t kMacTextLen = 17; // "02:00:5e:10:00:0b"

// Whether a MAC address in the colon form begins at position at.
bool IsMacAt(const wxString &text, size_t at)
{
    static const wxString hexDigits = wxT("0123456789abcdefABCDEF");
    if (at + kMacTextLen > text.length())
        return false;
    for (size_t i = 0; i < kMacTextLen; i++) {
        const wxUniChar c = text[at + i];
        // Six pairs of digits and five colons make 17 characters, with the colons at offsets 2, 5,
        // 8, 11 and 14.
        if (i % 3 == 2 ? c != wxT(':') : hexDigits.Find(c) == wxNOT_FOUND)
            return false;
    }
    return true;
}

} // namespace

wxString KeepMacsWhole(const wxString &text)
{
    const wxString joiner(wxUniChar(0x2060)); // WORD JOINER: no break, no width
    wxString kept;
    for (size_t i = 0; i < text.length();) {
        if (!IsMacAt(text, i)) {
            kept += text[i++];
            continue;
        }
        // The inner loop moves i past the whole address, so the outer loop goes on behind it. Five
        // colons with two joiners each turn 17 characters into 27.
        for (size_t end = i + kMacTextLen; i < end; i++)
            kept += text[i] == wxT(':') ? joiner + wxT(":") + joiner : wxString(text[i]);
    }
    return kept;
}

wxString AdapterLine(const adapter_info &adapter)
{
    char text[ADAPTER_NAME_LEN + 64];
    // An adapter without a name, or one that cannot be put into words, gives an empty line rather
    // than a label with nothing after it.
    if (adapter.name[0] == '\0' || adapter_text(&adapter, text, sizeof text) != 0)
        return wxEmptyString;
    return Shown(wintext::kAnsweredOn) + PlainText(wxString::FromUTF8(text));
}

SetupReview ReviewSetup(int verdict, const setup_check &check)
{
    SetupReview review;
    review.findings = FindingsText(check);
    // The verdict is tried first with 0, then with 1: one that passes only the second time needs
    // the user's Yes, and one that passes neither is refused.
    if (setup_may_be_sent(verdict, 0)) {
        review.decision = SetupDecision::Send;
    } else if (setup_may_be_sent(verdict, 1)) {
        review.decision = SetupDecision::Ask;
        review.box = Notice{KeepMacsWhole(review.findings) + wxT("\n\n") + kSendAnywayQuestion,
                            wxYES_NO | wxNO_DEFAULT | wxICON_WARNING};
    } else {
        review.decision = SetupDecision::Refuse;
        // Any other verdict that ends here replaces the findings with the not-checked text; a
        // refusal without findings gets a general sentence, so the box is not left blank.
        if (verdict != SETUP_REFUSED)
            review.findings = Shown(wintext::kNotChecked);
        else if (review.findings.empty())
            review.findings = Shown(wintext::kCannotBeSent);
        review.box = Notice{KeepMacsWhole(review.findings), wxOK | wxICON_ERROR};
    }
    return review;
}
