// imagebutton.cpp - bitmap buttons whose images give the whole look: the
// compiled-in images at 96 dpi, the same face drawn from the caption at
// every other scale, so that the buttons grow with the text around them
// and stay sharp.
#include "ui/imagebutton.h"

#include <stdio.h>
#include <string.h>

#include <wx/bmpbndl.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

namespace {

const wxSize kButtonSize(86, 24);

// The images carry their own frame: the toolkit must not draw a border or
// relief of its own around them.
#ifdef __WXMSW__
const long kImageButtonStyle = 0;
#else
const long kImageButtonStyle = wxBORDER_NONE;
#endif

// The colours and the caption's size of scripts/gen-images, which draws the
// images: a caption of 12 px (its em) on an 86 x 24 face.
const int kCaptionPixels = 12;
// DejaVu Sans' capitals are 0.729 of its em high.
const double kCapitalPerEm = 0.729;
const wxColour kWhite(0xff, 0xff, 0xff);
const wxColour kBlack(0x00, 0x00, 0x00);
const wxColour kOlive(0x6a, 0x75, 0x2a);
const wxColour kFrameLight(0xad, 0xad, 0xad);
const wxColour kFrameDark(0x5c, 0x5c, 0x5c);
const wxColour kDisabledInk(0xd7, 0xd7, 0xd7);

struct LookColours {
    wxColour fill;
    wxColour frame;
    wxColour ink;
};

LookColours ColoursOf(ButtonLook look)
{
    switch (look) {
    case kButtonFocus: return {kWhite, kFrameDark, kBlack};
    case kButtonDisabled: return {kWhite, kFrameLight, kDisabledInk};
    case kButtonPressed: return {kOlive, kFrameLight, kWhite};
    case kButtonNormal: break;
    }
    return {kWhite, kFrameLight, kBlack};
}

// The box the caption's ink covers when drawn at (0, 0) in this font, found
// by drawing it once: the faces centre the ink, not the line's box, as the
// images do.
wxRect CaptionInk(const wxString &caption, const wxFont &font)
{
    wxMemoryDC measure;
    measure.SetFont(font);
    const wxSize extent = measure.GetTextExtent(caption);
    wxBitmap scratch(wxMax(1, extent.x), wxMax(1, extent.y), 24);
    measure.SelectObject(scratch);
    measure.SetBackground(*wxWHITE_BRUSH);
    measure.Clear();
    measure.SetTextForeground(*wxBLACK);
    measure.DrawText(caption, 0, 0);
    measure.SelectObject(wxNullBitmap);
    const wxImage image = scratch.ConvertToImage();
    int left = image.GetWidth(), top = image.GetHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.GetHeight(); y++) {
        for (int x = 0; x < image.GetWidth(); x++) {
            if (image.GetRed(x, y) == 0xff && image.GetGreen(x, y) == 0xff
                && image.GetBlue(x, y) == 0xff)
                continue;
            left = wxMin(left, x);
            right = wxMax(right, x);
            top = wxMin(top, y);
            bottom = wxMax(bottom, y);
        }
    }
    if (right < 0)
        return wxRect(0, 0, extent.x, extent.y);
    return wxRect(left, top, right - left + 1, bottom - top + 1);
}

wxFont SwissFont(double points)
{
    wxFont font(wxFontInfo(points).Family(wxFONTFAMILY_SWISS).FaceName("DejaVu Sans"));
    if (!font.IsOk())
        font = wxFont(wxFontInfo(points).Family(wxFONTFAMILY_SWISS));
    return font;
}

// DejaVu Sans, as the images' (or the system's sans-serif where it lacks
// it), with capitals as tall as those of an em of the given pixels.  The
// size is found by measuring a capital drawn large: how many pixels a
// point makes differs between systems and their settings.
wxFont CaptionFont(int pixels)
{
    const double kReferencePoints = 72;
    const wxRect capital = CaptionInk(wxT("H"), SwissFont(kReferencePoints));
    if (capital.height <= 0)
        return SwissFont(pixels * 0.75);
    return SwissFont(kReferencePoints * pixels * kCapitalPerEm / capital.height);
}

// One look of a button at every scale: the image itself at its own size,
// a face drawn from the caption at any other (or the image resampled, for
// an image without a caption).
class ButtonFace : public wxBitmapBundleImpl
{
public:
    ButtonFace(const char *const *image, ButtonLook look, const wxString &caption)
        : m_image(image), m_look(look), m_caption(caption)
    {}

    wxSize GetDefaultSize() const override
    {
        return kButtonSize;
    }

    wxSize GetPreferredBitmapSizeAtScale(double scale) const override
    {
        return wxSize(wxRound(kButtonSize.x * scale), wxRound(kButtonSize.y * scale));
    }

    wxBitmap GetBitmap(const wxSize &size) override
    {
        if (m_drawn.IsOk() && m_drawn.GetSize() == size)
            return m_drawn;
        if (size == kButtonSize) {
            m_drawn = wxBitmap(m_image);
        } else if (m_caption.empty()) {
            wxImage image = wxBitmap(m_image).ConvertToImage();
            image.Rescale(size.x, size.y, wxIMAGE_QUALITY_HIGH);
            m_drawn = wxBitmap(image);
        } else {
            m_drawn = DrawButtonFace(m_look, m_caption, size);
        }
        return m_drawn;
    }

private:
    const char *const *m_image;
    ButtonLook m_look;
    wxString m_caption;
    wxBitmap m_drawn; // the last size asked for
};

wxBitmapBundle FaceBundle(const char *const *image, ButtonLook look, const wxString &caption)
{
    return wxBitmapBundle::FromImpl(new ButtonFace(image, look, caption));
}

} // namespace

wxString ButtonImageCaption(const char *const *image)
{
    unsigned width = 0, height = 0, colours = 0, chars = 0;
    char extensions[8] = "";
    if (image == NULL
        || sscanf(image[0], "%u %u %u %u %7s", &width, &height, &colours, &chars, extensions) != 5
        || strcmp(extensions, "XPMEXT") != 0)
        return wxString();
    // The extensions follow the colours and the rows of pixels, and end
    // with XPMENDEXT.
    static const char kCaption[] = "XPMEXT caption ";
    for (size_t line = 1 + colours + height; strcmp(image[line], "XPMENDEXT") != 0; line++) {
        if (strncmp(image[line], kCaption, sizeof kCaption - 1) == 0)
            return wxString::FromUTF8(image[line] + sizeof kCaption - 1);
    }
    return wxString();
}

wxBitmap DrawButtonFace(ButtonLook look, const wxString &caption, const wxSize &size)
{
    const LookColours colours = ColoursOf(look);
    const double scale = double(size.y) / kButtonSize.y;
    const int frame = wxMax(1, wxRound(scale));
    wxBitmap face(size, 24);
    wxMemoryDC dc(face);
    dc.SetBackground(wxBrush(colours.fill));
    dc.Clear();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colours.frame));
    dc.DrawRectangle(0, 0, size.x, frame);
    dc.DrawRectangle(0, size.y - frame, size.x, frame);
    dc.DrawRectangle(0, 0, frame, size.y);
    dc.DrawRectangle(size.x - frame, 0, frame, size.y);

    const wxFont font = CaptionFont(wxRound(kCaptionPixels * scale));
    const wxRect ink = CaptionInk(caption, font);
    dc.SetFont(font);
    dc.SetTextForeground(colours.ink);
    dc.SetBackgroundMode(wxTRANSPARENT);
    // Odd slack goes to the right and to the bottom, as in the images.
    dc.DrawText(caption, (size.x - ink.width) / 2 - ink.x, (size.y - ink.height) / 2 - ink.y);
    dc.SelectObject(wxNullBitmap);
    return face;
}

wxBitmapButton *CreateImageButton(wxWindow *parent, const ButtonImages &images,
                                  const wxString &name)
{
    const wxString caption = ButtonImageCaption(images.normal);
    wxBitmapButton *button = new wxBitmapButton(
        parent, wxID_ANY, FaceBundle(images.normal, kButtonNormal, caption), wxDefaultPosition,
        parent->FromDIP(kButtonSize), kImageButtonStyle, wxDefaultValidator, name);
    button->SetBitmapFocus(FaceBundle(images.focus, kButtonFocus, caption));
    button->SetBitmapDisabled(FaceBundle(images.disabled, kButtonDisabled, caption));
    button->SetBitmapPressed(FaceBundle(images.pressed, kButtonPressed, caption));
    return button;
}
