// searchprogress.cpp - the window logic's boxes as the toolkit shows them.
#include "ui/searchprogress.h"

#include <wx/defs.h>

#include "logic/searchend.h"

// Carries the window logic's texts and messages over to the toolkit: the wording comes from the
// logic's functions, and the code here converts it and picks icon and buttons. ShownNotice is
// where a message's kind becomes a box style, so ScanFailureNotice and SearchEndNotices both go
// through it.
wxString AsSentence(const char *text)
{
    return Shown(AsSentenceText(text));
}

Notice ShownNotice(const Message &message)
{
    switch (message.kind) {
    case MessageKind::Information: return Notice{Shown(message.text), wxOK | wxICON_INFORMATION};
    case MessageKind::Warning: return Notice{Shown(message.text), wxOK | wxICON_WARNING};
    case MessageKind::Error: return Notice{Shown(message.text), wxOK | wxICON_ERROR};
    // A kind without an icon of its own still gets its text and an Ok button.
    default: return Notice{Shown(message.text), wxOK | wxCENTRE};
    }
}

Notice ScanFailureNotice(const scan_status &status, const std::string &cause)
{
    return ShownNotice(ScanFailureMessage(status, cause));
}

wxString ScanFailureLine(const scan_status &status, const std::string &cause)
{
    return Shown(ScanFailureLineText(status, cause));
}

std::vector<Notice> SearchEndNotices(const scan_status &status, const std::string &cause,
                                     int devices, int rows, const std::string &linkText)
{
    std::vector<Notice> notices;
    for (const Message &message : SearchEndMessages(status, cause, devices, rows, linkText))
        notices.push_back(ShownNotice(message));
    return notices;
}
