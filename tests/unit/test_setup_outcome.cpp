// After a set-up and the scan that follows it: the one rule for a device
// showing the settings it was sent (setup_confirmed), and the words the
// programs give the verdict (setup_outcome_text).
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "devlink.h"

namespace {

// Both the requests and the answers come from here, so they share one product and serial and
// differ only in their settings. The outcome texts expected below begin with that pair, "KX2
// 2D000613". snprintf cuts each text to its field and terminates it.
device_info Record(int dhcp, const char *ip, const char *mask, const char *bcast)
{
    device_info d;
    // Cleared first, so that no byte left unset below holds whatever was on the stack.
    memset(&d, 0, sizeof d);
    snprintf(d.product, sizeof d.product, "KX2");
    snprintf(d.serial, sizeof d.serial, "2D000613");
    snprintf(d.mac, sizeof d.mac, "02:00:5e:10:00:61");
    d.dhcp = dhcp;
    snprintf(d.ip, sizeof d.ip, "%s", ip);
    snprintf(d.netmask, sizeof d.netmask, "%s", mask);
    snprintf(d.broadcast, sizeof d.broadcast, "%s", bcast);
    return d;
}

// Requests as the programs send them: the broadcast empty (derived) unless given.
const device_info kStatic = Record(0, "198.18.0.16", "255.255.255.0", "");
const device_info kGivenBroadcast = Record(0, "10.1.2.3", "255.255.255.0", "10.1.2.127");
const device_info kZeroMask = Record(0, "10.1.2.3", "0.0.0.0", "");
const device_info kDhcp = Record(1, "198.18.0.50", "255.255.255.0", "");

TEST(SetupConfirmed, TheDeviceMustShowEveryValueSent)
{
    const struct {
        const char *name;
        const device_info *request;
        device_info answer;
        int confirmed;
    } kCases[] = {
        {"static applied", &kStatic, Record(0, "198.18.0.16", "255.255.255.0", "198.18.0.255"), 1},
        {"old address", &kStatic, Record(0, "198.18.0.50", "255.255.255.0", "198.18.0.255"), 0},
        {"old mask", &kStatic, Record(0, "198.18.0.16", "255.255.0.0", "198.18.0.255"), 0},
        {"other broadcast", &kStatic, Record(0, "198.18.0.16", "255.255.255.0", "198.18.0.127"),
         0},
        {"still DHCP", &kStatic, Record(1, "198.18.0.16", "255.255.255.0", "198.18.0.255"), 0},
        {"the broadcast given", &kGivenBroadcast,
         Record(0, "10.1.2.3", "255.255.255.0", "10.1.2.127"), 1},
        {"the derived one instead", &kGivenBroadcast,
         Record(0, "10.1.2.3", "255.255.255.0", "10.1.2.255"), 0},
        {"a zero mask is sent as /24", &kZeroMask,
         Record(0, "10.1.2.3", "255.255.255.0", "10.1.2.255"), 1},
        {"DHCP applied", &kDhcp, Record(1, "0.0.0.0", "0.0.0.0", "0.0.0.0"), 1},
        {"DHCP not applied", &kDhcp, Record(0, "198.18.0.50", "255.255.255.0", "198.18.0.255"), 0},
        {"an unreadable answer", &kStatic, Record(0, "198.18.0.016", "255.255.255.0", ""), -1},
    };
    for (const auto &c : kCases)
        EXPECT_EQ(c.confirmed, setup_confirmed(c.request, &c.answer)) << c.name;
    // A null on either side is -1, the same as a record that cannot be read.
    EXPECT_EQ(-1, setup_confirmed(nullptr, &kStatic));
    EXPECT_EQ(-1, setup_confirmed(&kStatic, nullptr));
}

TEST(SetupOutcome, WordsForEachVerdict)
{
    const device_info before = Record(0, "198.18.0.50", "255.255.255.0", "198.18.0.255");
    // No answer below shows .60, so each row with this request expects 0 and its text depends on
    // what the device reports instead.
    const device_info kAsked = Record(0, "198.18.0.60", "255.255.255.0", "");
    // "still reports" needs an answer equal to the earlier record: a changed broadcast alone drops
    // the "still", and so does a null before. The broadcast is named only where it departs from
    // the one that address and mask give, as .127 does in a /24. A mask with gaps has no prefix
    // length and is written out.
    const struct {
        const char *name;
        const device_info *request;
        const device_info *before;
        device_info after;
        // False passes a null answer. That also returns 0, so only the text tells silence from a
        // refusal.
        bool answered;
        int result;
        const char *text;
    } kCases[] = {
        {"confirmed", &kStatic, &before, Record(0, "198.18.0.16", "255.255.255.0", "198.18.0.255"),
         true, 1, "KX2 2D000613 now reports 198.18.0.16/24"},
        {"ignored", &kAsked, &before, before, true, 0,
         "KX2 2D000613 did not take the new settings: it still reports 198.18.0.50/24"},
        {"ignored, nothing known of before", &kAsked, nullptr, before, true, 0,
         "KX2 2D000613 did not take the new settings: it reports 198.18.0.50/24"},
        {"something else again", &kAsked, &before,
         Record(0, "198.18.0.70", "255.255.255.0", "198.18.0.255"), true, 0,
         "KX2 2D000613 did not take the new settings: it reports 198.18.0.70/24"},
        {"only its broadcast changed", &kAsked, &before,
         Record(0, "198.18.0.50", "255.255.255.0", "198.18.0.127"), true, 0,
         "KX2 2D000613 did not take the new settings: it reports 198.18.0.50/24, broadcast "
         "198.18.0.127"},
        {"no answer", &kAsked, &before, before, false, 0,
         "KX2 2D000613 did not answer the new scan: whether it took the new settings is not "
         "known"},
        {"a broadcast of its own", &kStatic, &before,
         Record(0, "198.18.0.16", "255.255.255.0", "198.18.0.127"), true, 0,
         "KX2 2D000613 did not take the new settings: it reports 198.18.0.16/24, broadcast "
         "198.18.0.127"},
        {"DHCP, no lease yet", &kDhcp, &before, Record(1, "0.0.0.0", "0.0.0.0", "0.0.0.0"), true,
         1, "KX2 2D000613 now reports DHCP"},
        {"DHCP with a lease", &kDhcp, &before,
         Record(1, "198.18.0.77", "255.255.255.0", "198.18.0.255"), true, 1,
         "KX2 2D000613 now reports DHCP, 198.18.0.77/24"},
        {"DHCP refused", &kDhcp, &before, before, true, 0,
         "KX2 2D000613 did not take the new settings: it still reports 198.18.0.50/24"},
        {"static after DHCP refused", &kStatic, &kDhcp, Record(1, "0.0.0.0", "0.0.0.0", "0.0.0.0"),
         true, 0, "KX2 2D000613 did not take the new settings: it reports DHCP"},
        {"a mask that is none", &kStatic, nullptr,
         Record(0, "198.18.0.16", "255.0.255.0", "198.18.0.255"), true, 0,
         "KX2 2D000613 did not take the new settings: it reports 198.18.0.16 mask 255.0.255.0"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        char text[256];
        // Filled so that a text left unwritten or without its terminator fails the comparison.
        memset(text, 'x', sizeof text);
        EXPECT_EQ(c.result, setup_outcome_text(c.request, c.before, c.answered ? &c.after : nullptr,
                                               text, sizeof text));
        EXPECT_STREQ(c.text, text);
    }
}

TEST(SetupOutcome, NamesOnlyPrintableBytesAndFitsItsBuffer)
{
    device_info request = kStatic;
    // ESC and 0x9b can start a terminal command. Each becomes one question mark, and the printable
    // "[2J" between them stays.
    snprintf(request.product, sizeof request.product, "\x1b[2J\x9b");
    char text[256];
    setup_outcome_text(&request, nullptr, nullptr, text, sizeof text);
    // Position 0 means the text starts with these words; the rest is not compared.
    EXPECT_EQ(0u, std::string(text).find("?[2J? 2D000613 did not answer")) << text;

    request.product[0] = '\0'; // no product: the serial alone
    // The answer has the address and mask asked for but an empty broadcast, and that is not enough
    // to count as taken.
    setup_outcome_text(&request, nullptr, &kStatic, text, sizeof text);
    EXPECT_EQ(0u, std::string(text).find("2D000613 did not take")) << text;

    char small[12];
    memset(small, 'x', sizeof small);
    // Twelve bytes hold eleven characters and the terminator, so the serial loses its last digit.
    // A cut text is no error: the result stays 0, as for no answer in a large buffer.
    EXPECT_EQ(0, setup_outcome_text(&kStatic, nullptr, nullptr, small, sizeof small));
    EXPECT_STREQ("KX2 2D00061", small);
    // Without a request, a buffer or any room in it there is nothing to write, and the result is
    // -1.
    EXPECT_EQ(-1, setup_outcome_text(nullptr, nullptr, nullptr, text, sizeof text));
    EXPECT_EQ(-1, setup_outcome_text(&kStatic, nullptr, nullptr, nullptr, 10));
    EXPECT_EQ(-1, setup_outcome_text(&kStatic, nullptr, nullptr, text, 0));
}

} // namespace
