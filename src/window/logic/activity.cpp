// activity.cpp - the main window's rules for what runs and when it steps.
#include "logic/activity.h"

#include <algorithm>
#include <chrono>

namespace {

// A step of a search comes this long after the previous one ended, so that
// painting and input always get their turn in between: soon while answers
// come and before the first one, so that a row shows soon after its
// answer; else, where the scanner offers nothing to wake the window, after
// a longer pause, which costs less.
const int kStepPeriodMs = 15;
const int kQuietStepPeriodMs = 60;
// While the scanner's news wakes the window, a step comes at least this
// often all the same, for what only time brings (an agent gone silent).
const int kWatchedStepPeriodMs = 1000;

} // namespace

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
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

ScanStepPlan NextScanStep(const ScanStepState &state)
{
    if (state.answersCome)
        return ScanStepPlan{kStepPeriodMs, false};
    if (state.rowsHeldBack) {
        const long long rowsDue = kShowEveryMs - state.msSinceRowsShown;
        return ScanStepPlan{(int)std::max<long long>(kStepPeriodMs, rowsDue), false};
    }
    if (state.scannerCanWake)
        return ScanStepPlan{kWatchedStepPeriodMs, true};
    return ScanStepPlan{state.anyRecord ? kQuietStepPeriodMs : kStepPeriodMs, false};
}
