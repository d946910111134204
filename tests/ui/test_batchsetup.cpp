// Several devices at once, as plain code: the requests of a batch (DHCP, or
// addresses from a range in list order, skipping those in use), the one
// question for all findings, the summary after the rescan, and the requests
// that undo a change.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <deque>
#include <string>
#include <vector>

#include "ui/batchsetup.h"

namespace {

// Checks the batch functions on hand-made records, with no dialog, scanner or network involved.
// Small builders turn text into addresses, device records, scan findings and check results. Found
// passes its record through Reported, so findings carry a broadcast address as a scan's records
// do, while the requests built by hand leave it empty. The shared tables kThree and kRangeCases
// are const, so no test depends on another having run first.
uint32_t Ip(const char *text)
{
    uint32_t address = 0;
    // EXPECT, not ASSERT: gtest's fatal macros return without a value and do not compile in a
    // function that returns one. A bad text fails the test, which then goes on.
    EXPECT_EQ(0, ipv4_from_text(text, &address)) << text;
    return address;
}

device_info Device(const char *serial, const char *ip, int dhcp = 0,
                   const char *mask = "255.255.255.0", const char *broadcast = "")
{
    device_info d;
    memset(&d, 0, sizeof d);
    snprintf(d.product, sizeof d.product, "ONSET");
    snprintf(d.serial, sizeof d.serial, "%s", serial);
    // The MAC ends with what follows the serial's first six characters: "0012AB0C" gives
    // 02:00:5e:10:00:0C. Serials here therefore need eight characters, and different endings make
    // different MACs.
    snprintf(d.mac, sizeof d.mac, "02:00:5e:10:00:%s", serial + 6);
    d.dhcp = dhcp;
    snprintf(d.ip, sizeof d.ip, "%s", ip);
    snprintf(d.netmask, sizeof d.netmask, "%s", mask);
    snprintf(d.broadcast, sizeof d.broadcast, "%s", broadcast);
    return d;
}

// A device's record as a scan reports it: with its broadcast address.
device_info Reported(device_info d)
{
    uint32_t ip = 0, mask = 0;
    // A broadcast address already given is kept, which the undo test needs for its record with
    // 198.18.0.127.
    if (d.broadcast[0] == '\0' && ipv4_from_text(d.ip, &ip) == 0 &&
        ipv4_from_text(d.netmask, &mask) == 0) {
        // The first octet sits in the top byte of the number, so the shifts by 24, 16 and 8 bring
        // the octets out in written order.
        const uint32_t b = setup_broadcast(ip, mask, 0);
        snprintf(d.broadcast, sizeof d.broadcast, "%u.%u.%u.%u", b >> 24, (b >> 16) & 255,
                 (b >> 8) & 255, b & 255);
    }
    return d;
}

// An empty adapterIp leaves has_ipv4 at 0, which stands for an adapter whose address is not known.
FoundDevice Found(const device_info &device, const char *adapterIp)
{
    FoundDevice found;
    // Has to come before the assignments, since it clears the whole structure, the device record
    // included.
    memset(&found, 0, sizeof found);
    found.device = Reported(device);
    if (adapterIp[0] != '\0') {
        found.adapter.has_ipv4 = 1;
        snprintf(found.adapter.ip, sizeof found.adapter.ip, "%s", adapterIp);
    }
    return found;
}

// Neither the serials (0C, 0A, 0B) nor the addresses ascend, so a function that sorted its devices
// would fail the order checks. The last one has no address yet.
const std::vector<device_info> kThree = {Device("0012AB0C", "198.18.0.12"),
                                         Device("0012AB0A", "198.18.0.10"),
                                         Device("0012AB0B", "0.0.0.0")};

// One run of StaticRequests over kThree. A case that succeeds must list three expected addresses,
// because the test reads one for each request.
struct RangeCase {
    const char *name;
    const char *start;
    const char *mask;
    std::vector<const char *> used;
    std::vector<const char *> expected; // empty: an error
    const char *error;
};

const RangeCase kRangeCases[] = {
    {"in order from the start",
     "198.18.0.40",
     "255.255.255.0",
     {},
     {"198.18.0.40", "198.18.0.41", "198.18.0.42"},
     ""},
    {"used addresses skipped",
     "198.18.0.40",
     "255.255.255.0",
     {"198.18.0.41", "198.18.0.43"},
     {"198.18.0.40", "198.18.0.42", "198.18.0.44"},
     ""},
    {"the network address skipped",
     "198.18.0.0",
     "255.255.255.0",
     {},
     {"198.18.0.1", "198.18.0.2", "198.18.0.3"},
     ""},
    {"an empty mask is /24",
     "198.18.0.40",
     "0.0.0.0",
     {},
     {"198.18.0.40", "198.18.0.41", "198.18.0.42"},
     ""},
    {"a wider mask crosses a /24",
     "198.18.0.254",
     "255.255.254.0",
     {},
     {"198.18.0.254", "198.18.0.255", "198.18.1.0"},
     ""},
    {"the subnet ends first",
     "198.18.0.252",
     "255.255.255.0",
     {"198.18.0.253"},
     {},
     "198.18.0.0/24 ends after 2 free addresses from 198.18.0.252: 3 are needed."},
};

TEST(BatchSetup, StaticAddressesFollowTheListOrder)
{
    for (const RangeCase &c : kRangeCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> used;
        for (const char *u : c.used)
            used.push_back(Ip(u));
        std::vector<device_info> requests;
        std::string error;
        const bool ok = StaticRequests(kThree, Ip(c.start), Ip(c.mask), used, &requests, &error);
        EXPECT_EQ(!c.expected.empty(), ok);
        EXPECT_EQ(std::string(c.error), error);
        if (!ok) {
            // All or nothing: when the range is too short, the devices that could still have had
            // an address get no request either.
            EXPECT_TRUE(requests.empty());
            continue;
        }
        // Fatal, because the lines below index both lists by the same number.
        ASSERT_EQ(kThree.size(), requests.size());
        for (size_t i = 0; i < requests.size(); i++) {
            EXPECT_STREQ(kThree[i].serial, requests[i].serial) << i;
            EXPECT_STREQ(kThree[i].mac, requests[i].mac) << i;
            EXPECT_EQ(0, requests[i].dhcp) << i;
            EXPECT_STREQ(c.expected[i], requests[i].ip) << i;
            EXPECT_STREQ("", requests[i].broadcast) << i;
        }
        // The request carries the mask really applied: a zero mask goes out as 255.255.255.0.
        EXPECT_STREQ(strcmp(c.mask, "0.0.0.0") == 0 ? "255.255.255.0" : c.mask,
                     requests[0].netmask);
    }
}

TEST(BatchSetup, DhcpForAllKeepsTheOrder)
{
    std::vector<device_info> devices = kThree;
    // The records of kThree have no broadcast address; without this one, the check for an empty
    // broadcast below would pass even if DhcpRequests merely copied the field.
    snprintf(devices[0].broadcast, sizeof devices[0].broadcast, "198.18.0.255");
    const std::vector<device_info> requests = DhcpRequests(devices);
    ASSERT_EQ(devices.size(), requests.size());
    for (size_t i = 0; i < requests.size(); i++) {
        EXPECT_STREQ(devices[i].serial, requests[i].serial);
        EXPECT_EQ(1, requests[i].dhcp);
        EXPECT_STREQ("", requests[i].broadcast);
        EXPECT_EQ(wxString("DHCP"), RequestSettingsText(requests[i]));
    }
}

TEST(BatchSetup, UsedAddressesAreTheListsAndTheWorkstations)
{
    const std::deque<FoundDevice> records = {
        Found(Device("0012AB0A", "198.18.0.10"), "198.18.0.1"),
        Found(Device("0012AB0B", "0.0.0.0"), "198.18.0.1"),   // no address: nothing used
        Found(Device("0012AB0C", "198.18.0.10"), ""),         // twice, adapter unknown
        Found(Device("0012AB0D", "10.0.0.5", 1), "10.0.0.1"), // DHCP holds its lease
    };
    // The comparison includes the order: each record gives its device's address, then its
    // adapter's, and an address seen before is not added again. So the second record adds nothing,
    // its adapter being known from the first.
    const std::vector<uint32_t> expected = {Ip("198.18.0.10"), Ip("198.18.0.1"), Ip("10.0.0.5"),
                                            Ip("10.0.0.1")};
    EXPECT_EQ(expected, UsedAddresses(records));
    EXPECT_TRUE(UsedAddresses({}).empty());
}

TEST(BatchSetup, SettingsTextOfARequest)
{
    EXPECT_EQ(wxString("198.18.0.40/24"), RequestSettingsText(Device("0012AB0A", "198.18.0.40")));
    EXPECT_EQ(wxString("10.1.2.3/16"),
              RequestSettingsText(Device("0012AB0A", "10.1.2.3", 0, "255.255.0.0")));
}

// Undo sends each device its record from before; the device that reports
// that record again is confirmed, whatever it had (DHCP, an address, a
// broadcast of its own), and one that kept the new settings is not.
TEST(BatchSetup, UndoRestoresTheRecordsFromBefore)
{
    // Three kinds of record: a fixed address, DHCP with a lease, and a broadcast address that
    // differs from the one the mask gives.
    const std::vector<device_info> before = {
        Reported(Device("0012AB0A", "198.18.0.10")),
        Reported(Device("0012AB0B", "198.18.0.11", 1, "255.255.0.0")),
        Reported(Device("0012AB0C", "198.18.0.12", 0, "255.255.255.0", "198.18.0.127")),
    };
    const std::vector<device_info> requests = RestoringRequests(before);
    ASSERT_EQ(before.size(), requests.size());
    for (size_t i = 0; i < before.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(before[i].serial, requests[i].serial);
        EXPECT_STREQ(before[i].mac, requests[i].mac);
        EXPECT_EQ(1, setup_confirmed(&requests[i], &before[i]));
        // Same serial, and so the same MAC, but the new address: only the settings can make
        // setup_confirmed say no.
        const device_info changed = Reported(Device(before[i].serial, "198.18.0.40"));
        EXPECT_EQ(0, setup_confirmed(&requests[i], &changed));
    }
}

TEST(BatchSetup, SummaryCountsAndNamesWhatIsNotConfirmed)
{
    const std::vector<device_info> before = {Reported(Device("0012AB0A", "198.18.0.10")),
                                             Reported(Device("0012AB0B", "198.18.0.11")),
                                             Reported(Device("0012AB0C", "198.18.0.12"))};
    const std::vector<device_info> requests = {Device("0012AB0A", "198.18.0.40"),
                                               Device("0012AB0B", "198.18.0.41"),
                                               Device("0012AB0C", "198.18.0.42")};
    // The findings come in another order than the requests, so the summary has to match them by
    // device and not by position.
    std::deque<FoundDevice> all = {Found(requests[2], ""), Found(requests[0], ""),
                                   Found(requests[1], "")};
    Notice notice = BatchSummary(requests, before, 0, all);
    EXPECT_EQ(wxString("3 of 3 devices set."), notice.text);
    // The style may hold button flags too; the mask leaves only the icon.
    EXPECT_EQ(wxICON_INFORMATION, notice.style & wxICON_MASK);

    // One kept its old address, one did not answer, one was not sent.
    std::deque<FoundDevice> some = {Found(requests[0], ""), Found(before[1], "")};
    // The total is the three requests plus the one not sent, hence "1 of 4".
    notice = BatchSummary(requests, before, 1, some);
    EXPECT_EQ(std::string("1 of 4 devices set.\n\nNot confirmed:\n"
                          "ONSET 0012AB0B did not take the new settings: it still reports "
                          "198.18.0.11/24.\n"
                          "ONSET 0012AB0C did not answer the new scan: whether it took the new "
                          "settings is not known.\n\n"
                          "1 could not be sent (see the log)."),
              notice.text.ToStdString());
    EXPECT_EQ(wxICON_WARNING, notice.style & wxICON_MASK);
}

setup_check Check(int verdict, const char *message)
{
    setup_check check;
    memset(&check, 0, sizeof check);
    check.verdict = verdict;
    snprintf(check.message, sizeof check.message, "%s", message);
    return check;
}

TEST(BatchSetup, OneQuestionForAllFindings)
{
    const std::vector<device_info> requests = {Device("0012AB0A", "198.18.0.40"),
                                               Device("0012AB0B", "198.18.0.40")};
    // Findings come without a capital or a full stop; the box adds both, as "of 0012AB0A" becoming
    // "Of 0012AB0A." shows.
    const char kAlso[] = "198.18.0.40 is also given to ONSET, serial 0012AB0B in this batch";
    // The entries of checks belong to the requests at the same positions, and verdict is the one
    // for the whole batch. The last case shows that it counts by itself: -1 refuses although each
    // single check is SETUP_OK.
    struct Case {
        const char *name;
        int verdict;
        std::vector<setup_check> checks;
        SetupDecision decision;
        const char *box;
    } cases[] = {
        {"nothing to say",
         SETUP_OK,
         {Check(SETUP_OK, ""), Check(SETUP_OK, "")},
         SetupDecision::Send,
         ""},
        {"conflicts inside the batch: one question",
         SETUP_CONFLICT,
         {Check(SETUP_CONFLICT, kAlso), Check(SETUP_CONFLICT, "of 0012AB0A")},
         SetupDecision::Ask,
         "ONSET 0012AB0A:\n198.18.0.40 is also given to ONSET, serial 0012AB0B in this batch.\n"
         "ONSET 0012AB0B:\nOf 0012AB0A.\n\nSend the new settings all the same?"},
        {"a refusal stops all",
         SETUP_REFUSED,
         {Check(SETUP_OK, ""), Check(SETUP_REFUSED, "no device can use it")},
         SetupDecision::Refuse,
         "ONSET 0012AB0B:\nNo device can use it."},
        {"not judged",
         -1,
         {Check(SETUP_OK, ""), Check(SETUP_OK, "")},
         SetupDecision::Refuse,
         "The new settings could not be checked, so they were not sent."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SetupReview review = ReviewBatch(c.verdict, requests, c.checks);
        EXPECT_EQ((int)c.decision, (int)review.decision);
        // With Send there is no box to show, so its text is not compared.
        if (c.decision != SetupDecision::Send) {
            EXPECT_EQ(wxString(c.box), review.box.text);
        }
    }
}

TEST(BatchSetup, CountdownLine)
{
    // The time left is rounded up to whole seconds: 4200 ms shows as 5 s.
    EXPECT_EQ(wxString("Waiting for 3 devices to take their new settings: 5 s"),
              BatchSettleProgressText(3, 4200));
}

} // namespace
