// searchprogress.cpp - the main window's progress rules and texts.
#include "ui/searchprogress.h"

#include <wx/defs.h>
#include <wx/wxcrt.h>

namespace {

const int kLibraryTextSize = 512;

// Yields a complete sentence in every case, so callers can append it to a heading. An empty text
// counts as no text.
wxString FailureCause(const scan_status &status)
{
    char text[kLibraryTextSize];
    if (scan_failure_text(&status, text, sizeof text) != 0 || text[0] == '\0')
        return wxT("The scan failed.");
    return AsSentence(text);
}

} // namespace

wxString AsSentence(const char *text)
{
    // FromUTF8 gives an empty string for malformed input too, so the test below covers that as
    // well as empty text, and protects the access to the first character.
    wxString sentence = wxString::FromUTF8(text);
    if (sentence.empty())
        return sentence;
    sentence[0] = wxToupper(sentence[0]);
    return sentence + wxT(".");
}

bool MayStartOperation(Activity activity)
{
    return activity == Activity::Idle;
}

bool ShowsProgress(Activity activity)
{
    return activity == Activity::Scanning || activity == Activity::Settling;
}

StopAction StopActionFor(Activity activity)
{
    switch (activity) {
    case Activity::Scanning: return StopAction::EndScan;
    case Activity::Settling: return StopAction::SearchNow;
    default: return StopAction::None;
    }
}

int WholeSecondsLeft(long long msLeft)
{
    if (msLeft <= 0)
        return 0;
    // Rounds up, so 1 ms and 1000 ms both show 1 and 1001 ms shows 2. Plain division would show 0
    // throughout the last second.
    return (int)((msLeft + 999) / 1000);
}

wxString ScanProgressText(int found, long long msLeft)
{
    return wxString::Format(wxT("Searching: %d %s found, %d s left"), found,
                            found == 1 ? wxT("device") : wxT("devices"),
                            WholeSecondsLeft(msLeft));
}

wxString SettleProgressText(const device_info &device, long long msLeft)
{
    return wxString::Format(wxT("Waiting for %s %s to take its new settings: %d s"),
                            wxString(device.product, wxConvLibc),
                            wxString(device.serial, wxConvLibc), WholeSecondsLeft(msLeft));
}

void SettleCountdown::Start(long long nowMs, long long durationMs)
{
    // Keeps the end time, not a remainder to count down, so late or missed ticks add no error.
    // Later calls must pass times from the same clock.
    m_endMs = nowMs + durationMs;
}

long long SettleCountdown::MsLeft(long long nowMs) const
{
    return m_endMs > nowMs ? m_endMs - nowMs : 0;
}

// True from the exact end time onwards, because MsLeft never goes below 0.
bool SettleCountdown::Done(long long nowMs) const
{
    return MsLeft(nowMs) == 0;
}

// A scan that could not begin found no adapter to use; one that failed on
// the way had begun, and keeps what it found until then.
Notice ScanFailureNotice(const scan_status &status)
{
    const wxString heading = status.failure == SCAN_FAILURE_WAIT
                                 ? wxT("The search ended early.\n\n")
                                 : wxT("No usable Ethernet adapter was found.\n\n");
    return Notice{heading + FailureCause(status), wxOK | wxICON_ERROR};
}

// Returns none, one or two notices. The first three cases exclude each other, and their order
// matters: a failure outranks an empty result, and no devices also means no rows, so the filter is
// blamed only when devices exist.
std::vector<Notice> SearchEndNotices(const scan_status &status, int devices, int rows)
{
    std::vector<Notice> notices;
    if (status.state == SCAN_ENDED_FAILED)
        notices.push_back(ScanFailureNotice(status));
    else if (devices == 0)
        notices.push_back(Notice{wxT("No products found on network!"), wxOK | wxCENTRE});
    else if (rows == 0)
        notices.push_back(
            Notice{wxT("No products found on network with this filter!"), wxOK | wxCENTRE});

    char text[kLibraryTextSize];
    // Independent of the chain above: a warning can follow a failure or stand alone after a
    // successful search.
    if (scan_warning_text(&status, text, sizeof text) == 0)
        notices.push_back(Notice{AsSentence(text), wxOK | wxICON_WARNING});
    return notices;
}
