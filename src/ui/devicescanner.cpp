// devicescanner.cpp - the library's step-wise scan behind the window's seam.
#include "ui/devicescanner.h"

#include <stddef.h>

bool LibraryScanner::Begin()
{
    return scan_begin(NULL) == 0;
}

int LibraryScanner::Step(int maxWaitMs, device_info *device)
{
    return scan_step(maxWaitMs, device);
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
bool LibraryScanner::PollLateAnswer(device_info *device)
{
    device_info *answer = NULL;
    int count = 0;
    if (poll_device_answer(&answer, &count) != 1)
        return false;
    *device = answer[0];
    free_device_list(&answer);
    return true;
}

void LibraryScanner::Close()
{
    close_interfaces();
}
