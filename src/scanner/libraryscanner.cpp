// devicescanner.cpp - the window's seam: what both implementations share,
// the choice between them, and the in-process one (Windows).
#include "devicescanner.h"

#include <stddef.h>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#ifndef _WIN32
#include "agentscanner.h"
#endif

std::string DeviceScanner::FailureText(const scan_status &status)
{
    char text[512];
    if (scan_failure_text(&status, text, sizeof text) != 0)
        return std::string();
    return text;
}

// Chosen when the program is built, so that no setting or mistake can
// bring the in-process capture back where the agent holds the right.
std::unique_ptr<DeviceScanner> CreateDeviceScanner()
{
#ifdef _WIN32
    return std::unique_ptr<DeviceScanner>(new LibraryScanner);
#else
    // The agent lies beside the program (a build tree) or in the
    // installation's libexec folder, both found from the program's own
    // folder.
    const wxString folder = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
    return std::unique_ptr<DeviceScanner>(new AgentScanner(folder.utf8_string()));
#endif
}

bool SetupMayBeSent(int verdict, bool despiteFindings)
{
    switch (verdict) {
    case SETUP_OK: return true;
    case SETUP_WARNING:
    case SETUP_CONFLICT: return despiteFindings;
    default: return false;
    }
}

#ifdef _WIN32

namespace {

// The adapter goes with the device, as a relay from another process would
// deliver it; an unknown adapter stays zeroed.
void FillFound(const device_info &device, FoundDevice *found)
{
    found->device = device;
    device_adapter(&found->device, &found->adapter);
}

} // namespace

bool LibraryScanner::Begin()
{
    return scan_begin(NULL) == 0;
}

int LibraryScanner::Step(int maxWaitMs, FoundDevice *found)
{
    device_info device;
    const int result = scan_step(maxWaitMs, &device);
    if (result == SCAN_STEP_DEVICE)
        FillFound(device, found);
    return result;
}

void LibraryScanner::Cancel()
{
    scan_cancel();
}

void LibraryScanner::GetStatus(scan_status *status)
{
    scan_get_status(status);
}

// The library appends a late answer to a caller's array by reallocation.
// The window keeps its records in an array of its own, whose indexes its
// rows carry, so the answer arrives in a one-record array of its own and
// is copied out.
bool LibraryScanner::PollLateAnswer(FoundDevice *found)
{
    device_info *answer = NULL;
    int count = 0;
    if (poll_device_answer(&answer, &count) != 1)
        return false;
    FillFound(answer[0], found);
    free_device_list(&answer);
    return true;
}

int LibraryScanner::CheckSetup(const device_info &request, setup_check *check)
{
    return check_setup(&request, check);
}

// Checked again here, as a relay in another process must check what it is
// asked to send: the caller's word alone never sends a refused request.
bool LibraryScanner::Configure(const device_info &request, bool despiteFindings)
{
    setup_check check;
    if (!SetupMayBeSent(check_setup(&request, &check), despiteFindings)) {
        wxLogError(wxT("Not sent: %s"), wxString::FromUTF8(check.message));
        return false;
    }
    device_info record = request; // configure_device may complete the record
    return configure_device(&record) == 0;
}

void LibraryScanner::Close()
{
    close_interfaces();
}

#endif // _WIN32
