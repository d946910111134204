// devicescanner.h - the main window's one way to the devices on the
// network: a scan driven in steps from the event loop, and the devices
// that answer after it.  LibraryScanner runs the device link library in
// this process; another implementation can relay the same calls and their
// results (device, progress, end) from a process of its own.
#ifndef DEVICESCANNER_H
#define DEVICESCANNER_H

#include "devlink.h"

class DeviceScanner
{
public:
    virtual ~DeviceScanner() {}

    // Begins a scan, forgetting the previous one.  False when it could not
    // begin (no usable adapter); GetStatus then tells why.
    virtual bool Begin() = 0;
    // Advances the running scan by at most maxWaitMs milliseconds (0: only
    // what has arrived).  SCAN_STEP_DEVICE with *device filled in,
    // SCAN_STEP_NOTHING, or SCAN_STEP_ENDED once the scan has ended.
    virtual int Step(int maxWaitMs, device_info *device) = 0;
    // Ends a running scan now, keeping what it found.
    virtual void Cancel() = 0;
    // The state of the current or last scan: found, time left, failure,
    // dropped frames.
    virtual void GetStatus(scan_status *status) = 0;
    // One device that answered after the scan, without waiting; false when
    // none did (or no scan ran).
    virtual bool PollLateAnswer(device_info *device) = 0;
    // Forgets the scan and releases the adapters.
    virtual void Close() = 0;
};

// The device link library's step-wise scan, in this process.
class LibraryScanner : public DeviceScanner
{
public:
    bool Begin() override;
    int Step(int maxWaitMs, device_info *device) override;
    void Cancel() override;
    void GetStatus(scan_status *status) override;
    bool PollLateAnswer(device_info *device) override;
    void Close() override;
};

#endif // DEVICESCANNER_H
