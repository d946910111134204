// showntext.cpp - text from outside the window, made safe to show.
#include "ui/showntext.h"

#include "textforms.h"

wxString DeviceText(const char *field)
{
    return wxString::FromAscii(zmtools::SafeText(field).c_str());
}

// Replaced in place: most texts have no control character, and a search
// passes eight library messages per device through here.
wxString PlainText(const wxString &text)
{
    wxString shown(text);
    for (wxString::iterator it = shown.begin(); it != shown.end(); ++it) {
        const wxUniChar c = *it;
        const bool control = c < 0x20 || (c >= 0x7f && c <= 0x9f);
        if (control && c != wxT('\n'))
            *it = wxUniChar('?');
    }
    return shown;
}
