// scripted_scanner.h - the window's seam played from a script instead of
// the network: a search hands its devices over one per step and ends with
// a given status; set-up requests, single or in batches, get the verdict
// and message the test sets, and every request is recorded.
#ifndef TESTS_UI_SCRIPTED_SCANNER_H
#define TESTS_UI_SCRIPTED_SCANNER_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "devicescanner.h"

namespace uitest {

// The status of a scan that ended after its quiet period, nothing wrong.
inline scan_status EndedQuietly()
{
    scan_status end;
    memset(&end, 0, sizeof end);
    end.state = SCAN_ENDED_QUIET;
    return end;
}

class ScriptedScanner : public DeviceScanner
{
public:
    ScriptedScanner() { memset(&end_, 0, sizeof end_); }
    ScriptedScanner(std::vector<device_info> devices, scan_status end)
        : devices_(devices), end_(end)
    {
    }

    // Every device answers on this adapter (zeroed: not known).
    adapter_info adapter{};
    // Only the first `available` devices have answered so far: a step
    // past them finds nothing, and the search goes on until more are.
    size_t available = SIZE_MAX;
    // What EventDescriptor gives (-1: none, the window steps on its timer).
    int descriptor = -1;
    // How often the window stepped the search, and what each step does
    // first (e.g. read what made the descriptor ready).
    int steps = 0;
    std::function<void()> onStep;
    // What CheckSetup answers.
    int verdict = SETUP_OK;
    std::string message;
    // Whether Configure sends, when the verdict allows it.
    bool sendSucceeds = true;
    // What was asked: every request checked, every request to send with
    // its despiteFindings.
    std::vector<device_info> checked;
    std::vector<std::pair<device_info, bool>> configured;

    bool Begin() override
    {
        next_ = 0;
        running_ = true;
        return true;
    }
    int Step(int, FoundDevice *found) override
    {
        steps++;
        if (onStep)
            onStep();
        if (!running_)
            return SCAN_STEP_ENDED;
        if (next_ < devices_.size()) {
            if (next_ >= available)
                return SCAN_STEP_NOTHING;
            found->device = devices_[next_++];
            found->adapter = adapter;
            return SCAN_STEP_DEVICE;
        }
        running_ = false;
        return SCAN_STEP_ENDED;
    }
    int EventDescriptor() const override { return running_ ? descriptor : -1; }
    void Cancel() override { running_ = false; }
    void GetStatus(scan_status *status) override
    {
        *status = end_;
        if (running_) {
            memset(status, 0, sizeof *status);
            status->state = SCAN_RUNNING;
            status->ms_left = 4000;
        }
        status->found = (int)next_;
    }
    bool PollLateAnswer(FoundDevice *) override { return false; }
    int CheckSetup(const device_info &request, setup_check *check) override
    {
        checked.push_back(request);
        memset(check, 0, sizeof *check);
        check->verdict = verdict;
        snprintf(check->message, sizeof check->message, "%s", message.c_str());
        check->adapter = adapter;
        return verdict;
    }
    bool Configure(const device_info &request, bool despiteFindings) override
    {
        configured.push_back({request, despiteFindings});
        return setup_may_be_sent(verdict, despiteFindings ? 1 : 0) && sendSucceeds;
    }
    // A batch: every request gets the verdict and message set above, and
    // is recorded as CheckSetup and Configure record one; the batches
    // themselves in order as well.
    std::vector<std::vector<device_info>> checkedBatches;
    std::vector<std::pair<std::vector<device_info>, bool>> configuredBatches;
    int CheckSetupBatch(const std::vector<device_info> &requests,
                        std::vector<setup_check> *checks) override
    {
        checkedBatches.push_back(requests);
        checked.insert(checked.end(), requests.begin(), requests.end());
        Judge(requests, checks);
        return requests.empty() ? -1 : verdict;
    }
    int ConfigureBatch(const std::vector<device_info> &requests, bool despiteFindings,
                       std::vector<setup_check> *checks, std::vector<bool> *sent) override
    {
        configuredBatches.push_back({requests, despiteFindings});
        Judge(requests, checks);
        const bool goes = setup_may_be_sent(verdict, despiteFindings ? 1 : 0) && sendSucceeds;
        sent->assign(requests.size(), goes);
        if (!goes)
            return -1;
        for (const device_info &request : requests)
            configured.push_back({request, despiteFindings});
        return (int)requests.size();
    }
    void Close() override {}

private:
    void Judge(const std::vector<device_info> &requests, std::vector<setup_check> *checks) const
    {
        checks->assign(requests.size(), setup_check());
        for (setup_check &check : *checks) {
            check.verdict = verdict;
            snprintf(check.message, sizeof check.message, "%s", message.c_str());
            check.adapter = adapter;
        }
    }

    std::vector<device_info> devices_;
    scan_status end_;
    size_t next_ = 0;
    bool running_ = false;
};

} // namespace uitest

#endif
