// batchsetup.h - what the window needs to give several devices new settings
// at once, and to undo the last change: the requests of a batch (DHCP for
// all, or static addresses taken in list order from a range), the one
// question for all its findings, the countdown line, the summary after the
// rescan, and the requests that restore the settings devices had before.
// Plain code: no window needed.
#ifndef BATCHSETUP_H
#define BATCHSETUP_H

#include <stdint.h>

#include <deque>
#include <vector>

#include <wx/string.h>

#include "devicescanner.h"
#include "ui/setupreview.h"

// The record of the same device (serial and MAC) among records; null when
// it is not there.
const device_info *FindRecord(const device_info &device, const std::deque<FoundDevice> &records);

// The addresses a range must skip: the one each device on the list reports
// and the workstation's own on each adapter a device answered on (host
// order, each once, in the order met).
std::vector<uint32_t> UsedAddresses(const std::deque<FoundDevice> &records);

// One request per device, in the order given: DHCP on, the rest as the
// device reports it (an empty broadcast: the library derives one).
std::vector<device_info> DhcpRequests(const std::vector<device_info> &devices);

// One request per device, in the order given: DHCP off, the next free
// address of the range from start in the subnet of start and netmask
// (setup_address_range, skipping used), that mask, the broadcast derived.
// False with the library's reason in *error (requests left empty) when the
// range cannot hold them all.
bool StaticRequests(const std::vector<device_info> &devices, uint32_t start, uint32_t netmask,
                    const std::vector<uint32_t> &used, std::vector<device_info> *requests,
                    wxString *error);

// The new settings of a request as the batch dialog lists them:
// "198.18.0.40/24" or "DHCP".
wxString RequestSettingsText(const device_info &request);

// The review of a whole batch: its verdict (check_setup_batch's, -1 when it
// could not be judged) decides as for one device; the findings of every
// device that has any, each under the device's name, go into one box.
SetupReview ReviewBatch(int verdict, const std::vector<device_info> &requests,
                        const std::vector<setup_check> &checks);

// The requests that give each device the settings its record showed before
// a change: DHCP, address, mask and broadcast as they were.  An undo sends
// them through the same checks as any batch.
std::vector<device_info> RestoringRequests(const std::vector<device_info> &before);

// The countdown line while a batch of devices applies its settings.
wxString BatchSettleProgressText(int devices, long long msLeft);

// The box after the rescan that follows a batch: how many of the requests
// sent are confirmed (setup_confirmed on the device's new record), then
// each one that is not, in the library's words (setup_outcome_text), and
// how many could not be sent.  before[i] is request i's device as it was
// (same order); records are those of the rescan.
Notice BatchSummary(const std::vector<device_info> &requests,
                    const std::vector<device_info> &before, int notSent,
                    const std::deque<FoundDevice> &records);

#endif // BATCHSETUP_H
