// programbackground.cpp - white where the desktop's text reads on it.
#include "programbackground.h"

#include <math.h>

#include <wx/settings.h>
#include <wx/window.h>

// Measures how well the desktop's label colours read on white and sets a white background only if
// they pass. SetProgramBackground fetches the system colours for UseWhiteBackground, which
// compares each with white through ContrastRatio and stops at the first that falls short.
const double kMinimumTextContrast = 4.5;

namespace {

// Undoes the sRGB curve for one channel: a straight line near black, a power above it. Channel 10
// (0.039) takes the line, 11 (0.043) the power.
double LinearChannel(unsigned char channel)
{
    const double value = channel / 255.0;
    return value <= 0.04045 ? value / 12.92 : pow((value + 0.055) / 1.055, 2.4);
}

const ThemeColour kWhite = {255, 255, 255};

ThemeColour FromSystem(wxSystemColour index)
{
    const wxColour colour = wxSystemSettings::GetColour(index);
    const ThemeColour plain = {colour.Red(), colour.Green(), colour.Blue()};
    return plain;
}

} // namespace

double RelativeLuminance(ThemeColour colour)
{
    return 0.2126 * LinearChannel(colour.red) + 0.7152 * LinearChannel(colour.green)
           + 0.0722 * LinearChannel(colour.blue);
}

double ContrastRatio(ThemeColour first, ThemeColour second)
{
    const double a = RelativeLuminance(first);
    const double b = RelativeLuminance(second);
    const double lighter = a > b ? a : b;
    const double darker = a > b ? b : a;
    return (lighter + 0.05) / (darker + 0.05);
}

bool UseWhiteBackground(const std::vector<ThemeColour> &themeTextColours)
{
    if (themeTextColours.empty())
        return false;
    for (size_t i = 0; i < themeTextColours.size(); ++i) {
        // The bar falls between two greys: 118 in each channel gives about 4.54 and passes, 119
        // about 4.48 and fails.
        if (ContrastRatio(themeTextColours[i], kWhite) < kMinimumTextContrast)
            return false;
    }
    return true;
}

void SetProgramBackground(wxWindow *window)
{
    // The labels take the window text colour (static texts, check boxes,
    // group titles) or the button text colour, depending on the toolkit.
    std::vector<ThemeColour> texts;
    texts.push_back(FromSystem(wxSYS_COLOUR_WINDOWTEXT));
    texts.push_back(FromSystem(wxSYS_COLOUR_BTNTEXT));
    if (UseWhiteBackground(texts))
        window->SetBackgroundColour(*wxWHITE);
}
