// showntext.cpp - text from outside the window, made safe to show.
#include "ui/showntext.h"

#include "textforms.h"

wxString DeviceText(const char *field)
{
    return wxString::FromAscii(zmtools::SafeText(field).c_str());
}

wxString PlainText(const wxString &text)
{
    wxString shown;
    shown.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const wxUniChar c = *it;
        const bool control = c < 0x20 || (c >= 0x7f && c <= 0x9f);
        shown += control && c != wxT('\n') ? wxUniChar('?') : c;
    }
    return shown;
}
