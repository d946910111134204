// devicescanner.h - one way to the devices on the network for a program
// with an event loop: a scan driven in steps, the devices that answer
// after it, and the set-up of one device with the checks before it.
// Plain C++ without a toolkit: what a scanner has to say beyond its
// answers goes to a ScannerLog the program gives it.
//
// Two implementations: AgentScanner (agentscanner.h) relays every call to
// zmifsetup-agent, the small program that alone holds the capture right,
// so that the calling process never opens a capture; LibraryScanner
// (libraryscanner.h) runs the device link library in the calling process.
// The build picks the one CreateDeviceScanner makes for the platform (the
// agent on Linux, the library on Windows, where the capture driver needs
// no right per program).
#ifndef DEVICESCANNER_H
#define DEVICESCANNER_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devlink.h"

// The most set-up requests one batch may hold: the agent's limit, kept by
// both scanners, so that a program behaves alike on every platform.
const int kMaxScannerBatch = 256;

// A device as a program lists it: the record it reported and the adapter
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
    // A descriptor that becomes readable when the running scan has news
    // for Step (a device, its progress, its end), so that a program's loop
    // can sleep until then instead of stepping on a short timer; a slow
    // step is still due for what only time brings (a scanner that went
    // silent).  -1 while the scanner has none, holds news that Step has
    // not handed over yet, or has work of its own that is due at a time (a
    // request to send again, an agent still starting): the program then
    // steps on its timer.  By default -1.
    virtual int EventDescriptor() const;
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
    // Sends the request when its check allows (setup_may_be_sent): never
    // after a refusal, after a conflict or a warning only when
    // despiteFindings says that the user chose to send all the same.  True
    // once the request went out.
    virtual bool Configure(const device_info &request, bool despiteFindings) = 0;
    // Judges requests that are to be sent together (a selection set up at
    // once) against the devices found so far and against each other
    // (check_setup_batch: two requests giving one address conflict),
    // sending nothing: fills *checks with one check per request, in order,
    // and returns the batch's verdict, the most serious of them; -1 when it
    // could not be judged, also for an empty batch or one of more than
    // kMaxScannerBatch requests (said through the log).
    virtual int CheckSetupBatch(const std::vector<device_info> &requests,
                                std::vector<setup_check> *checks) = 0;
    // Sends a batch whole, or nothing of it: checks it again as
    // CheckSetupBatch does (into *checks), and only when setup_may_be_sent
    // allows every request (despiteFindings as for Configure) sends one
    // request per device, back to back.  *sent gets one flag per request:
    // true once its request went out.  Returns the number sent; -1 when
    // nothing was sent, with the reason in the log.
    virtual int ConfigureBatch(const std::vector<device_info> &requests, bool despiteFindings,
                               std::vector<setup_check> *checks, std::vector<bool> *sent) = 0;
    // Forgets the scan and releases the adapters.
    virtual void Close() = 0;
    // The cause of a failed scan (status from GetStatus) in the library's
    // manner: one line, lower case first, no full stop, the remedy after a
    // colon.  "" when the status is no failure.  By default the library's
    // own words (scan_failure_text).
    virtual std::string FailureText(const scan_status &status);
    // The adapters of the current or last scan that have no link, one line
    // each in the library's words ("zmeth0: no link: is the cable plugged
    // in?", scan_link_text), joined by '\n'; "" when every adapter has one
    // (or the system does not tell).  For a scan that found no device: a
    // pulled cable is then the likely cause.  By default the library's.
    virtual std::string LinkText();
};

// "Not sent: " and why a batch was kept back, in the checks' words: the
// first request that may not go (despiteFindings as for Configure), its
// device and its findings.  "" when every request may go.
std::string BatchKeptBackText(const std::vector<device_info> &requests,
                              const std::vector<setup_check> &checks, bool despiteFindings);

// Failures of a scan beyond the library's enum scan_failure, in
// scan_status.failure: the process that scans could not be started (or
// ended before the scan began), or it ended or stopped answering while the
// scan ran.
enum ScannerFailure {
    SCAN_FAILURE_AGENT_START = 100,
    SCAN_FAILURE_AGENT_LOST
};

// What a scanner says beyond its answers, and how loud.
enum class ScannerNote {
    Error,   // the user must see it: a request that was not sent, an agent
             // that did not answer
    Warning, // worth a look: the agent ended between searches
    Detail,  // for the log: which agent was started, a refused request
};

// Where a scanner's notes go: one line of text (UTF-8, no line end).
using ScannerLog = std::function<void(ScannerNote note, const std::string &text)>;

// What the program tells the scanner it makes.
struct ScannerSetup {
    // The folder of the program's executable: the agent is looked for
    // beside it, then in the installation's libexec folder.
    std::string programDir;
    // Where notes go; none: they are dropped.
    ScannerLog log;
    // The segment of another machine: "[USER@]HOST[:PORT]" of a host whose
    // zmifsetup-agent ssh starts (the ssh command from ZMIF_SSH_COMMAND,
    // the agent's path there from ZMIF_REMOTE_AGENT).  Empty: this
    // computer's own adapters.
    std::string remoteHost;
};

// The scanner of this platform, chosen when the program is built, so that
// no setting or mistake can bring the in-process capture back where the
// agent holds the right.  Null when the setup asks for what the platform
// cannot do: a remote host where RemoteSegmentsAvailable() is false.
std::unique_ptr<DeviceScanner> CreateDeviceScanner(const ScannerSetup &setup);

// Whether this platform's scanner reaches other machines' segments
// through ssh (Linux: yes; Windows: not yet).
bool RemoteSegmentsAvailable();

#endif // DEVICESCANNER_H
