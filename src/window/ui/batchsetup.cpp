// batchsetup.cpp - the plain logic of a batch set-up and of Undo.
#include "ui/batchsetup.h"

#include <string.h>

#include <algorithm>

#include <wx/defs.h>

#include "textforms.h"
#include "ui/searchprogress.h"
#include "ui/showntext.h"

namespace {

// Keeps an address once; 0.0.0.0 is no address anyone uses.
void AddUsed(const char *text, std::vector<uint32_t> *used)
{
    uint32_t address;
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

// "ONSET 0012AB34", as the countdown and the library's outcome lines name
// a device.
wxString DeviceName(const device_info &device)
{
    return DeviceText(device.product) + wxT(" ") + DeviceText(device.serial);
}

} // namespace

const device_info *FindRecord(const device_info &device, const std::deque<FoundDevice> &records)
{
    for (const FoundDevice &found : records)
        if (same_device(&found.device, &device) == 1)
            return &found.device;
    return nullptr;
}

std::vector<uint32_t> UsedAddresses(const std::deque<FoundDevice> &records)
{
    std::vector<uint32_t> used;
    for (const FoundDevice &found : records) {
        AddUsed(found.device.ip, &used);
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
                    wxString *error)
{
    requests->clear();
    error->clear();
    std::vector<uint32_t> addresses(devices.size());
    char reason[SETUP_RANGE_TEXT_LEN] = "";
    if (setup_address_range(start, netmask, used.data(), (int)used.size(), addresses.data(),
                            (int)addresses.size(), reason, sizeof reason)
        != (int)addresses.size()) {
        *error = reason[0] != '\0' ? AsSentence(reason)
                                   : wxString(wxT("The addresses could not be worked out."));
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

wxString RequestSettingsText(const device_info &request)
{
    if (request.dhcp)
        return wxT("DHCP");
    uint32_t mask;
    if (ipv4_from_text(request.netmask, &mask) != 0)
        return DeviceText(request.ip);
    return wxString::Format(wxT("%s/%d"), DeviceText(request.ip),
                            PrefixLength(setup_netmask(mask)));
}

SetupReview ReviewBatch(int verdict, const std::vector<device_info> &requests,
                        const std::vector<setup_check> &checks)
{
    // The one rule for what may be sent decides, as for one device; its
    // words are replaced by those of every device below.
    setup_check none;
    memset(&none, 0, sizeof none);
    SetupReview review = ReviewSetup(verdict, none);
    if (review.decision == SetupDecision::Refuse && verdict != SETUP_REFUSED)
        return review; // could not be judged: ReviewSetup says so
    wxString findings;
    for (size_t i = 0; i < requests.size() && i < checks.size(); i++) {
        if (checks[i].message[0] == '\0')
            continue;
        if (!findings.empty())
            findings += wxT("\n");
        findings += DeviceName(requests[i]) + wxT(":\n")
                    + ReviewSetup(checks[i].verdict, checks[i]).findings;
    }
    review.findings = findings;
    if (review.decision == SetupDecision::Ask)
        review.box.text = findings + wxT("\n\n") + kSendAnywayQuestion;
    else if (review.decision == SetupDecision::Refuse)
        review.box.text =
            findings.empty() ? wxString(wxT("The new settings cannot be sent.")) : findings;
    return review;
}

std::vector<device_info> RestoringRequests(const std::vector<device_info> &before)
{
    // The record as the device reported it is the request that restores
    // it: the same identity, DHCP flag, address, mask and broadcast.
    return before;
}

wxString BatchSettleProgressText(int devices, long long msLeft)
{
    return wxString::Format(wxT("Waiting for %d devices to take their new settings: %d s"), devices,
                            WholeSecondsLeft(msLeft));
}

Notice BatchSummary(const std::vector<device_info> &requests,
                    const std::vector<device_info> &before, int notSent,
                    const std::deque<FoundDevice> &records)
{
    int confirmed = 0;
    wxString unconfirmed;
    for (size_t i = 0; i < requests.size(); i++) {
        const device_info *after = FindRecord(requests[i], records);
        char text[512];
        const device_info *was = i < before.size() ? &before[i] : nullptr;
        if (setup_outcome_text(&requests[i], was, after, text, sizeof text) == 1) {
            confirmed++;
            continue;
        }
        unconfirmed += wxT("\n") + AsSentence(text);
    }
    const int total = (int)requests.size() + notSent;
    wxString summary = wxString::Format(wxT("%d of %d devices set."), confirmed, total);
    if (!unconfirmed.empty())
        summary += wxT("\n\nNot confirmed:") + unconfirmed;
    if (notSent > 0)
        summary += wxString::Format(wxT("\n\n%d could not be sent (see the log)."), notSent);
    const bool allSet = confirmed == total;
    return Notice{summary, wxOK | (allSet ? wxICON_INFORMATION : wxICON_WARNING)};
}
