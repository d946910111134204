// batchsetup.cpp - the review and the summary of a batch set-up.
#include "ui/batchsetup.h"
#include "logic/windowtexts.h"

#include <string.h>

#include <wx/defs.h>

SetupReview ReviewBatch(int verdict, const std::vector<device_info> &requests,
                        const std::vector<setup_check> &checks)
{
    // The one rule for what may be sent decides, as for one device; its
    // words are replaced by those of every device below.
    setup_check none;
    memset(&none, 0, sizeof none);
    SetupReview review = ReviewSetup(verdict, none);
    if (review.decision == SetupDecision::Refuse && verdict != SETUP_REFUSED)
        return review; // could not be judged: ReviewSetup says so
    wxString findings;
    for (size_t i = 0; i < requests.size() && i < checks.size(); i++) {
        if (checks[i].message[0] == '\0')
            continue;
        if (!findings.empty())
            findings += wxT("\n");
        findings += Shown(DeviceName(requests[i])) + wxT(":\n")
                    + ReviewSetup(checks[i].verdict, checks[i]).findings;
    }
    review.findings = findings;
    if (review.decision == SetupDecision::Ask)
        review.box.text = findings + wxT("\n\n") + kSendAnywayQuestion;
    else if (review.decision == SetupDecision::Refuse)
        review.box.text =
            findings.empty() ? Shown(wintext::kCannotBeSent) : findings;
    return review;
}

Notice BatchSummary(const std::vector<device_info> &requests,
                    const std::vector<device_info> &before, int notSent,
                    const std::deque<FoundDevice> &records)
{
    return ShownNotice(BatchSummaryMessage(requests, before, notSent, records));
}
