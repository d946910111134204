// imagebutton.h - the program's 86 x 24 buttons (at 96 dpi), drawn entirely
// by their four compiled-in images (normal, focus, disabled, pressed) at
// their own size, and from the caption the images carry at any other scale
// (a screen of 144 dpi, a desktop scaled by 2).
#ifndef IMAGEBUTTON_H
#define IMAGEBUTTON_H

#include <wx/bitmap.h>
#include <wx/bmpbuttn.h>
#include <wx/string.h>

struct ButtonImages {
    const char *const *normal;
    const char *const *focus;
    const char *const *disabled;
    const char *const *pressed;
};

// The looks of a button, in the order of ButtonImages.
enum ButtonLook { kButtonNormal, kButtonFocus, kButtonDisabled, kButtonPressed };

wxBitmapButton *CreateImageButton(wxWindow *parent, const ButtonImages &images,
                                  const wxString &name = wxButtonNameStr);

// The caption an image of scripts/gen-images carries (its XPM extension
// "caption"); "" when it has none.
wxString ButtonImageCaption(const char *const *image);

// The button's face in one look, drawn from its caption at the given size
// in pixels, as the images are at 86 x 24: a one-pixel frame grown with the
// scale, the fill, and the caption centred in a font grown alike.
wxBitmap DrawButtonFace(ButtonLook look, const wxString &caption, const wxSize &size);

#endif // IMAGEBUTTON_H
