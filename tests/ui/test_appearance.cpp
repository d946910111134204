// How the windows look whatever the desktop's theme: the rule that keeps
// the program's white background only where the theme's text reads on it,
// and every label of the frame and both dialogs readable on the background
// it is drawn on.  The same tests run under a light theme, a dark GTK theme
// (GTK_THEME=Adwaita:dark) and a Windows high-contrast scheme.  And texts
// that must not be cut: the batch dialog's columns.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "modal_helpers.h"
#include "scripted_scanner.h"
#include "ui/programbackground.h"
#include "ui_access.h"

namespace {

const ThemeColour kBlack = {0, 0, 0};
const ThemeColour kWhiteText = {255, 255, 255};
const ThemeColour kAdwaitaText = {0x2e, 0x34, 0x36};
const ThemeColour kAdwaitaDarkText = {0xee, 0xee, 0xec};
const ThemeColour kHighContrastYellow = {255, 255, 0};
const ThemeColour kMidGrey = {0x80, 0x80, 0x80};
const ThemeColour kDarkGrey = {0x59, 0x59, 0x59};

TEST(ProgramBackground, ContrastRatioFollowsWcag)
{
    EXPECT_NEAR(21.0, ContrastRatio(kBlack, kWhiteText), 1e-9);
    EXPECT_NEAR(1.0, ContrastRatio(kMidGrey, kMidGrey), 1e-9);
    // Symmetric, and #595959 is the darkest grey just above 7:1 on white.
    EXPECT_DOUBLE_EQ(ContrastRatio(kDarkGrey, kWhiteText), ContrastRatio(kWhiteText, kDarkGrey));
    EXPECT_NEAR(7.0, ContrastRatio(kDarkGrey, kWhiteText), 0.01);
}

TEST(ProgramBackground, WhiteOnlyWhereTheThemesTextReadsOnIt)
{
    struct Case {
        const char *theme;
        std::vector<ThemeColour> texts;
        bool white;
    };
    const Case cases[] = {
        {"Windows' standard scheme", {kBlack, kBlack}, true},
        {"Adwaita", {kAdwaitaText, kAdwaitaText}, true},
        {"Adwaita:dark", {kAdwaitaDarkText, kAdwaitaDarkText}, false},
        {"High Contrast Black", {kWhiteText, kWhiteText}, false},
        {"High Contrast #1 (yellow text)", {kHighContrastYellow, kHighContrastYellow}, false},
        {"dark window text, light button text", {kBlack, kWhiteText}, false},
        {"mid grey text (4:1 on white)", {kMidGrey}, false},
        {"dark grey text (7:1 on white)", {kDarkGrey}, true},
        {"no text colour known", {}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.white, UseWhiteBackground(c.texts)) << c.theme;
}

ThemeColour Plain(const wxColour &colour)
{
    const ThemeColour plain = {colour.Red(), colour.Green(), colour.Blue()};
    return plain;
}

// What a label is drawn on: the nearest window, itself or above, with a
// background of its own, else its top-level window's.
wxColour EffectiveBackground(wxWindow *window)
{
    for (wxWindow *w = window; w != nullptr; w = w->GetParent()) {
        if (w->UseBgCol() || w->IsTopLevel())
            return w->GetBackgroundColour();
    }
    return window->GetBackgroundColour();
}

bool IsLabel(wxWindow *w)
{
    return dynamic_cast<wxStaticText *>(w) != nullptr || dynamic_cast<wxStaticBox *>(w) != nullptr ||
           dynamic_cast<wxCheckBox *>(w) != nullptr || dynamic_cast<wxRadioButton *>(w) != nullptr;
}

void CollectLabels(wxWindow *window, std::vector<wxWindow *> *labels)
{
    for (wxWindow *child : window->GetChildren()) {
        if (child->IsTopLevel())
            continue;
        if (IsLabel(child) && !child->GetLabel().empty())
            labels->push_back(child);
        CollectLabels(child, labels);
    }
}

// Large text's level: a theme's own labels on its own background meet it.
const double kReadableContrast = 3.0;

// Every label with text reads on what it is drawn on, and the window is
// white exactly when the theme's text allows it.
void ExpectReadable(wxWindow *window, const char *name)
{
    std::vector<wxWindow *> labels;
    CollectLabels(window, &labels);
    EXPECT_FALSE(labels.empty()) << name;
    for (wxWindow *label : labels) {
        const double contrast = ContrastRatio(Plain(label->GetForegroundColour()),
                                              Plain(EffectiveBackground(label)));
        EXPECT_GE(contrast, kReadableContrast)
            << name << ": \"" << label->GetLabel().utf8_str() << "\" is "
            << label->GetForegroundColour().GetAsString(wxC2S_HTML_SYNTAX).utf8_str() << " on "
            << EffectiveBackground(label).GetAsString(wxC2S_HTML_SYNTAX).utf8_str();
    }
    const std::vector<ThemeColour> themeTexts = {
        Plain(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)),
        Plain(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT))};
    EXPECT_EQ(UseWhiteBackground(themeTexts), window->GetBackgroundColour() == *wxWHITE) << name;
}

device_info Record(const char *serial, const char *ip)
{
    device_info d;
    memset(&d, 0, sizeof d);
    strcpy(d.product, "ONSET");
    snprintf(d.serial, sizeof d.serial, "%s", serial);
    strcpy(d.mac, "02:00:5e:10:00:01");
    snprintf(d.ip, sizeof d.ip, "%s", ip);
    strcpy(d.netmask, "255.255.255.0");
    strcpy(d.broadcast, "198.18.1.255");
    return d;
}

TEST(Appearance, EveryLabelOfTheFrameReadsOnItsBackground)
{
    zmifsetupdlg *window = new zmifsetupdlg(NULL, wxID_ANY, "appearance", wxDefaultPosition,
                                            wxSize(600, 500), wxCAPTION | wxCLOSE_BOX);
    window->Show();
    uitest::Flush();
    ExpectReadable(window, "main window");
    window->Close(true);
    uitest::Flush();
}

TEST(Appearance, EveryLabelOfTheIpDialogReadsOnItsBackground)
{
    device_info record = Record("0012ABCD", "198.18.1.20");
    adapter_info adapter;
    memset(&adapter, 0, sizeof adapter);
    strcpy(adapter.name, "zmeth0");
    uitest::ScriptedScanner link;
    zmifsetupeditdlg dialog(wxTheApp->GetTopWindow(), &record, adapter, link);
    dialog.Show();
    uitest::Flush();
    ExpectReadable(&dialog, "IP dialog");
    dialog.Hide();
}

TEST(Appearance, EveryLabelOfTheBatchDialogReadsOnItsBackground)
{
    const std::vector<device_info> devices = {Record("0012ABCD", "198.18.1.20"),
                                              Record("0012ABCE", "198.18.1.21")};
    uitest::ScriptedScanner link;
    BatchSetupDlg dialog(wxTheApp->GetTopWindow(), devices, std::vector<uint32_t>(), link);
    dialog.Show();
    uitest::Flush();
    ExpectReadable(&dialog, "batch dialog");
    dialog.Hide();
}

// The program's window starts at its smallest size, 600 x 500 at 96 dpi,
// and both grow with the screen's scale (144 dpi: 900 x 750), as its text
// does.
TEST(Appearance, SmallestSizeScalesWithTheScreen)
{
    wxWindow *window = wxTheApp->GetTopWindow();
    ASSERT_NE(nullptr, window);
    const double scale = window->GetDPIScaleFactor();
    const wxSize floor(wxRound(600 * scale), wxRound(500 * scale));
    EXPECT_EQ(floor, window->GetMinSize()) << "at scale " << scale;
    EXPECT_GE(window->GetSize().x, floor.x);
    EXPECT_GE(window->GetSize().y, floor.y);
}

// Every column of the batch dialog's preview, the last ("New IP v4") too,
// is as wide as its heading and each of its values once the dialog is laid
// out and shown, and again after the addresses changed.
TEST(Appearance, BatchPreviewColumnsShowTheirWidestText)
{
    const std::vector<device_info> devices = {Record("0012ABCD", "198.18.1.20"),
                                              Record("0012ABCE", "198.18.1.21")};
    uitest::ScriptedScanner link;
    BatchSetupDlg dialog(wxTheApp->GetTopWindow(), devices, std::vector<uint32_t>(), link);
    BatchSetupDlg_test_access a(&dialog);
    dialog.Show();
    uitest::Flush();
    a.startText()->SetValue("198.18.100.200");
    uitest::Flush();
    wxListCtrl *list = a.previewList();
    ASSERT_EQ(5, list->GetColumnCount()); // and the address each device holds now
    EXPECT_EQ(wxString("198.18.100.201/24"), list->GetItemText(1, 3));
    for (int column = 0; column < list->GetColumnCount(); column++) {
        wxListItem heading;
        heading.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(column, heading);
        int widest = list->GetTextExtent(heading.GetText()).x;
        for (long row = 0; row < list->GetItemCount(); row++)
            widest = wxMax(widest, list->GetTextExtent(list->GetItemText(row, column)).x);
        EXPECT_GE(list->GetColumnWidth(column), widest)
            << "column \"" << heading.GetText().utf8_str() << "\"";
    }
    dialog.Hide();
}

} // namespace
