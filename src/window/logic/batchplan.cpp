// batchplan.cpp - the plain logic of a batch set-up and of Undo.
#include "logic/batchplan.h"

#include <string.h>

#include <algorithm>

#include "logic/progresstext.h"
#include "logic/windowtexts.h"
#include "textforms.h"

namespace {

// Keeps an address once; 0.0.0.0 is no address anyone uses.
void AddUsed(const char *text, std::vector<uint32_t> *used)
{
    uint32_t address;
    // The order of the tests matters: address is read only once the text has parsed. A field that
    // does not parse adds nothing to the list.
    if (ipv4_from_text(text, &address) != 0 || address == 0)
        return;
    if (std::find(used->begin(), used->end(), address) == used->end())
        used->push_back(address);
}

// Copies a dotted quad into a record's field (at most 15 characters).
void SetAddress(char (&field)[16], uint32_t address)
{
    const std::string text = zmtools::FormatIpv4(address);
    strncpy(field, text.c_str(), sizeof field - 1);
    field[sizeof field - 1] = '\0';
}

int PrefixLength(uint32_t mask)
{
    int bits = 0;
    while (bits < 32 && (mask & (0x80000000u >> bits)) != 0)
        bits++;
    return bits;
}

bool InBatch(const device_info &device, const std::vector<device_info> &batch)
{
    for (const device_info &member : batch)
        if (same_device(&member, &device) == 1)
            return true;
    return false;
}

} // namespace

const device_info *FindRecord(const device_info &device, const std::deque<FoundDevice> &records)
{
    const int record = FindDeviceRecord(records, device);
    // The pointer leads into the caller's deque. Appending records keeps it valid, but clearing
    // the deque does not, so it must not be kept across a new search.
    return record < 0 ? nullptr : &records[record].device;
}

int FindDeviceRecord(const std::deque<FoundDevice> &records, const device_info &device)
{
    for (size_t i = 0; i < records.size(); i++)
        if (same_device(&records[i].device, &device) == 1)
            return (int)i;
    return -1;
}

std::vector<uint32_t> UsedAddresses(const std::deque<FoundDevice> &records)
{
    return UsedAddressesBesides(records, {});
}

std::vector<uint32_t> UsedAddressesBesides(const std::deque<FoundDevice> &records,
                                           const std::vector<device_info> &batch)
{
    std::vector<uint32_t> used;
    for (const FoundDevice &found : records) {
        if (!InBatch(found.device, batch))
            AddUsed(found.device.ip, &used);
        // The adapter's address stays in use even when its device is in the batch, because only
        // the device gives its address up. Ten devices that answered on one adapter still add that
        // address once.
        if (found.adapter.has_ipv4)
            AddUsed(found.adapter.ip, &used);
    }
    return used;
}

std::vector<device_info> DhcpRequests(const std::vector<device_info> &devices)
{
    std::vector<device_info> requests = devices;
    for (device_info &request : requests) {
        request.dhcp = 1;
        request.broadcast[0] = '\0';
    }
    return requests;
}

bool StaticRequests(const std::vector<device_info> &devices, uint32_t start, uint32_t netmask,
                    const std::vector<uint32_t> &used, std::vector<device_info> *requests,
                    std::string *error)
{
    requests->clear();
    error->clear();
    std::vector<uint32_t> addresses(devices.size());
    // Starts empty so that the failure branch can tell whether the library wrote a reason; if it
    // did not, a general text is used.
    char reason[SETUP_RANGE_TEXT_LEN] = "";
    // Only a full count is a success. With three devices and a result of 2, nothing is built and
    // requests stays empty, so a caller never gets a partial batch.
    if (setup_address_range(start, netmask, used.data(), (int)used.size(), addresses.data(),
                            (int)addresses.size(), reason, sizeof reason)
        != (int)addresses.size()) {
        *error = reason[0] != '\0' ? AsSentenceText(reason) : std::string(wintext::kRangeUnknown);
        return false;
    }
    for (size_t i = 0; i < devices.size(); i++) {
        device_info request = devices[i];
        request.dhcp = 0;
        SetAddress(request.ip, addresses[i]);
        SetAddress(request.netmask, setup_netmask(netmask));
        request.broadcast[0] = '\0'; // derived from address and mask
        requests->push_back(request);
    }
    return true;
}

std::string RequestSettingsText(const device_info &request)
{
    if (request.dhcp)
        return "DHCP";
    uint32_t mask;
    // A mask that does not parse has no prefix length, so the address is shown alone.
    if (ipv4_from_text(request.netmask, &mask) != 0)
        return ShownField(request.ip);
    return ShownField(request.ip) + "/" + std::to_string(PrefixLength(setup_netmask(mask)));
}

std::vector<device_info> RestoringRequests(const std::vector<device_info> &before)
{
    // The record as the device reported it is the request that restores
    // it: the same identity, DHCP flag, address, mask and broadcast.
    return before;
}

// Looks up each request's device in the new records and lets setup_outcome_text judge it; a result
// of 1 counts as confirmed, and any other adds its text to the list. Requests that were not sent
// count in the total: with three requests, two of them confirmed, and notSent 1, the summary gets
// 2 and 4.
Message BatchSummaryMessage(const std::vector<device_info> &requests,
                            const std::vector<device_info> &before, int notSent,
                            const std::deque<FoundDevice> &records)
{
    int confirmed = 0;
    std::string unconfirmed;
    for (size_t i = 0; i < requests.size(); i++) {
        // Null when the device did not answer the rescan; it is passed on as null, so the outcome
        // text has to cover that case too.
        const device_info *after = FindRecord(requests[i], records);
        char text[512];
        const device_info *was = i < before.size() ? &before[i] : nullptr;
        if (setup_outcome_text(&requests[i], was, after, text, sizeof text) == 1) {
            confirmed++;
            continue;
        }
        unconfirmed += "\n" + AsSentenceText(text);
    }
    const int total = (int)requests.size() + notSent;
    std::string summary = TextF(wintext::kBatchSet, confirmed, total);
    if (!unconfirmed.empty())
        summary += std::string("\n\n") + wintext::kNotConfirmed + unconfirmed;
    if (notSent > 0)
        summary += "\n\n" + TextF(wintext::kNotSent, notSent);
    // Information needs every request confirmed and notSent at zero; one miss of either kind makes
    // the box a warning.
    return Message{summary, confirmed == total ? MessageKind::Information : MessageKind::Warning};
}
