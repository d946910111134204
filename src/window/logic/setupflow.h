// setupflow.h - what the window sent and waits to see: the set-up in
// flight (one device or a batch), the countdown before the search that
// shows it, what that search's end says, and what Undo restores.  The
// window asks it and shows its answers; plain C++, no window needed.
//
// One device sent (an edit, or an undo that restored one) ends in a
// verdict: the device's row selected and the status line when it took its
// settings, a box when it did not.  A batch of several ends in one
// summary box.  An undo is not undone in turn: Undo is off after it until
// the next change.
#ifndef WINDOW_LOGIC_SETUPFLOW_H
#define WINDOW_LOGIC_SETUPFLOW_H

#include <deque>
#include <string>
#include <vector>

#include "devicescanner.h"
#include "logic/activity.h"
#include "logic/message.h"

struct SetupVerdict {
    bool confirmed;   // the device reports the settings sent
    std::string text; // one line, no full stop: "KX2 2D000613 now reports ..."
};

// The verdict on request (the record that was sent) given before, the
// device's record when it was sent, and after, its record from the new
// search (null: it did not answer); the library's words
// (setup_outcome_text, whose rule is setup_confirmed, as zmifctl's).
SetupVerdict JudgeSetup(const device_info &request, const device_info &before,
                        const device_info *after);

// What the search after the wait says once it ended.
struct SetupOutcome {
    enum class Kind { Nothing, Verdict, Summary } kind = Kind::Nothing;
    int record = -1;       // Verdict: the device's record, -1 when it did not answer
    SetupVerdict verdict;  // Verdict
    Message summary;       // Summary
};

class SetupFlow
{
public:
    // One device was sent request; before is its record when it was sent,
    // which Undo restores.
    void SentOne(const device_info &request, const device_info &before, long long nowMs);
    // A batch (or an undo): requests and before in the same order, sent[i]
    // whether request i went out.  False when none went out: nothing waits.
    bool SentBatch(const std::vector<device_info> &requests, const std::vector<device_info> &before,
                   const std::vector<bool> &sent, bool isUndo, long long nowMs);

    // The wait's progress line; whether it is over; when its line changes.
    std::string SettleText(long long nowMs) const;
    bool SettleDone(long long nowMs) const { return m_countdown.Done(nowMs); }
    long long MsToNextChange(long long nowMs) const { return m_countdown.MsToNextChange(nowMs); }

    // A search that could not begin judges nothing.
    void DropOutcome();
    // At the end of a search: what it says of the set-up it followed (once;
    // Nothing when no set-up waited).  records: the search's.
    SetupOutcome TakeOutcome(const std::deque<FoundDevice> &records);

    // Undo is offered only where it can be sent: a device that had no
    // address (0.0.0.0 without DHCP) cannot be given it back, the checks
    // refuse it, so it is left out; nothing else left, no Undo.
    bool CanUndo() const { return !UndoRequests().empty(); }
    // The requests Undo sends, each device's record from before the change.
    std::vector<device_info> UndoRequests() const;
    // What Undo would do, for its tooltip.
    std::string UndoTip() const;
    // Another segment: nothing sent there waits, nothing can be undone.
    void Forget();

private:
    SettleCountdown m_countdown;
    bool m_due = false;               // the search that ends next judges the set-up
    std::vector<device_info> m_sent;  // the requests that went out
    std::vector<device_info> m_before; // each device as it was when they went
    int m_notSent = 0;                // a batch's requests that could not go out
    bool m_batch = false;             // ends in a summary, not a verdict
    std::vector<device_info> m_undoBefore; // what Undo restores; empty: nothing
};

#endif // WINDOW_LOGIC_SETUPFLOW_H
