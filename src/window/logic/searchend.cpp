// searchend.cpp - the boxes and the line at the end of a search.
#include "logic/searchend.h"

#include <string.h>

#include "logic/progresstext.h"
#include "logic/windowtexts.h"
#include "scanoutcome.h"

namespace {

const int kLibraryTextSize = 512;

// The capture library's own reason when it is missing (Npcap on Windows)
// begins with these words (capture_library_ready).
const char kCaptureLibraryMissing[] = "Npcap is not installed: ";

// What failed, by the failure's kind: the scan's start in the agent, the
// scan on its way (the adapters' wait, or the agent), or the adapters.
const char *FailureHeading(const scan_status &status)
{
    if (status.failure == SCAN_FAILURE_ENUMERATION
        && strncmp(status.detail, kCaptureLibraryMissing, strlen(kCaptureLibraryMissing)) == 0)
        return wintext::kNeedsNpcap;
    switch (status.failure) {
    case SCAN_FAILURE_AGENT_START: return wintext::kCouldNotStart;
    case SCAN_FAILURE_WAIT:
    case SCAN_FAILURE_AGENT_LOST: return wintext::kEndedEarly;
    case SCAN_FAILURE_NO_PERMISSION: return wintext::kNoCaptureRight;
    case SCAN_FAILURE_CAPTURE: return wintext::kCaptureFailed;
    case SCAN_FAILURE_ENUMERATION: return wintext::kAdaptersUnread;
    default: return wintext::kNoAdapter;
    }
}

std::string CauseSentence(const std::string &cause)
{
    return cause.empty() ? std::string(wintext::kScanFailed) : AsSentenceText(cause);
}

} // namespace

Message ScanFailureMessage(const scan_status &status, const std::string &cause)
{
    return Message{std::string(FailureHeading(status)) + "\n\n" + CauseSentence(cause),
                   MessageKind::Error};
}

std::string ScanFailureLineText(const scan_status &status, const std::string &cause)
{
    return std::string(FailureHeading(status)) + " " + CauseSentence(cause);
}

std::vector<Message> SearchEndMessages(const scan_status &status, const std::string &cause,
                                       int devices, int rows, const std::string &linkText)
{
    std::vector<Message> messages;
    if (status.state == SCAN_ENDED_FAILED)
        messages.push_back(ScanFailureMessage(status, cause));
    else if (devices == 0 && !AdaptersWithoutLink(linkText).empty())
        messages.push_back(Message{std::string(wintext::kNothingFound) + "\n\n"
                                       + ShownPlain(linkText) + "\n\n" + wintext::kLikelyCauses,
                                   MessageKind::Warning});
    else if (devices == 0)
        messages.push_back(Message{wintext::kNothingFound, MessageKind::Plain});
    else if (rows == 0)
        messages.push_back(Message{wintext::kNothingPassesFilter, MessageKind::Plain});

    char text[kLibraryTextSize];
    if (scan_warning_text(&status, text, sizeof text) == 0)
        messages.push_back(Message{AsSentenceText(text), MessageKind::Warning});
    return messages;
}
