// devicescanner.h - the main window's one way to the devices on the
// network: a scan driven in steps from the event loop, the devices that
// answer after it, and the set-up of one device with the checks before it.
// Two implementations, chosen when the program is built (CreateDeviceScanner):
// on Linux, AgentScanner (agentscanner.h) relays every call to
// zmifsetup-agent, the small program that alone holds the capture right,
// so that the window never opens a capture; on Windows, where the capture
// driver needs no right per program, LibraryScanner runs the device link
// library in this process.
#ifndef DEVICESCANNER_H
#define DEVICESCANNER_H

#include <memory>
#include <string>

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
    // The cause of a failed scan (status from GetStatus) in the library's
    // manner: one line, lower case first, no full stop, the remedy after a
    // colon.  "" when the status is no failure.  By default the library's
    // own words (scan_failure_text).
    virtual std::string FailureText(const scan_status &status);
};

// Failures of a scan beyond the library's enum scan_failure, in
// scan_status.failure: the process that scans for the window could not be
// started (or ended before the scan began), or it ended or stopped
// answering while the scan ran.
enum WindowScanFailure {
    SCAN_FAILURE_AGENT_START = 100,
    SCAN_FAILURE_AGENT_LOST
};

#ifdef _WIN32
// The device link library's step-wise scan, checks and set-up, in this
// process.  Windows only: on Linux the window never captures itself.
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
#endif

// The window's seam for this platform: through the agent found beside the
// program (Linux), or the library in this process (Windows).
std::unique_ptr<DeviceScanner> CreateDeviceScanner();

// Whether a request with this verdict may be sent: always when nothing
// stands against it, after a conflict or a warning only despite them,
// never when refused or not judged.
bool SetupMayBeSent(int verdict, bool despiteFindings);

#endif // DEVICESCANNER_H
