// scripted_scanner.h - the window's seam played from a script instead of
// the network: a search hands its devices over one per step and ends with
// a given status; set-up requests get the verdict and message the test
// sets, and every request is recorded.
#ifndef TESTS_UI_SCRIPTED_SCANNER_H
#define TESTS_UI_SCRIPTED_SCANNER_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "devicescanner.h"

namespace uitest {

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
    void Close() override {}

private:
    std::vector<device_info> devices_;
    scan_status end_;
    size_t next_ = 0;
    bool running_ = false;
};

} // namespace uitest

#endif
