// The set-up in flight: the wait after it, what the search after the wait
// says (one device: a verdict; a batch: a summary), and what Undo
// restores.  Plain code, no window.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <deque>
#include <string>
#include <vector>

#include "logic/batchplan.h"
#include "logic/setupflow.h"

namespace {

// Builds a complete device from a serial and an address. The MAC's last byte is taken from the
// serial's seventh character on, so serials must have eight characters: 0012AB0A gives a MAC
// ending in 0A. Two devices with different last digits thus differ in both serial and MAC.
device_info Device(const char *serial, const char *ip)
{
    device_info d;
    memset(&d, 0, sizeof d);
    snprintf(d.product, sizeof d.product, "ONSET");
    snprintf(d.serial, sizeof d.serial, "%s", serial);
    snprintf(d.mac, sizeof d.mac, "02:00:5e:10:00:%s", serial + 6);
    snprintf(d.ip, sizeof d.ip, "%s", ip);
    snprintf(d.netmask, sizeof d.netmask, "255.255.255.0");
    uint32_t address = 0;
    // An address that does not parse fails the test that asked for the device, instead of quietly
    // building one on address 0.
    EXPECT_EQ(0, ipv4_from_text(ip, &address));
    const uint32_t b = setup_broadcast(address, 0xffffff00u, 0);
    // The broadcast is one number with the first byte on top, written out byte by byte: 0xc61200ff
    // becomes 198.18.0.255.
    snprintf(d.broadcast, sizeof d.broadcast, "%u.%u.%u.%u", b >> 24, (b >> 16) & 255,
             (b >> 8) & 255, b & 255);
    return d;
}

// Wraps a device as a search would deliver it, with the adapter part all zero unless a test fills
// it in.
FoundDevice Found(const device_info &device)
{
    FoundDevice found;
    memset(&found, 0, sizeof found);
    found.device = device;
    return found;
}

// The flow is handed its time by the caller, so the tests move the clock by adding to this start
// value and never have to sleep.
const long long kStart = 100000;

TEST(SetupFlow, NothingSentSaysNothing)
{
    SetupFlow flow;
    EXPECT_FALSE(flow.CanUndo());
    EXPECT_EQ(SetupOutcome::Kind::Nothing, flow.TakeOutcome({}).kind);
}

TEST(SetupFlow, OneEditWaitsThenJudgesOnce)
{
    SetupFlow flow;
    const device_info before = Device("0012AB0A", "198.18.0.10");
    const device_info request = Device("0012AB0A", "198.18.0.40");
    // The new settings go first and the old ones second. The verdict is judged against the first,
    // and Undo gives back the second.
    flow.SentOne(request, before, kStart);
    EXPECT_EQ("Waiting for ONSET 0012AB0A to take its new settings: 5 s",
              flow.SettleText(kStart));
    // The wait ends at exactly 5000 ms, not a millisecond before.
    EXPECT_FALSE(flow.SettleDone(kStart + 4999));
    EXPECT_TRUE(flow.SettleDone(kStart + 5000));

    // A neighbour stands first in the records, so the flow has to find the device that was set and
    // report its place, 1, and not simply take the first record.
    const std::deque<FoundDevice> records = {Found(Device("0012AB0B", "198.18.0.11")),
                                             Found(request)};
    const SetupOutcome outcome = flow.TakeOutcome(records);
    ASSERT_EQ(SetupOutcome::Kind::Verdict, outcome.kind);
    EXPECT_EQ(1, outcome.record);
    EXPECT_TRUE(outcome.verdict.confirmed);
    EXPECT_NE(std::string::npos, outcome.verdict.text.find("ONSET 0012AB0A")) << outcome.verdict.text;
    // Taking the outcome uses it up. A later search over the same records must not announce the
    // old edit again.
    EXPECT_EQ(SetupOutcome::Kind::Nothing, flow.TakeOutcome(records).kind) << "judged once";

    // Undo outlives the verdict: taking the outcome clears what is to be judged, not what can be
    // restored.
    ASSERT_TRUE(flow.CanUndo());
    const std::vector<device_info> undo = flow.UndoRequests();
    ASSERT_EQ(1u, undo.size());
    EXPECT_STREQ("198.18.0.10", undo[0].ip);
}

TEST(SetupFlow, ADeviceThatDidNotAnswerIsNotConfirmed)
{
    SetupFlow flow;
    flow.SentOne(Device("0012AB0A", "198.18.0.40"), Device("0012AB0A", "198.18.0.10"), kStart);
    // An empty search result still gives a verdict, because something was sent. The record is -1,
    // so callers must check it before using it as an index.
    const SetupOutcome outcome = flow.TakeOutcome({});
    ASSERT_EQ(SetupOutcome::Kind::Verdict, outcome.kind);
    EXPECT_EQ(-1, outcome.record);
    EXPECT_FALSE(outcome.verdict.confirmed);
    EXPECT_FALSE(outcome.verdict.text.empty());
}

TEST(SetupFlow, FailedSearchJudgesNothing)
{
    SetupFlow flow;
    flow.SentOne(Device("0012AB0A", "198.18.0.40"), Device("0012AB0A", "198.18.0.10"), kStart);
    // Drops the pending verdict but keeps the undo, unlike Forget, which clears both.
    flow.DropOutcome();
    EXPECT_EQ(SetupOutcome::Kind::Nothing, flow.TakeOutcome({}).kind);
    EXPECT_TRUE(flow.CanUndo()) << "the device may have taken them all the same";
}

// A batch ends in one summary; what could not go out is counted, and only
// what went out is waited for and undone.
TEST(SetupFlow, BatchEndsInOneSummary)
{
    SetupFlow flow;
    const std::vector<device_info> before = {Device("0012AB0A", "198.18.0.10"),
                                             Device("0012AB0B", "198.18.0.11"),
                                             Device("0012AB0C", "198.18.0.12")};
    const std::vector<device_info> requests = {Device("0012AB0A", "198.18.0.40"),
                                               Device("0012AB0B", "198.18.0.41"),
                                               Device("0012AB0C", "198.18.0.42")};
    // The flags go with the requests and the old settings by position. If none went out, the call
    // returns false and leaves nothing to wait for or undo.
    EXPECT_FALSE(flow.SentBatch(requests, before, {false, false, false}, false, kStart));
    EXPECT_FALSE(flow.CanUndo()) << "nothing went out";

    ASSERT_TRUE(flow.SentBatch(requests, before, {true, false, true}, false, kStart));
    // The wait counts the two that went out, not the three that were asked for.
    EXPECT_EQ("Waiting for 2 devices to take their new settings: 5 s", flow.SettleText(kStart));
    const SetupOutcome outcome =
        flow.TakeOutcome({Found(requests[0]), Found(requests[2]), Found(before[1])});
    ASSERT_EQ(SetupOutcome::Kind::Summary, outcome.kind);
    EXPECT_EQ("2 of 3 devices set.\n\n1 could not be sent (see the log).", outcome.summary.text);
    EXPECT_EQ(MessageKind::Warning, outcome.summary.kind);
    const std::vector<device_info> undo = flow.UndoRequests();
    // The undo keeps the order of the requests and leaves out the middle one, which never went
    // out.
    ASSERT_EQ(2u, undo.size());
    EXPECT_STREQ("0012AB0A", undo[0].serial);
    EXPECT_STREQ("0012AB0C", undo[1].serial);
}

// Undo is not undone in turn; an undo of one device is judged as one edit
// is, with its row and the status line, not a summary box.
TEST(SetupFlow, UndoOfOneIsJudgedAsAnEdit)
{
    SetupFlow flow;
    const device_info was = Device("0012AB0A", "198.18.0.10");
    const device_info now = Device("0012AB0A", "198.18.0.40");
    flow.SentOne(now, was, kStart);
    // The edit is judged first, so that what is taken further down can only come from the undo.
    flow.TakeOutcome({Found(now)});
    // The old and new settings change places here: what the undo sends is the request, and the
    // device's present state is the state before. The fourth argument marks the batch as an undo,
    // which is why nothing can be undone afterwards.
    ASSERT_TRUE(flow.SentBatch(flow.UndoRequests(), {now}, {true}, true, kStart));
    EXPECT_FALSE(flow.CanUndo());
    EXPECT_EQ("Waiting for ONSET 0012AB0A to take its new settings: 5 s", flow.SettleText(kStart));
    const SetupOutcome outcome = flow.TakeOutcome({Found(was)});
    ASSERT_EQ(SetupOutcome::Kind::Verdict, outcome.kind);
    EXPECT_TRUE(outcome.verdict.confirmed) << outcome.verdict.text;
    EXPECT_EQ(0, outcome.record);
}

TEST(SetupFlow, AnotherSegmentForgetsEverything)
{
    SetupFlow flow;
    flow.SentOne(Device("0012AB0A", "198.18.0.40"), Device("0012AB0A", "198.18.0.10"), kStart);
    // Clears both the pending verdict and the undo.
    flow.Forget();
    EXPECT_FALSE(flow.CanUndo());
    EXPECT_EQ(SetupOutcome::Kind::Nothing, flow.TakeOutcome({}).kind);
}

// The addresses the devices of a batch hold are free for the batch: three
// devices at .13, .14, .15 renumbered from .13 take .13, .14, .15, while a
// fourth device outside the batch keeps its .16 out of the range.
TEST(BatchPlan, AddressesOfTheBatchAreFreeForIt)
{
    const std::vector<device_info> batch = {Device("0012AB0A", "198.18.0.13"),
                                            Device("0012AB0B", "198.18.0.14"),
                                            Device("0012AB0C", "198.18.0.15")};
    std::deque<FoundDevice> records;
    for (const device_info &d : batch)
        records.push_back(Found(d));
    // The fourth device is among the records but not in the batch, so its address stays taken in
    // both runs below.
    records.push_back(Found(Device("0012AB0D", "198.18.0.16")));
    // The adapter's own address, .1, lies below the starting address .13 and does not change the
    // addresses expected here.
    records[0].adapter.has_ipv4 = 1;
    snprintf(records[0].adapter.ip, sizeof records[0].adapter.ip, "198.18.0.1");

    uint32_t start = 0;
    ASSERT_EQ(0, ipv4_from_text("198.18.0.13", &start));
    std::vector<device_info> requests;
    std::string error;
    // The range starts at .13 and needs three addresses. With the batch's own set free, only .16
    // is taken nearby, and .13 to .15 fit just below it.
    ASSERT_TRUE(StaticRequests(batch, start, 0xffffff00u, UsedAddressesBesides(records, batch),
                               &requests, &error))
        << error;
    ASSERT_EQ(3u, requests.size());
    EXPECT_STREQ("198.18.0.13", requests[0].ip);
    EXPECT_STREQ("198.18.0.14", requests[1].ip);
    EXPECT_STREQ("198.18.0.15", requests[2].ip);

    // Without the batch's own addresses freed, all four are skipped.
    ASSERT_TRUE(
        StaticRequests(batch, start, 0xffffff00u, UsedAddresses(records), &requests, &error));
    // With .13 to .16 all taken, the first free address is .17. It stands at index 0, so the
    // second call replaced the earlier requests and did not add to them.
    EXPECT_STREQ("198.18.0.17", requests[0].ip);
}

} // namespace

namespace {

// Undo offers only what it can send: a device that had no address cannot
// be given it back (the checks refuse 0.0.0.0), and its tooltip says what
// it restores.
TEST(SetupFlow, UndoLeavesOutWhatCanOnlyBeRefused)
{
    SetupFlow flow;
    EXPECT_EQ("Nothing to undo: no device was changed yet", flow.UndoTip());
    const device_info now = Device("0012AB0A", "198.18.0.40");
    // Differs from the new settings only in its address, so the address alone decides whether an
    // undo is offered.
    device_info unaddressed = now;
    snprintf(unaddressed.ip, sizeof unaddressed.ip, "0.0.0.0");
    flow.SentOne(now, unaddressed, kStart);
    // The edit did go out, yet there is nothing to undo: a device without an address and without
    // DHCP has no earlier state that could be sent.
    EXPECT_FALSE(flow.CanUndo());
    EXPECT_TRUE(flow.UndoRequests().empty());

    // The next edit replaces the undo of the one before, so this one can be offered.
    flow.SentOne(now, Device("0012AB0A", "198.18.0.10"), kStart);
    EXPECT_TRUE(flow.CanUndo());
    EXPECT_EQ("Give ONSET 0012AB0A back 198.18.0.10/24 (Ctrl+Z)", flow.UndoTip());

    const std::vector<device_info> requests = {now, Device("0012AB0B", "198.18.0.41"),
                                               Device("0012AB0C", "198.18.0.42")};
    device_info dhcp = Device("0012AB0C", "0.0.0.0");
    dhcp.dhcp = 1;
    ASSERT_TRUE(flow.SentBatch(
        requests, {unaddressed, Device("0012AB0B", "198.18.0.11"), dhcp}, {true, true, true},
        false, kStart));
    // All three went out, but the first had neither an address nor DHCP. Two remain, and the tip
    // counts those two.
    ASSERT_EQ(2u, flow.UndoRequests().size()) << "a device on DHCP gets DHCP back";
    EXPECT_EQ("Give 2 devices back their settings from before (Ctrl+Z)", flow.UndoTip());
}

} // namespace
