// programbackground.h - the background of the frame and its dialogs.  The
// program's look is white, but only where the desktop's own text reads on
// white: under a dark theme or a high-contrast scheme the system's text is
// light, and a forced white would hide every label.
#ifndef PROGRAMBACKGROUND_H
#define PROGRAMBACKGROUND_H

#include <vector>

// A colour as the desktop gives it, 8 bits a channel.
struct ThemeColour {
    unsigned char red;
    unsigned char green;
    unsigned char blue;
};

// WCAG 2 relative luminance (0 black .. 1 white) and the contrast ratio of
// two colours (1 .. 21).
double RelativeLuminance(ThemeColour colour);
double ContrastRatio(ThemeColour first, ThemeColour second);

// The least contrast the theme's text must have on white for the program
// to keep its white background: WCAG's level for body text.
extern const double kMinimumTextContrast;

// True when white may be forced: every text colour the theme gives the
// windows' labels reads on white.  False (keep the theme's own colours)
// when any is light, as under a dark theme or a high-contrast scheme with
// light text, or when the theme gives none.
bool UseWhiteBackground(const std::vector<ThemeColour> &themeTextColours);

class wxWindow;

// Gives a top-level window of the program its background: white where the
// rule allows, else nothing is set and the theme's colours stay.
void SetProgramBackground(wxWindow *window);

#endif // PROGRAMBACKGROUND_H
