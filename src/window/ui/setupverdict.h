// setupverdict.h - what the window says once the search after a set-up has
// ended: whether the device now reports what was sent, in the library's
// words (setup_outcome_text, whose rule is setup_confirmed, as zmifctl's).
// Plain code: no window needed.
#ifndef SETUPVERDICT_H
#define SETUPVERDICT_H

#include <wx/string.h>

#include <deque>

#include "devicescanner.h"

struct SetupVerdict {
    bool confirmed; // the device reports the settings sent
    wxString text;  // one line, no full stop: "KX2 2D000613 now reports ..."
};

// The verdict on request (the record that was sent) given before, the
// device's record when it was sent, and after, its record from the new
// search (null: it did not answer).
SetupVerdict JudgeSetup(const device_info &request, const device_info &before,
                        const device_info *after);

// The record of the device named by serial and MAC among records; -1 when
// it is not there.
int FindDeviceRecord(const std::deque<FoundDevice> &records, const device_info &device);

#endif // SETUPVERDICT_H
