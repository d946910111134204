// imagebutton.h - the program's 86 x 24 buttons, drawn entirely by their
// four compiled-in images (normal, focus, disabled, pressed).
#ifndef IMAGEBUTTON_H
#define IMAGEBUTTON_H

#include <wx/bmpbuttn.h>

struct ButtonImages {
    const char *const *normal;
    const char *const *focus;
    const char *const *disabled;
    const char *const *pressed;
};

wxBitmapButton *CreateImageButton(wxWindow *parent, const ButtonImages &images,
                                  const wxString &name = wxButtonNameStr);

#endif // IMAGEBUTTON_H
