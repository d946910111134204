// showntext.cpp - text from outside the window, made safe to show.
#include "ui/showntext.h"

#include "logic/progresstext.h"

wxString DeviceText(const char *field)
{
    return wxString::FromAscii(ShownField(field).c_str());
}

wxString PlainText(const wxString &text)
{
    const std::string shown = ShownPlain(text.utf8_string());
    return wxString::FromUTF8(shown.c_str(), shown.size());
}
