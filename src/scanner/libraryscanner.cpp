// libraryscanner.cpp - the in-process scanner: each call is the library's.
#include "libraryscanner.h"

#include <stddef.h>

#include <string>
#include <utility>

namespace {

// The adapter goes with the device, as a relay from another process would
// deliver it; an unknown adapter stays zeroed.
void FillFound(const device_info &device, FoundDevice *found)
{
    found->device = device;
    device_adapter(&found->device, &found->adapter);
}

} // namespace

LibraryScanner::LibraryScanner(ScannerLog log) : m_log(std::move(log))
{
}

bool LibraryScanner::Begin()
{
    return scan_begin(NULL) == 0;
}

int LibraryScanner::Step(int maxWaitMs, FoundDevice *found)
{
    FoundDevice taken = {};
    const int result = scan_step_with(maxWaitMs, &taken.device, &taken.adapter);
    if (result == SCAN_STEP_DEVICE)
        *found = taken;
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
// The caller keeps its records in an array of its own, whose indexes its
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
    const int sending = configure_checked(&request, despiteFindings ? 1 : 0, &check, NULL);
    if (sending == SETUP_NOT_ALLOWED || sending == SETUP_KEPT_BACK) {
        if (m_log)
            m_log(ScannerNote::Error, std::string("Not sent: ") + check.message);
        return false;
    }
    return sending == SETUP_SENT;
}

bool LibraryScanner::BatchSizeAllowed(size_t count)
{
    if (count > 0 && count <= (size_t)kMaxScannerBatch)
        return true;
    if (m_log)
        m_log(ScannerNote::Error, "A batch holds 1 to " + std::to_string(kMaxScannerBatch)
                                      + " devices, not " + std::to_string(count) + ".");
    return false;
}

int LibraryScanner::CheckSetupBatch(const std::vector<device_info> &requests,
                                    std::vector<setup_check> *checks)
{
    checks->assign(requests.size(), setup_check());
    if (!BatchSizeAllowed(requests.size()))
        return -1;
    return check_setup_batch(requests.data(), (int)requests.size(), checks->data());
}

// The library checks the batch again before it sends any of it.
int LibraryScanner::ConfigureBatch(const std::vector<device_info> &requests, bool despiteFindings,
                                   std::vector<setup_check> *checks, std::vector<bool> *sent)
{
    checks->assign(requests.size(), setup_check());
    sent->assign(requests.size(), false);
    if (!BatchSizeAllowed(requests.size()))
        return -1;
    std::vector<int> flags(requests.size(), 0);
    const int result =
        configure_device_batch(requests.data(), (int)requests.size(), despiteFindings ? 1 : 0,
                               checks->data(), flags.data());
    if (result < 0) {
        const std::string why = BatchKeptBackText(requests, *checks, despiteFindings);
        if (m_log)
            m_log(ScannerNote::Error,
                  why.empty() ? "Not sent: the batch could not be checked." : why);
        return -1;
    }
    for (size_t i = 0; i < flags.size(); i++)
        (*sent)[i] = flags[i] != 0;
    return result;
}

void LibraryScanner::Close()
{
    close_interfaces();
}
