// searchprogress.h - what the main window is busy with while a search or
// the wait after an edit runs from the event loop: which operations may
// start, what Stop does, the progress line's texts, the countdown, and the
// boxes a finished search shows.  Plain code: no window needed.
#ifndef SEARCHPROGRESS_H
#define SEARCHPROGRESS_H

#include <wx/string.h>

#include <string>
#include <vector>

#include "devlink.h"

// What runs now.  A search and the wait after an edit run from the event
// loop; the edit dialog runs in a modal loop of its own.
enum class Activity {
    Idle,
    Scanning, // a search: devices are added as they answer
    Settling, // a device took new settings: the wait before the search
    Editing,  // the IP configuration dialog is open
};

// A search, an edit or a row's activation starts only when nothing else
// runs: a click that arrives meanwhile is dropped, never kept for later.
bool MayStartOperation(Activity activity);

// While a search or the wait runs, the filters, Search and Edit are off and
// the Stop control shows.
bool ShowsProgress(Activity activity);

// What Stop does: end the search keeping what it found, or end the wait and
// search at once.
enum class StopAction { None, EndScan, SearchNow };
StopAction StopActionFor(Activity activity);

// Whole seconds for a progress line: a part of a second counts as one.
int WholeSecondsLeft(long long msLeft);

// "Searching: 3 devices found, 4 s left"
wxString ScanProgressText(int found, long long msLeft);

// While a filter may hide devices, the devices found and those the list
// shows: "9 found, 2 shown".
wxString ShownCountText(int found, int shown);

// The same progress line while a filter may hide devices:
// "Searching: 9 found, 2 shown, 4 s left".
wxString FilteredScanProgressText(int found, int shown, long long msLeft);

// The result line of a search that ended: "6 devices on 1 adapter, 5.2 s"
// (tenths of a second, rounded).
wxString SearchResultText(int devices, int adapters, long long elapsedMs);

// The line under the filters once a search ended, until the next one: the
// result, and while a filter may hide devices how many it shows:
// "9 devices on 1 adapter, 5.2 s; 9 found, 2 shown".
wxString IdleLineText(const wxString &result, bool filtered, int found, int shown);

// "Waiting for KX2 2D000613 to take its new settings: 4 s"
wxString SettleProgressText(const device_info &device, long long msLeft);

// The wait for a device to apply new settings, on a millisecond clock the
// caller reads (so a test can set the time).
class SettleCountdown
{
public:
    void Start(long long nowMs, long long durationMs);
    long long MsLeft(long long nowMs) const;
    bool Done(long long nowMs) const;
    // How long until the whole seconds left (as SettleProgressText shows
    // them) change or the countdown ends, and a step has something to show:
    // from just past that moment; 0 once done.
    long long MsToNextChange(long long nowMs) const;

private:
    long long m_endMs = 0;
};

// A library text ("no permission to ...": no capital, no full stop) as a
// sentence of a box.
wxString AsSentence(const char *text);

// A message box: its text and its wxMessageBox style.
struct Notice {
    wxString text;
    long style;
};

// The box that a search that could not begin, or that failed on the way,
// shows: what failed, then the cause (DeviceScanner::FailureText: the
// library's words, or the window's about its agent) as a sentence.
Notice ScanFailureNotice(const scan_status &status, const std::string &cause);
// The same in one line, for the status line and the log.
wxString ScanFailureLine(const scan_status &status, const std::string &cause);

// The boxes a search that ended shows, in order: its failure (with its
// cause, as above), or that nothing (or nothing the filters pass) was
// found, and that the list may be incomplete when the captures dropped
// frames.  When nothing was found and adapters had no link (linkText:
// DeviceScanner::LinkText, one line per adapter), the box names them and
// the likely causes, so that a pulled cable is not taken for an empty
// segment.
std::vector<Notice> SearchEndNotices(const scan_status &status, const std::string &cause,
                                     int devices, int rows,
                                     const std::string &linkText = std::string());

#endif // SEARCHPROGRESS_H
