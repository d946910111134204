// batchsetup.h - a batch set-up as the toolkit shows it: the plan
// (logic/batchplan.h), the one question for all its findings, and the
// summary box after the rescan.
#ifndef BATCHSETUP_H
#define BATCHSETUP_H

#include <vector>

#include <wx/string.h>

#include "devicescanner.h"
#include "logic/batchplan.h"
#include "ui/searchprogress.h"
#include "ui/setupreview.h"

// The review of a whole batch: its verdict (check_setup_batch's, -1 when it
// could not be judged) decides as for one device; the findings of every
// device that has any, each under the device's name, go into one box.
SetupReview ReviewBatch(int verdict, const std::vector<device_info> &requests,
                        const std::vector<setup_check> &checks);

// The summary box after a batch's rescan (BatchSummaryMessage).
Notice BatchSummary(const std::vector<device_info> &requests,
                    const std::vector<device_info> &before, int notSent,
                    const std::deque<FoundDevice> &records);

#endif // BATCHSETUP_H
