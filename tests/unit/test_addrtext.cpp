// The library's text unit (addrtext.h): MAC addresses, IPv4 addresses and
// serial numbers written and read in one place for every file.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include "addrtext.h"
#include "devlink.h"
#include "dottedquad.h"

namespace {

// Addresses are held as numbers with the first octet in the top byte: 0xC612000A is C6, 12, 00, 0A
// and is written as 198.18.0.10. The letter case differs by kind: a MAC is written in lower case,
// a serial in upper case and padded with zeros to eight digits, so 0x12ab becomes 000012AB.
TEST(AddressText, WritesTheFormsOfTheRecords)
{
    char text[32];
    const uint8_t mac[ETH_ALEN] = {0x02, 0x00, 0x5E, 0x10, 0xAB, 0xFF};

    format_mac(text, sizeof text, mac);
    EXPECT_STREQ("02:00:5e:10:ab:ff", text);
    format_ipv4(text, sizeof text, 0xC612000Au);
    EXPECT_STREQ("198.18.0.10", text);
    format_ipv4(text, sizeof text, 0xFFFFFFFFu);
    EXPECT_STREQ("255.255.255.255", text);
    format_ipv4(text, sizeof text, 0);
    EXPECT_STREQ("0.0.0.0", text);
    format_serial(text, sizeof text, 0x12abu);
    EXPECT_STREQ("000012AB", text);

    /* The sizes named in the header hold the longest forms. */
    format_mac(text, MAC_TEXT_LEN, mac);
    // The named size counts the terminating zero. A text of exactly one character less shows both
    // that nothing was cut and that the constant has no slack.
    EXPECT_EQ(MAC_TEXT_LEN - 1, strlen(text));
    format_ipv4(text, IPV4_TEXT_LEN, 0xFFFFFFFFu);
    EXPECT_EQ(IPV4_TEXT_LEN - 1, strlen(text));
    format_serial(text, SERIAL_TEXT_LEN, 0xFFFFFFFFu);
    EXPECT_STREQ("FFFFFFFF", text);
}

// An octet is exactly two hex digits of either case, and only a colon may separate octets. The
// near misses of the right length matter most: "0200:5e:10:00:0a:" has twelve digits and five
// colons, but in the wrong places, so counting characters is not enough.
TEST(AddressText, ReadsMacAddressesExactly)
{
    struct Case {
        const char *text;
        int result;
        uint8_t mac[ETH_ALEN];
    };
    static const Case kCases[] = {
        {"02:00:5e:10:00:0a", 0, {0x02, 0x00, 0x5e, 0x10, 0x00, 0x0a}},
        {"AA:bb:Cc:dD:EE:ff", 0, {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}},
        {"02-00-5e-10-00-0a", -1, {}},
        {"02:00:5e:10:00:0", -1, {}},
        {"02:00:5e:10:00:0a0", -1, {}},
        {"02:00:5e:10:00:0g", -1, {}},
        // What a number reader would take for the last octet.
        {"02:00:5e:10:00: a", -1, {}},
        {"02:00:5e:10:00:+a", -1, {}},
        {"02:00:5e:10:00:-1", -1, {}},
        {"02:00:5e:10:00:0x", -1, {}},
        {" 2:00:5e:10:00:0a", -1, {}},
        {"0200:5e:10:00:0a:", -1, {}},
        {"", -1, {}},
    };
    for (const Case &c : kCases) {
        uint8_t mac[ETH_ALEN];
        // The fill shows whether a refused text wrote to the result. "02:00:5e:10:00:0g" goes
        // wrong only at its last digit, when 02 could long have been stored, so the first octet
        // must not be written before the whole text has been checked.
        memset(mac, 0x5A, sizeof mac);
        EXPECT_EQ(c.result, parse_mac(c.text, mac)) << c.text;
        if (c.result == 0)
            EXPECT_EQ(0, memcmp(c.mac, mac, ETH_ALEN)) << c.text;
        else
            EXPECT_EQ(0x5A, mac[0]) << c.text;
    }
}

// A serial is read as a hex number in either letter case, and fewer than eight digits are enough:
// "12AB" gives 0x12AB, as if zeros stood in front of it. A text without digits is an error, not
// serial 0.
TEST(AddressText, ReadsSerialsAsConfigureDeviceDoes)
{
    uint32_t value = 0;
    EXPECT_EQ(0, parse_serial("0012abcd", &value));
    EXPECT_EQ(0x0012ABCDu, value);
    EXPECT_EQ(0, parse_serial("12AB", &value));
    EXPECT_EQ(0x12ABu, value);
    EXPECT_EQ(-1, parse_serial("xyz", &value));
    EXPECT_EQ(-1, parse_serial("", &value));
    // The set-up's own lenient reading of addresses is private to it: its
    // cases are configure_device's (test_configure.cpp).
}

// The two functions answer different questions. prefix_length counts the set bits wherever they
// are, so 0xFF00FF00 gives 16 and 0x00FFFFFF gives 24; is_netmask also wants the ones in a single
// run from the top bit. A caller must therefore check the mask before it uses the count as a
// prefix. A mask of 0 counts 0 bits and is not taken as a netmask.
TEST(AddressText, CountsAndChecksMasks)
{
    struct Case {
        uint32_t mask;
        int prefix;
        int netmask;
    };
    static const Case kCases[] = {
        {0xFFFFFF00u, 24, 1},
        {0xFFFFFFFFu, 32, 1},
        {0x80000000u, 1, 1},
        {0xFFFFFFFEu, 31, 1},
        {0, 0, 0},
        {0xFF00FF00u, 16, 0},
        {0x00FFFFFFu, 24, 0},
    };
    for (const Case &c : kCases) {
        EXPECT_EQ(c.prefix, prefix_length(c.mask)) << std::hex << c.mask;
        EXPECT_EQ(c.netmask, is_netmask(c.mask)) << std::hex << c.mask;
    }
}

// ---- same_device -------------------------------------------------------------

device_info Named(const char *serial, const char *mac)
{
    // Cleared first, so that the fields not set below hold zeros and not stack contents. The
    // product is the same in every record, and the case with neither serial nor MAC still expects
    // 0, so an equal product alone does not make two records one device.
    device_info d;
    memset(&d, 0, sizeof d);
    snprintf(d.product, sizeof d.product, "KX2");
    snprintf(d.serial, sizeof d.serial, "%s", serial);
    snprintf(d.mac, sizeof d.mac, "%s", mac);
    return d;
}

// Where both records give a serial and a MAC, both must agree. Where one of the two is empty on
// either side, the other decides alone, and with nothing left to compare the answer is 0.
TEST(SameDevice, SerialAndMacWhateverTheirWriting)
{
    const char *const kSerial = "0012ABCD";
    const char *const kMac = "02:00:5e:10:00:0a";
    struct Case {
        const char *what;
        const char *serial_a;
        const char *mac_a;
        const char *serial_b;
        const char *mac_b;
        int same;
    };
    // Serials are compared without regard to case but not as numbers: 12ABCD and 0012ABCD have the
    // same value, yet count as different. A MAC may use colons or dashes between pairs, dots
    // between groups of four digits, or no separator, but not a mixture. A malformed field is not
    // treated like an empty one: "xyz" on both sides gives 0 even though the MACs agree, and a bad
    // MAC likewise overrides equal serials.
    static const Case kCases[] = {
        {"one record", kSerial, kMac, kSerial, kMac, 1},
        {"the MAC in upper case", kSerial, kMac, kSerial, "02:00:5E:10:00:0A", 1},
        {"the serial in lower case", kSerial, kMac, "0012abcd", kMac, 1},
        {"the MAC with dashes", kSerial, kMac, kSerial, "02-00-5e-10-00-0a", 1},
        {"the MAC with dots", kSerial, kMac, kSerial, "0200.5E10.000a", 1},
        {"the MAC without separators", kSerial, kMac, kSerial, "02005E10000A", 1},
        {"another MAC", kSerial, kMac, kSerial, "02:00:5e:10:00:0b", 0},
        {"another serial", kSerial, kMac, "0012ABCE", kMac, 0},
        {"another serial, fewer digits", kSerial, kMac, "12ABCD", kMac, 0},
        {"no MAC on one side: the serial alone", kSerial, kMac, kSerial, "", 1},
        {"no MAC on one side, another serial", kSerial, kMac, "0012ABCE", "", 0},
        {"no serial on one side: the MAC alone", kSerial, kMac, "", "02-00-5E-10-00-0A", 1},
        {"no serial on one side, another MAC", kSerial, kMac, "", "02:00:5e:10:00:0b", 0},
        {"nothing given by both", kSerial, "", "", kMac, 0},
        {"nothing at all", "", "", "", "", 0},
        {"separators mixed", kSerial, kMac, kSerial, "02:00-5e:10:00:0a", 0},
        {"dots between pairs", kSerial, kMac, kSerial, "02.00.5e.10.00.0a", 0},
        {"a MAC too short", kSerial, kMac, kSerial, "02:00:5e:10:00", 0},
        {"a MAC that is none, on both sides", kSerial, "02:00:5e:10:00:0g", kSerial,
         "02:00:5e:10:00:0g", 0},
        {"a serial that is none, on both sides", "xyz", kMac, "xyz", kMac, 0},
    };
    for (const Case &c : kCases) {
        const device_info a = Named(c.serial_a, c.mac_a);
        const device_info b = Named(c.serial_b, c.mac_b);
        EXPECT_EQ(c.same, same_device(&a, &b)) << c.what;
        // The answer must not depend on which record comes first; the cases with an empty field on
        // one side would show a rule that looks at only one of them.
        EXPECT_EQ(c.same, same_device(&b, &a)) << c.what;
    }
    const device_info one = Named(kSerial, kMac);
    EXPECT_EQ(0, same_device(&one, nullptr));
    EXPECT_EQ(0, same_device(nullptr, &one));
}

// ---- ipv4_from_text ---------------------------------------------------------

TEST(Ipv4FromText, FollowsInetPtonRules)
{
    struct Case {
        const char *text;
        int result;
        uint32_t address;
    };
    // Exactly four decimal numbers from 0 to 255, with nothing before, between or after them but
    // the three dots. A leading zero is refused because readers disagree on it: 018 is no octal
    // number at all, and 010 would be 8 to one reader and 10 to another.
    static const Case kCases[] = {
        {"198.18.0.1", 0, 0xC6120001u},
        {"0.0.0.0", 0, 0},
        {"255.255.255.255", 0, 0xFFFFFFFFu},
        {"10.0.100.200", 0, 0x0A0064C8u},
        {"198.018.0.1", -1, 0}, // 018: octal to some readers
        {"010.1.1.1", -1, 0},
        {"1.1.1.00", -1, 0},
        {"256.1.1.1", -1, 0},
        {"1.1.1.1000", -1, 0},
        {"1.1.1", -1, 0}, // inet_aton would take it, inet_pton does not
        {"1.1.1.1.1", -1, 0},
        {"1..1.1", -1, 0},
        {".1.1.1", -1, 0},
        {"1.1.1.", -1, 0},
        {" 1.1.1.1", -1, 0},
        {"1.1.1.1 ", -1, 0},
        {"+1.1.1.1", -1, 0},
        {"1.1.1.1/24", -1, 0},
        {"0x1.1.1.1", -1, 0},
        {"", -1, 0},
    };
    for (const Case &c : kCases) {
        uint32_t address = 0x5A5A5A5Au;
        EXPECT_EQ(c.result, ipv4_from_text(c.text, &address)) << c.text;
        // On success the address is compared; on refusal the fill value must still be there, so a
        // caller's earlier address survives a bad text.
        EXPECT_EQ(c.result == 0 ? c.address : 0x5A5A5A5Au, address) << c.text;
    }
    uint32_t address;
    EXPECT_EQ(-1, ipv4_from_text(nullptr, &address));
    EXPECT_EQ(-1, ipv4_from_text("1.2.3.4", nullptr));
}

// ---- The one dotted-quad reader, with and without /N ---------------------------

TEST(DottedQuad, OneReaderForAddressesAndPrefixes)
{
    struct Case {
        const char *text;
        int address_read; // dotted_quad_read
        int prefix_read;  // dotted_quad_prefix_read
        uint32_t address;
        int prefix;
    };
    // No text is good for both readers: the plain one refuses a prefix and the other one requires
    // it. The prefix is a decimal number from 0 to 32 under the same rules as an octet, so /0 is
    // taken while /00 and /08 are not.
    static const Case kCases[] = {
        {"198.18.0.30", 0, -1, 0xC612001Eu, 0},
        {"198.18.0.30/24", -1, 0, 0xC612001Eu, 24},
        {"198.18.0.30/0", -1, 0, 0xC612001Eu, 0},
        {"198.18.0.30/1", -1, 0, 0xC612001Eu, 1},
        {"198.18.0.30/9", -1, 0, 0xC612001Eu, 9},
        {"198.18.0.30/32", -1, 0, 0xC612001Eu, 32},
        {"198.18.0.30/33", -1, -1, 0, 0},
        {"198.18.0.30/99", -1, -1, 0, 0},
        {"198.18.0.30/100", -1, -1, 0, 0},
        {"198.18.0.30/08", -1, -1, 0, 0}, // a leading zero, as in the address
        {"198.18.0.30/00", -1, -1, 0, 0},
        {"198.018.0.30/24", -1, -1, 0, 0},
        {"198.18.0.30/", -1, -1, 0, 0},
        {"/24", -1, -1, 0, 0},
        {"198.18.0/24", -1, -1, 0, 0},
        {"198.18.0.30/ 24", -1, -1, 0, 0},
        {"198.18.0.30 /24", -1, -1, 0, 0},
        {" 198.18.0.30/24", -1, -1, 0, 0},
        {"198.18.0.30/24 ", -1, -1, 0, 0},
        {"198.18.0.30/+24", -1, -1, 0, 0},
        {"198.18.0.30/-1", -1, -1, 0, 0},
        {"198.18.0.30/2a", -1, -1, 0, 0},
        {"198.18.0.30/24/8", -1, -1, 0, 0},
        {"198.18.0.256/24", -1, -1, 0, 0},
        {"", -1, -1, 0, 0},
    };
    for (const Case &c : kCases) {
        uint32_t address = 0x5A5A5A5Au;
        // -7 can't be a prefix, so it shows when the reader left the value alone.
        int prefix = -7;
        EXPECT_EQ(c.address_read, dotted_quad_read(c.text, strlen(c.text), &address)) << c.text;
        EXPECT_EQ(c.address_read, ipv4_from_text(c.text, &address)) << c.text;
        if (c.address_read == 0) {
            EXPECT_EQ(c.address, address) << c.text;
        }
        address = 0x5A5A5A5Au;
        EXPECT_EQ(c.prefix_read, dotted_quad_prefix_read(c.text, strlen(c.text), &address, &prefix))
            << c.text;
        EXPECT_EQ(c.prefix_read == 0 ? c.address : 0x5A5A5A5Au, address) << c.text;
        EXPECT_EQ(c.prefix_read == 0 ? c.prefix : -7, prefix) << c.text;
    }
    // The length given is the text: a zero byte inside is refused.
    uint32_t address;
    // Eight bytes take in the seven characters and the zero after them, so the reader must go by
    // the length and not stop at the zero.
    EXPECT_EQ(-1, dotted_quad_read("1.2.3.4\0", 8, &address));
    EXPECT_EQ(0, dotted_quad_read("1.2.3.45", 7, &address));
    EXPECT_EQ(0x01020304u, address);

    // Prefix 0 is the edge case: shifting a 32-bit value by 32 - N would here shift by 32, which C
    // leaves undefined.
    EXPECT_EQ(0u, dotted_quad_prefix_mask(0));
    EXPECT_EQ(0x80000000u, dotted_quad_prefix_mask(1));
    EXPECT_EQ(0xFFFFFF00u, dotted_quad_prefix_mask(24));
    EXPECT_EQ(0xFFFFFFFFu, dotted_quad_prefix_mask(32));
}

// ---- ipv4_text_fault ----------------------------------------------------------

// Every text ipv4_from_text refuses gets its first fault from the left in
// words; a readable text gets none.
TEST(Ipv4TextFault, NamesTheFirstFault)
{
    struct Case {
        const char *text;
        int result;
        const char *fault;
    };
    // A result of 1 comes with a message, 0 with an empty one. The message repeats the text and
    // then names the fault. A very long number is quoted there with fewer digits than it has, and
    // the escape character appears as a question mark, so no control byte reaches a terminal or
    // log.
    static const Case kCases[] = {
        {"198.18.0.16", 0, ""},
        {"0.0.0.0", 0, ""},
        {"", 1, "no address given"},
        {"198.18.0.300", 1, "198.18.0.300: 300 is larger than 255"},
        {"1.1.1.1000", 1, "1.1.1.1000: 1000 is larger than 255"},
        {"99999999999999999999.1.1.1", 1,
         "99999999999999999999.1.1.1: 9999999999999999 is larger than 255"},
        {"198.018.0.1", 1,
         "198.018.0.1: 018 has a leading zero, which some programs read as octal"},
        {"1.1.1.00", 1, "1.1.1.00: 00 has a leading zero, which some programs read as octal"},
        {"198.18.0", 1, "198.18.0: 3 numbers, an address has 4"},
        {"198", 1, "198: 1 number, an address has 4"},
        {"1.1.1.1.1", 1, "1.1.1.1.1: 5 numbers, an address has 4"},
        {"1..1.1", 1, "1..1.1: a number is missing between two dots"},
        {".1.1.1", 1, ".1.1.1: a number is missing before the first dot"},
        {"1.1.1.", 1, "1.1.1.: a number is missing after the last dot"},
        {" 1.1.1.1", 1, " 1.1.1.1: \" \" is not a digit or a dot"},
        {"1.1.1.1/24", 1, "1.1.1.1/24: \"/\" is not a digit or a dot"},
        {"1,2,3,4", 1, "1,2,3,4: \",\" is not a digit or a dot"},
        {"1.1.1.\x1b", 1, "1.1.1.?: \"?\" is not a digit or a dot"},
    };
    for (const Case &c : kCases) {
        char text[128];
        // Filled without a terminator, so the empty message for a readable address passes only if
        // the function really writes it.
        memset(text, 'x', sizeof text);
        EXPECT_EQ(c.result, ipv4_text_fault(c.text, text, sizeof text)) << c.text;
        EXPECT_STREQ(c.fault, text) << c.text;
        uint32_t address;
        // Ties the two functions together: a text has a fault exactly when ipv4_from_text refuses
        // it. A rule changed in one must be changed in the other.
        EXPECT_EQ(c.result == 0, ipv4_from_text(c.text, &address) == 0) << c.text;
    }
}

TEST(Ipv4TextFault, CutsToSizeAndRefusesBadArguments)
{
    char text[12];
    memset(text, 'x', sizeof text);
    // Size 8 leaves room for seven characters, "198.18.", and the terminator in text[7]. The
    // result stays 1: a cut message is still a reported fault, not an error.
    EXPECT_EQ(1, ipv4_text_fault("198.18.0.300", text, 8));
    EXPECT_STREQ("198.18.", text);
    EXPECT_EQ('x', text[8]); // nothing written past size
    EXPECT_EQ(-1, ipv4_text_fault(nullptr, text, sizeof text));
    EXPECT_EQ(-1, ipv4_text_fault("1.2.3.4", nullptr, 4));
    // With size 0 not even the terminator fits, so this counts as a bad argument, although the
    // address itself is readable.
    EXPECT_EQ(-1, ipv4_text_fault("1.2.3.4", text, 0));
}

} // namespace
