// progresstext.cpp - the progress and result lines of the main window.
#include "logic/progresstext.h"

#include <ctype.h>

#include "logic/activity.h"
#include "logic/windowtexts.h"
#include "textforms.h"

// Builds the window's status lines by filling the formats of windowtexts.h through TextF, with no
// state kept between calls. Device fields go through ShownField and free text through ShownPlain
// before they reach a line. Short pieces feed longer ones: ShownCountText supplies the counts for
// both FilteredScanProgressText and IdleLineText.
std::string ShownField(const char *field)
{
    return zmtools::SafeText(field);
}

// C0 controls and DEL are one byte; a C1 control (U+0080 to U+009F) is
// the two bytes 0xC2 0x80..0x9F in UTF-8, shown as one '?'.
std::string ShownPlain(const std::string &text)
{
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        // Unsigned, because where char is signed a byte from 0x80 up would be negative and pass
        // the test for below 0x20.
        const unsigned char c = (unsigned char)text[i];
        if ((c < 0x20 && c != '\n') || c == 0x7f) {
            shown += '?';
        } else if (c == 0xc2 && i + 1 < text.size() && (unsigned char)text[i + 1] >= 0x80
                   && (unsigned char)text[i + 1] <= 0x9f) {
            shown += '?';
            // Skips the second byte of the pair, which the next round would otherwise copy as a
            // stray continuation byte.
            i++;
        } else {
            shown += (char)c;
        }
    }
    return shown;
}

std::string AsSentenceText(const std::string &text)
{
    std::string sentence = ShownPlain(text);
    if (sentence.empty())
        return sentence;
    sentence[0] = (char)toupper((unsigned char)sentence[0]);
    return sentence + ".";
}

std::string DeviceName(const device_info &device)
{
    return ShownField(device.product) + " " + ShownField(device.serial);
}

std::string ScanProgressText(int found, long long msLeft)
{
    // Only exactly 1 takes the singular, so none found reads "0 devices".
    return TextF(wintext::kScanProgress, found, found == 1 ? wintext::kOneDevice : wintext::kDevices,
                 WholeSecondsLeft(msLeft));
}

std::string ShownCountText(int found, int shown)
{
    return TextF(wintext::kShownCount, found, shown);
}

std::string FilteredScanProgressText(int found, int shown, long long msLeft)
{
    // The temporary string lives until the whole call ends, so its c_str() stays valid while TextF
    // reads it.
    return TextF(wintext::kFilteredScanProgress, ShownCountText(found, shown).c_str(),
                 WholeSecondsLeft(msLeft));
}

std::string SearchResultText(int devices, int adapters, long long elapsedMs)
{
    // A negative time counts as 0. Adding 50 before the division rounds to the nearest tenth: 5150
    // ms gives 52, shown as 5.2.
    const long long tenths = ((elapsedMs > 0 ? elapsedMs : 0) + 50) / 100;
    return TextF(wintext::kSearchResult, devices,
                 devices == 1 ? wintext::kOneDevice : wintext::kDevices, adapters,
                 adapters == 1 ? wintext::kOneAdapter : wintext::kAdapters, tenths / 10,
                 tenths % 10);
}

std::string IdleLineText(const std::string &result, bool filtered, int found, int shown)
{
    if (!filtered)
        return result;
    const std::string count = ShownCountText(found, shown);
    return result.empty() ? count : result + "; " + count;
}

std::string WithLateAnswers(const std::string &result, int late)
{
    if (late <= 0 || result.empty())
        return result;
    if (late == 1)
        return TextF(wintext::kOneLateAnswer, result.c_str());
    return TextF(wintext::kLateAnswers, result.c_str(), late);
}

std::string SettleProgressText(const device_info &device, long long msLeft)
{
    return TextF(wintext::kSettleProgress, ShownField(device.product).c_str(),
                 ShownField(device.serial).c_str(), WholeSecondsLeft(msLeft));
}

std::string BatchSettleProgressText(int devices, long long msLeft)
{
    return TextF(wintext::kBatchSettleProgress, devices, WholeSecondsLeft(msLeft));
}
