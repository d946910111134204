// batchplan.h - giving several devices new settings at once, and undoing
// the last change: the requests of a batch (DHCP for all, or static
// addresses taken in list order from a range), and the summary after the
// rescan.  Plain C++, no window needed.
#ifndef WINDOW_LOGIC_BATCHPLAN_H
#define WINDOW_LOGIC_BATCHPLAN_H

#include <stdint.h>

#include <deque>
#include <string>
#include <vector>

#include "devicescanner.h"
#include "logic/message.h"

// The record of the same device (serial and MAC) among records; null when
// it is not there.
const device_info *FindRecord(const device_info &device, const std::deque<FoundDevice> &records);

// The record of the device named by serial and MAC among records; -1 when
// it is not there.
int FindDeviceRecord(const std::deque<FoundDevice> &records, const device_info &device);

// The addresses a range must skip: the one each device on the list reports
// and the workstation's own on each adapter a device answered on (host
// order, each once, in the order met).
std::vector<uint32_t> UsedAddresses(const std::deque<FoundDevice> &records);

// The same for a batch of these devices: the addresses they hold now are
// free for them, since each gives its own up.
std::vector<uint32_t> UsedAddressesBesides(const std::deque<FoundDevice> &records,
                                           const std::vector<device_info> &batch);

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
                    std::string *error);

// The new settings of a request as the batch dialog lists them:
// "198.18.0.40/24" or "DHCP".
std::string RequestSettingsText(const device_info &request);

// The requests that give each device the settings its record showed before
// a change: DHCP, address, mask and broadcast as they were.  An undo sends
// them through the same checks as any batch.
std::vector<device_info> RestoringRequests(const std::vector<device_info> &before);

// The box after the rescan that follows a batch: how many of the requests
// sent are confirmed (setup_confirmed on the device's new record), then
// each one that is not, in the library's words (setup_outcome_text), and
// how many could not be sent.  before[i] is request i's device as it was
// (same order); records are those of the rescan.
Message BatchSummaryMessage(const std::vector<device_info> &requests,
                            const std::vector<device_info> &before, int notSent,
                            const std::deque<FoundDevice> &records);

#endif // WINDOW_LOGIC_BATCHPLAN_H
