// setupflow.cpp - the set-up in flight, its outcome and Undo.
#include "logic/setupflow.h"

#include <string.h>

#include "logic/batchplan.h"
#include "logic/progresstext.h"
#include "logic/windowtexts.h"

namespace {

// Room for a product name, a serial and two settings with broadcasts.
const int kVerdictTextLen = 256;

} // namespace

// A result of 1 from setup_outcome_text is a confirmed set-up; 0 or another positive value is
// unconfirmed but still has a text. On a negative result the buffer is not read and the verdict's
// text stays empty.
SetupVerdict JudgeSetup(const device_info &request, const device_info &before,
                        const device_info *after)
{
    char text[kVerdictTextLen];
    const int outcome = setup_outcome_text(&request, &before, after, text, sizeof text);
    SetupVerdict verdict;
    verdict.confirmed = outcome == 1;
    verdict.text = outcome < 0 ? std::string() : ShownPlain(text);
    return verdict;
}

// Replaces whatever set-up was still waiting, its countdown and its Undo included.
void SetupFlow::SentOne(const device_info &request, const device_info &before, long long nowMs)
{
    m_sent.assign(1, request);
    m_before.assign(1, before);
    m_notSent = 0;
    m_batch = false;
    m_undoBefore = m_before;
    m_due = true;
    m_countdown.Start(nowMs, kPauseAfterConfigureMs);
}

bool SetupFlow::SentBatch(const std::vector<device_info> &requests,
                          const std::vector<device_info> &before, const std::vector<bool> &sent,
                          bool isUndo, long long nowMs)
{
    std::vector<device_info> wentOut, was;
    // Stops at the shortest of the three lists; a request beyond it counts as not sent.
    for (size_t i = 0; i < requests.size() && i < sent.size() && i < before.size(); i++) {
        if (!sent[i])
            continue;
        wentOut.push_back(requests[i]);
        was.push_back(before[i]);
    }
    // Returns before any member changes, so an earlier set-up and its Undo stay as they were.
    if (wentOut.empty())
        return false;
    // With 5 requests of which 3 went out this is 2. Above zero it also makes an undo that reached
    // a single device end in a summary.
    m_notSent = (int)requests.size() - (int)wentOut.size();
    // One device restored by Undo is judged as one edit is.
    m_batch = wentOut.size() > 1 || m_notSent > 0 || !isUndo;
    m_sent = wentOut;
    m_before = was;
    // m_undoBefore is separate from m_before because an undo empties it while the outcome still
    // needs m_before.
    if (isUndo)
        m_undoBefore.clear();
    else
        m_undoBefore = m_before;
    m_due = true;
    m_countdown.Start(nowMs, kPauseAfterConfigureMs);
    return true;
}

// One countdown for a batch, named by how many devices it waits for.
std::string SetupFlow::SettleText(long long nowMs) const
{
    const long long left = m_countdown.MsLeft(nowMs);
    if (m_sent.size() > 1)
        return BatchSettleProgressText((int)m_sent.size(), left);
    // front() below needs an element, and there is none before the first set-up or after Forget().
    if (m_sent.empty())
        return std::string();
    return SettleProgressText(m_sent.front(), left);
}

void SetupFlow::DropOutcome()
{
    // Only the flag goes: m_undoBefore stays, so Undo can still restore what was sent.
    m_due = false;
}

SetupOutcome SetupFlow::TakeOutcome(const std::deque<FoundDevice> &records)
{
    SetupOutcome outcome;
    if (!m_due || m_sent.empty())
        return outcome;
    // Cleared before judging, so that a later search does not report the same set-up again.
    m_due = false;
    if (m_batch) {
        outcome.kind = SetupOutcome::Kind::Summary;
        outcome.summary = BatchSummaryMessage(m_sent, m_before, m_notSent, records);
        return outcome;
    }
    outcome.kind = SetupOutcome::Kind::Verdict;
    outcome.record = FindDeviceRecord(records, m_sent.front());
    // Points into records, so it serves only within this call; null tells JudgeSetup that the
    // device did not answer.
    const device_info *after = outcome.record < 0 ? nullptr : &records[outcome.record].device;
    outcome.verdict = JudgeSetup(m_sent.front(), m_before.front(), after);
    return outcome;
}

namespace {

// 0.0.0.0 (or nothing) without DHCP: no address to give back.
bool HadNoAddress(const device_info &device)
{
    return !device.dhcp && (device.ip[0] == '\0' || strcmp(device.ip, "0.0.0.0") == 0);
}

} // namespace

// Worked out afresh from m_undoBefore on each call; CanUndo and UndoTip use it too, so the offer
// and the count match the requests returned.
std::vector<device_info> SetupFlow::UndoRequests() const
{
    std::vector<device_info> requests;
    for (const device_info &request : RestoringRequests(m_undoBefore))
        if (!HadNoAddress(request))
            requests.push_back(request);
    return requests;
}

std::string SetupFlow::UndoTip() const
{
    const std::vector<device_info> requests = UndoRequests();
    if (requests.empty())
        return wintext::kUndoNothingTip;
    if (requests.size() == 1)
        return TextF(wintext::kUndoOneTip, DeviceName(requests[0]).c_str(),
                     RequestSettingsText(requests[0]).c_str());
    return TextF(wintext::kUndoManyTip, (int)requests.size());
}

// Assigning a new object puts the members back to their defaults, including one added later.
void SetupFlow::Forget()
{
    *this = SetupFlow();
}
