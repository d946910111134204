// searchprogress.cpp - the main window's progress rules and texts.
#include "ui/searchprogress.h"

#include <string.h>

#include <wx/defs.h>
#include <wx/wxcrt.h>

#include "devicescanner.h"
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
    default: return wxT("No usable Ethernet adapter was found.");
    }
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

// A scan that could not begin found no adapter to use, or no agent to
// run it; one that failed on the way had begun, and keeps what it found
// until then.
Notice ScanFailureNotice(const scan_status &status, const std::string &cause)
{
    const wxString text =
        cause.empty() ? wxString(wxT("The scan failed.")) : AsSentence(cause.c_str());
    return Notice{FailureHeading(status) + wxT("\n\n") + text, wxOK | wxICON_ERROR};
}

std::vector<Notice> SearchEndNotices(const scan_status &status, const std::string &cause,
                                     int devices, int rows)
{
    std::vector<Notice> notices;
    if (status.state == SCAN_ENDED_FAILED)
        notices.push_back(ScanFailureNotice(status, cause));
    else if (devices == 0)
        notices.push_back(Notice{wxT("No products found on network!"), wxOK | wxCENTRE});
    else if (rows == 0)
        notices.push_back(
            Notice{wxT("No products found on network with this filter!"), wxOK | wxCENTRE});

    char text[kLibraryTextSize];
    if (scan_warning_text(&status, text, sizeof text) == 0)
        notices.push_back(Notice{AsSentence(text), wxOK | wxICON_WARNING});
    return notices;
}
