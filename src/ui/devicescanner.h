// devicescanner.h - the main window's one way to the devices on the
// network: a scan driven in steps from the event loop, the devices that
// answer after it, and the set-up of one device with the checks before it.
// LibraryScanner runs the device link library in this process; another
// implementation can relay the same calls and their results (device with
// its adapter, progress, end, verdict, outcome) from a process of its own.
#ifndef DEVICESCANNER_H
#define DEVICESCANNER_H

#include "devlink.h"

// A device as the window lists it: the record it reported and the adapter
// its answer arrived on (zeroed when that is not known).
struct FoundDevice {
    device_info device;
    adapter_info adapter;
};

class DeviceScanner
{
public:
    virtual ~DeviceScanner() {}

    // Begins a scan, forgetting the previous one.  False when it could not
    // begin (no usable adapter); GetStatus then tells why.
    virtual bool Begin() = 0;
    // Advances the running scan by at most maxWaitMs milliseconds (0: only
    // what has arrived).  SCAN_STEP_DEVICE with *found filled in,
    // SCAN_STEP_NOTHING, or SCAN_STEP_ENDED once the scan has ended.
    virtual int Step(int maxWaitMs, FoundDevice *found) = 0;
    // Ends a running scan now, keeping what it found.
    virtual void Cancel() = 0;
    // The state of the current or last scan: found, time left, failure,
    // dropped frames.
    virtual void GetStatus(scan_status *status) = 0;
    // One device that answered after the scan, without waiting; false when
    // none did (or no scan ran).
    virtual bool PollLateAnswer(FoundDevice *found) = 0;
    // Judges a set-up request (a device's record with the new settings)
    // against the devices found so far, sending nothing: fills *check and
    // returns its verdict (enum setup_verdict), or -1 when it could not be
    // judged.
    virtual int CheckSetup(const device_info &request, setup_check *check) = 0;
    // Sends the request when its check allows: never after a refusal,
    // after a conflict or a warning only when despiteFindings says that
    // the user chose to send all the same.  True once the request went out.
    virtual bool Configure(const device_info &request, bool despiteFindings) = 0;
    // Forgets the scan and releases the adapters.
    virtual void Close() = 0;
};

// The device link library's step-wise scan, checks and set-up, in this
// process.
class LibraryScanner : public DeviceScanner
{
public:
    bool Begin() override;
    int Step(int maxWaitMs, FoundDevice *found) override;
    void Cancel() override;
    void GetStatus(scan_status *status) override;
    bool PollLateAnswer(FoundDevice *found) override;
    int CheckSetup(const device_info &request, setup_check *check) override;
    bool Configure(const device_info &request, bool despiteFindings) override;
    void Close() override;
};

// Whether a request with this verdict may be sent: always when nothing
// stands against it, after a conflict or a warning only despite them,
// never when refused or not judged.
bool SetupMayBeSent(int verdict, bool despiteFindings);

#endif // DEVICESCANNER_H
