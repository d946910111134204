// imagebutton.cpp - bitmap buttons whose images give the whole look.
#include "ui/imagebutton.h"

namespace {

const wxSize kButtonSize(86, 24);

// The images carry their own frame: the toolkit must not draw a border or
// relief of its own around them.
#ifdef __WXMSW__
const long kImageButtonStyle = 0;
#else
const long kImageButtonStyle = wxBORDER_NONE;
#endif

} // namespace

wxBitmapButton *CreateImageButton(wxWindow *parent, const ButtonImages &images,
                                  const wxString &name)
{
    wxBitmapButton *button =
        new wxBitmapButton(parent, wxID_ANY, wxBitmap(images.normal), wxDefaultPosition,
                           kButtonSize, kImageButtonStyle, wxDefaultValidator, name);
    button->SetBitmapFocus(wxBitmap(images.focus));
    button->SetBitmapDisabled(wxBitmap(images.disabled));
    button->SetBitmapPressed(wxBitmap(images.pressed));
    return button;
}
