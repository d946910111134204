// The image buttons at every scale: their compiled-in images at 96 dpi,
// pixel for pixel; at the window's scale a face as large as the scale makes
// it, drawn from the caption the images carry, with the images' frame,
// fill and a centred caption grown alike.  Under a 144-dpi screen (the
// Windows "contrast" prefix) the buttons are 129 x 36.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <wx/frame.h>
#include <wx/image.h>

#include "modal_helpers.h"
#include "ui/imagebutton.h"
#include "ui/images/btn_cancel_disabled.xpm"
#include "ui/images/btn_cancel_focus.xpm"
#include "ui/images/btn_cancel_normal.xpm"
#include "ui/images/btn_cancel_pressed.xpm"
#include "ui/images/btn_edit_normal.xpm"
#include "ui/images/btn_ok_normal.xpm"
#include "ui/images/btn_search_normal.xpm"
#include "ui/images/btn_stop_normal.xpm"

namespace {

// An image as gen-images wrote them before they carried their caption.
const char *const kImageWithoutCaption[] = {"2 1 1 1", "a c #FFFFFF", "aa"};

TEST(ImageButton, EachImageCarriesItsCaption)
{
    const struct {
        const char *const *image;
        const char *caption;
    } cases[] = {{btn_search_normal_xpm, "Search"}, {btn_edit_normal_xpm, "Edit"},
                 {btn_ok_normal_xpm, "Ok"},         {btn_cancel_pressed_xpm, "Cancel"},
                 {btn_stop_normal_xpm, "Stop"},     {kImageWithoutCaption, ""}};
    for (const auto &c : cases)
        EXPECT_EQ(wxString(c.caption), ButtonImageCaption(c.image)) << c.caption;
}

struct Look {
    const char *name;
    ButtonLook look;
    wxColour fill;
    wxColour frame;
};

const Look kLooks[] = {
    {"normal", kButtonNormal, wxColour(0xff, 0xff, 0xff), wxColour(0xad, 0xad, 0xad)},
    {"focus", kButtonFocus, wxColour(0xff, 0xff, 0xff), wxColour(0x5c, 0x5c, 0x5c)},
    {"disabled", kButtonDisabled, wxColour(0xff, 0xff, 0xff), wxColour(0xad, 0xad, 0xad)},
    {"pressed", kButtonPressed, wxColour(0x6a, 0x75, 0x2a), wxColour(0xad, 0xad, 0xad)},
};

wxColour At(const wxImage &image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// The box of the pixels that are neither fill nor frame: the caption.
wxRect InkBox(const wxImage &image, const wxColour &fill, int frame)
{
    int left = image.GetWidth(), top = image.GetHeight(), right = -1, bottom = -1;
    for (int y = frame; y < image.GetHeight() - frame; y++) {
        for (int x = frame; x < image.GetWidth() - frame; x++) {
            if (At(image, x, y) == fill)
                continue;
            left = wxMin(left, x);
            right = wxMax(right, x);
            top = wxMin(top, y);
            bottom = wxMax(bottom, y);
        }
    }
    return right < 0 ? wxRect() : wxRect(left, top, right - left + 1, bottom - top + 1);
}

// The face of every look at 1.5 and 2 times the images' size: the frame
// all round in the look's colour and as thick as the scale (rounded), the
// fill inside it, and the caption centred to a pixel, as tall as the
// image's caption grown by the scale (give or take a pixel of hinting).
TEST(ImageButton, DrawnFacesKeepTheImagesLookAtEveryScale)
{
    const wxImage image = wxBitmap(btn_cancel_normal_xpm).ConvertToImage();
    const wxRect imageInk = InkBox(image, *wxWHITE, 1);
    ASSERT_FALSE(imageInk.IsEmpty());
    for (const double scale : {1.5, 2.0}) {
        const wxSize size(wxRound(86 * scale), wxRound(24 * scale));
        const int frame = wxRound(scale);
        for (const Look &look : kLooks) {
            SCOPED_TRACE(testing::Message() << look.name << " at scale " << scale);
            const wxImage face = DrawButtonFace(look.look, "Cancel", size).ConvertToImage();
            ASSERT_EQ(size, face.GetSize());
            for (int t = 0; t < frame; t++) {
                EXPECT_EQ(look.frame, At(face, t, size.y / 2));
                EXPECT_EQ(look.frame, At(face, size.x - 1 - t, size.y / 2));
                EXPECT_EQ(look.frame, At(face, size.x / 2, t));
                EXPECT_EQ(look.frame, At(face, size.x / 2, size.y - 1 - t));
            }
            EXPECT_EQ(look.fill, At(face, frame, frame));
            EXPECT_EQ(look.fill, At(face, size.x - 1 - frame, size.y - 1 - frame));
            const wxRect ink = InkBox(face, look.fill, frame);
            ASSERT_FALSE(ink.IsEmpty());
            EXPECT_LE(std::abs((size.x - ink.width) / 2 - ink.x), 1);
            EXPECT_LE(std::abs((size.y - ink.height) / 2 - ink.y), 1);
            EXPECT_NEAR(imageInk.height * scale, ink.height, 2.0);
            // Room between the caption and the frame, as in the image.
            EXPECT_GT(ink.x, frame);
            EXPECT_GT(ink.y, frame);
        }
    }
}

// The button at the screen's scale: the compiled-in images as they are at
// 96 dpi; at any other scale, each look's face at the button's size.
TEST(ImageButton, ButtonHasTheScreensSize)
{
    wxFrame *frame = new wxFrame(NULL, wxID_ANY, "buttons");
    const ButtonImages images = {btn_cancel_normal_xpm, btn_cancel_focus_xpm,
                                 btn_cancel_disabled_xpm, btn_cancel_pressed_xpm};
    wxBitmapButton *button = CreateImageButton(frame, images);
    frame->Show();
    uitest::Flush();
    const double scale = frame->GetDPIScaleFactor();
    RecordProperty("scale", testing::PrintToString(scale));
    const wxSize size(wxRound(86 * scale), wxRound(24 * scale));
    EXPECT_EQ(frame->FromDIP(wxSize(86, 24)), button->GetMinSize()) << "at scale " << scale;
    const struct {
        const char *name;
        wxBitmap bitmap;
        const char *const *image;
    } looks[] = {{"normal", button->GetBitmapLabel(), btn_cancel_normal_xpm},
                 {"focus", button->GetBitmapFocus(), btn_cancel_focus_xpm},
                 {"disabled", button->GetBitmapDisabled(), btn_cancel_disabled_xpm},
                 {"pressed", button->GetBitmapPressed(), btn_cancel_pressed_xpm}};
    for (const auto &look : looks) {
        SCOPED_TRACE(look.name);
        ASSERT_TRUE(look.bitmap.IsOk());
        const wxImage shown = look.bitmap.ConvertToImage();
        EXPECT_EQ(size, shown.GetSize()) << "at scale " << scale;
        if (scale == 1.0) {
            const wxImage image = wxBitmap(look.image).ConvertToImage();
            ASSERT_EQ(image.GetSize(), shown.GetSize());
            EXPECT_EQ(0, memcmp(image.GetData(), shown.GetData(),
                                size_t(image.GetWidth()) * image.GetHeight() * 3));
        }
    }
    frame->Destroy();
    uitest::Flush();
}

} // namespace
