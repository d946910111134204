// searchprogress.cpp - the main window's progress rules and texts.
#include "ui/searchprogress.h"

#include <string.h>

#include <wx/defs.h>
#include <wx/wxcrt.h>

#include "devicescanner.h"
#include "scanoutcome.h"
#include "ui/showntext.h"

namespace {

const int kLibraryTextSize = 512;

// What failed, by the failure's kind: the scan's start in the agent, the
// scan on its way (the adapters' wait, or the agent), or the adapters.
// The capture library's own reason when it is missing (Npcap on Windows)
// begins with these words (capture_library_ready).
const char kCaptureLibraryMissing[] = "Npcap is not installed: ";

wxString FailureHeading(const scan_status &status)
{
    if (status.failure == SCAN_FAILURE_ENUMERATION &&
        strncmp(status.detail, kCaptureLibraryMissing, strlen(kCaptureLibraryMissing)) == 0)
        return wxT("Searching needs Npcap, the capture driver for Windows, and it is not "
                   "installed.");
    switch (status.failure) {
    case SCAN_FAILURE_AGENT_START: return wxT("The search could not start.");
    case SCAN_FAILURE_WAIT:
    case SCAN_FAILURE_AGENT_LOST: return wxT("The search ended early.");
    case SCAN_FAILURE_NO_PERMISSION:
        return wxT("An Ethernet adapter was found, but the search may not capture on it.");
    case SCAN_FAILURE_CAPTURE:
        return wxT("An Ethernet adapter was found, but capturing on it failed.");
    case SCAN_FAILURE_ENUMERATION: return wxT("The list of adapters could not be read.");
    default: return wxT("No usable Ethernet adapter was found.");
    }
}

const wxChar kNothingFound[] = wxT("No products found on network!");
const wxChar kLikelyCauses[] =
    wxT("Likely causes: a cable that is unplugged or broken, a switch or device that is "
        "switched off, or an adapter that is switched off.");

wxString Plural(int count, const wxChar *one, const wxChar *many)
{
    return wxString::Format(wxT("%d %s"), count, count == 1 ? one : many);
}

} // namespace

wxString AsSentence(const char *text)
{
    wxString sentence = PlainText(wxString::FromUTF8(text));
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
    return (int)((msLeft + 999) / 1000);
}

wxString ScanProgressText(int found, long long msLeft)
{
    return wxString::Format(wxT("Searching: %d %s found, %d s left"), found,
                            found == 1 ? wxT("device") : wxT("devices"),
                            WholeSecondsLeft(msLeft));
}

wxString ShownCountText(int found, int shown)
{
    return wxString::Format(wxT("%d found, %d shown"), found, shown);
}

wxString FilteredScanProgressText(int found, int shown, long long msLeft)
{
    return wxString::Format(wxT("Searching: %s, %d s left"), ShownCountText(found, shown),
                            WholeSecondsLeft(msLeft));
}

wxString SearchResultText(int devices, int adapters, long long elapsedMs)
{
    const long long tenths = ((elapsedMs > 0 ? elapsedMs : 0) + 50) / 100;
    return wxString::Format(
        wxT("%s on %s, %lld.%lld s"), Plural(devices, wxT("device"), wxT("devices")),
        Plural(adapters, wxT("adapter"), wxT("adapters")), tenths / 10, tenths % 10);
}

wxString IdleLineText(const wxString &result, bool filtered, int found, int shown)
{
    if (!filtered)
        return result;
    const wxString count = ShownCountText(found, shown);
    return result.empty() ? count : result + wxT("; ") + count;
}

wxString SettleProgressText(const device_info &device, long long msLeft)
{
    return wxString::Format(wxT("Waiting for %s %s to take its new settings: %d s"),
                            DeviceText(device.product), DeviceText(device.serial),
                            WholeSecondsLeft(msLeft));
}

void SettleCountdown::Start(long long nowMs, long long durationMs)
{
    m_endMs = nowMs + durationMs;
}

long long SettleCountdown::MsLeft(long long nowMs) const
{
    return m_endMs > nowMs ? m_endMs - nowMs : 0;
}

bool SettleCountdown::Done(long long nowMs) const
{
    return MsLeft(nowMs) == 0;
}

long long SettleCountdown::MsToNextChange(long long nowMs) const
{
    const long long left = MsLeft(nowMs);
    if (left == 0)
        return 0;
    const long long intoSecond = left % 1000;
    return (intoSecond == 0 ? 1000 : intoSecond) + 1;
}

// A scan that could not begin found no adapter to use, or no agent to
// run it; one that failed on the way had begun, and keeps what it found
// until then.
Notice ScanFailureNotice(const scan_status &status, const std::string &cause)
{
    const wxString text =
        cause.empty() ? wxString(wxT("The scan failed.")) : AsSentence(cause.c_str());
    return Notice{FailureHeading(status) + wxT("\n\n") + text, wxOK | wxICON_ERROR};
}

wxString ScanFailureLine(const scan_status &status, const std::string &cause)
{
    const wxString text =
        cause.empty() ? wxString(wxT("The scan failed.")) : AsSentence(cause.c_str());
    return FailureHeading(status) + wxT(" ") + text;
}

std::vector<Notice> SearchEndNotices(const scan_status &status, const std::string &cause,
                                     int devices, int rows, const std::string &linkText)
{
    std::vector<Notice> notices;
    if (status.state == SCAN_ENDED_FAILED)
        notices.push_back(ScanFailureNotice(status, cause));
    else if (devices == 0 && !AdaptersWithoutLink(linkText).empty())
        notices.push_back(Notice{wxString(kNothingFound) + wxT("\n\n")
                                     + PlainText(wxString::FromUTF8(linkText.c_str())) + wxT("\n\n")
                                     + kLikelyCauses,
                                 wxOK | wxCENTRE | wxICON_WARNING});
    else if (devices == 0)
        notices.push_back(Notice{kNothingFound, wxOK | wxCENTRE});
    else if (rows == 0)
        notices.push_back(
            Notice{wxT("No products found on network with this filter!"), wxOK | wxCENTRE});

    char text[kLibraryTextSize];
    if (scan_warning_text(&status, text, sizeof text) == 0)
        notices.push_back(Notice{AsSentence(text), wxOK | wxICON_WARNING});
    return notices;
}
