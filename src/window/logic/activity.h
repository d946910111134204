// activity.h - what the main window is busy with while a search or the
// wait after an edit runs from the event loop: which operations may start,
// what Stop does, the countdown of the wait, and when the next step of a
// search is due.  Plain C++: no toolkit, no window.
#ifndef WINDOW_LOGIC_ACTIVITY_H
#define WINDOW_LOGIC_ACTIVITY_H

// The window's clock: milliseconds on the steady clock.
long long NowMs();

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

// The wait for a device to apply new settings, on a millisecond clock the
// caller reads (so a test can set the time).
class SettleCountdown
{
public:
    void Start(long long nowMs, long long durationMs);
    long long MsLeft(long long nowMs) const;
    bool Done(long long nowMs) const;
    // How long until the whole seconds left (as the progress line shows
    // them) change or the countdown ends, and a step has something to show:
    // from just past that moment; 0 once done.
    long long MsToNextChange(long long nowMs) const;

private:
    long long m_endMs = 0;
};

// How long the wait after a set-up lasts before the search that shows it.
const long long kPauseAfterConfigureMs = 5000;
// One step of a search takes devices for at most this long; the rest wait
// for the next.
const int kStepBudgetMs = 25;
// The list takes new rows, and the progress line its new text, at most
// this often while a search runs.
const int kShowEveryMs = 100;

// What a step of a search found, for the choice of the next one.
struct ScanStepState {
    bool answersCome;         // this step took devices, or the scanner holds more
    bool rowsHeldBack;        // records taken that the list does not show yet
    long long msSinceRowsShown;
    bool anyRecord;           // a device has answered in this search
    bool scannerCanWake;      // the scanner offers a descriptor to watch
};

// When the next step comes and whether the loop watches the scanner's
// descriptor meanwhile.  Soon while answers come, or when the rows held
// back are due in the list; else the search sleeps until the scanner has
// news, with a slow step for what only time brings; a scanner with nothing
// to watch is stepped after a longer pause, or soon while no device has
// answered yet.  While answers come the loop does not watch the
// descriptor: it would be ready at every turn and leave painting no turn.
struct ScanStepPlan {
    int delayMs;
    bool watch;
};
ScanStepPlan NextScanStep(const ScanStepState &state);

#endif // WINDOW_LOGIC_ACTIVITY_H
