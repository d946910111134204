// setupverdict.cpp - the verdict after a set-up, in the library's words.
#include "ui/setupverdict.h"

#include <string.h>

#include "ui/showntext.h"

namespace {

// Room for a product name, a serial and two settings with broadcasts.
const int kVerdictTextLen = 256;

} // namespace

SetupVerdict JudgeSetup(const device_info &request, const device_info &before,
                        const device_info *after)
{
    char text[kVerdictTextLen];
    const int outcome = setup_outcome_text(&request, &before, after, text, sizeof text);
    SetupVerdict verdict;
    verdict.confirmed = outcome == 1;
    verdict.text = outcome < 0 ? wxString() : PlainText(wxString::FromUTF8(text));
    return verdict;
}

int FindDeviceRecord(const std::deque<FoundDevice> &records, const device_info &device)
{
    for (size_t i = 0; i < records.size(); i++) {
        if (same_device(&records[i].device, &device) == 1)
            return (int)i;
    }
    return -1;
}
