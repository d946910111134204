// The one filter rule of the window and zmifctl (device_passes_filter):
// a part of each field, any case, MAC addresses in any of their usual
// forms, IPv4 addresses also as a subnet; and which filter texts can match
// at all (device_filter_readable).
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "devlink.h"

namespace {

device_info Device(const char *product, const char *serial, const char *mac, const char *ip)
{
    device_info d;
    memset(&d, 0, sizeof d);
    snprintf(d.product, sizeof d.product, "%s", product);
    snprintf(d.serial, sizeof d.serial, "%s", serial);
    snprintf(d.mac, sizeof d.mac, "%s", mac);
    snprintf(d.ip, sizeof d.ip, "%s", ip);
    snprintf(d.netmask, sizeof d.netmask, "255.255.255.0");
    return d;
}

const device_info kKx2 = Device("KX2", "0E000318", "02:00:5e:10:00:05", "198.18.0.17");
const device_info kChant = Device("FAR CHANT4", "2D000613", "02:00:5e:10:00:61", "10.1.2.3");

struct FilterCase {
    int field;
    const char *filter;
    bool kx2;   // passes KX2 0E000318 02:00:5e:10:00:05 198.18.0.17
    bool chant; // passes FAR CHANT4 2D000613 02:00:5e:10:00:61 10.1.2.3
};

const FilterCase kFilterCases[] = {
    // Empty, null and blank filters pass everything.
    {FILTER_SERIAL, "", true, true},
    {FILTER_SERIAL, nullptr, true, true},
    {FILTER_MAC, "  \t ", true, true},
    // Serial: a part, either case.
    {FILTER_SERIAL, "0E000318", true, false},
    {FILTER_SERIAL, "e000318", true, false}, // as zmifctl found it, now the window too
    {FILTER_SERIAL, "0e0003", true, false},
    {FILTER_SERIAL, "00", true, true},
    {FILTER_SERIAL, " 2d000613 ", false, true}, // blanks around a pasted value
    {FILTER_SERIAL, "0E0003180", false, false}, // longer than the field
    {FILTER_SERIAL, "0E00 0318", false, false}, // a blank inside counts
    // MAC: hexadecimal digits only, whatever separates them.
    {FILTER_MAC, "02:00:5e:10:00:05", true, false},
    {FILTER_MAC, "02-00-5E-10-00-05", true, false}, // the case
    {FILTER_MAC, "02005E100005", true, false},
    {FILTER_MAC, "0200.5e10.0005", true, false},
    {FILTER_MAC, "00:05", true, false},
    {FILTER_MAC, "00-61", false, true},
    {FILTER_MAC, "5E:10", true, true},
    {FILTER_MAC, "02:00:5e:10:00:05:07", false, false}, // more digits than a MAC has
    {FILTER_MAC, "zz", false, false},                   // no digit to look for
    {FILTER_MAC, ":", false, false},
    // Product: a part, either case; the window's names with the maker.
    {FILTER_PRODUCT, "KX2", true, false},
    {FILTER_PRODUCT, "kx", true, false},
    {FILTER_PRODUCT, "chant", false, true},
    {FILTER_PRODUCT, "ZELMOR KX2", true, false},
    {FILTER_PRODUCT, "zelmor  far chant4", false, true},
    {FILTER_PRODUCT, "ZELMOR", true, true}, // every device is the maker's
    {FILTER_PRODUCT, "ZELMORKX2", false, false},
    {FILTER_PRODUCT, "FAR CHANT2", false, false},
    // IPv4: a part of the address, or a subnet.
    {FILTER_IP, "198.18.0.17", true, false},
    {FILTER_IP, "198.18.0.1", true, false}, // a part: .1 is in .17
    {FILTER_IP, "10.1.", false, true},
    {FILTER_IP, "198.18.0.0/24", true, false},
    {FILTER_IP, "198.18.0.16/28", true, false},
    {FILTER_IP, "198.18.0.0/28", false, false},
    {FILTER_IP, "198.18.0.17/32", true, false},
    {FILTER_IP, "0.0.0.0/0", true, true},
    {FILTER_IP, "10.0.0.0/8", false, true},
    {FILTER_IP, "10.0.0.0/33", false, false}, // no such subnet: matches nothing
    {FILTER_IP, "10.0.0/8", false, false},
};

TEST(DeviceFilter, TableOfFields)
{
    for (const FilterCase &c : kFilterCases) {
        SCOPED_TRACE(std::to_string(c.field) + " '" + (c.filter ? c.filter : "(null)") + "'");
        device_filter filter;
        memset(&filter, 0, sizeof filter);
        const char **slot[] = {&filter.product, &filter.serial, &filter.mac, &filter.ip};
        *slot[c.field] = c.filter;
        EXPECT_EQ(c.kx2 ? 1 : 0, device_passes_filter(&kKx2, &filter));
        EXPECT_EQ(c.chant ? 1 : 0, device_passes_filter(&kChant, &filter));
    }
}

TEST(DeviceFilter, EveryFilterGivenMustPass)
{
    device_filter filter = {"KX2", "0E00", "00:05", "198.18."};
    EXPECT_EQ(1, device_passes_filter(&kKx2, &filter));
    filter.mac = "00:61"; // the other device's
    EXPECT_EQ(0, device_passes_filter(&kKx2, &filter));
    EXPECT_EQ(1, device_passes_filter(&kKx2, nullptr)) << "no filter record: no filter";
    EXPECT_EQ(0, device_passes_filter(nullptr, &filter));
}

// The fields are read no further than their size, terminator or not.
TEST(DeviceFilter, FullFieldsAreReadWithinTheirBounds)
{
    device_info full = kKx2;
    memset(full.product, 'A', sizeof full.product);
    memset(full.serial, 'B', sizeof full.serial);
    device_filter filter = {"AAAAAAAAAAAAAAAAAA", nullptr, nullptr, nullptr}; // 18: past the field
    EXPECT_EQ(0, device_passes_filter(&full, &filter));
    filter.product = "AAAAAAAAAAAAAAAAA"; // 17: the whole field
    EXPECT_EQ(1, device_passes_filter(&full, &filter));
    filter.product = nullptr;
    filter.serial = "BBBBBBBBBB"; // 10
    EXPECT_EQ(0, device_passes_filter(&full, &filter));
    filter.serial = "BBBBBBBBB"; // 9
    EXPECT_EQ(1, device_passes_filter(&full, &filter));
}

struct ReadableCase {
    int field;
    const char *text;
    int readable;
};

const ReadableCase kReadableCases[] = {
    {FILTER_PRODUCT, "onset", 1},
    {FILTER_PRODUCT, "ZELMOR ONSET", 1},
    {FILTER_PRODUCT, "", 0},
    {FILTER_PRODUCT, "   ", 0},
    {FILTER_SERIAL, "e000318", 1},
    {FILTER_SERIAL, "0012ABCD", 1},
    {FILTER_SERIAL, " 12ab ", 1},
    {FILTER_SERIAL, "0012ABCDE", 0},
    {FILTER_SERIAL, "12x", 0},
    {FILTER_MAC, "02:00:5e:10:00:0a", 1},
    {FILTER_MAC, "02-00-5E-10-00-0A", 1},
    {FILTER_MAC, "0200.5e10.000a", 1},
    {FILTER_MAC, "02:00:5e:10:00", 1}, // a part
    {FILTER_MAC, "0a", 1},
    {FILTER_MAC, "02:00:5e:10:00:0a:0b", 0},
    {FILTER_MAC, "02_00", 0},
    {FILTER_MAC, "--", 0},
    {FILTER_IP, "198.18.0.10", 1},
    {FILTER_IP, "198.18", 1},
    {FILTER_IP, ".10", 1},
    {FILTER_IP, "198.18.0.0/24", 1},
    {FILTER_IP, "0.0.0.0/0", 1},
    {FILTER_IP, "198.18.0.300", 0},
    {FILTER_IP, "1.2.3.4.5", 0},
    {FILTER_IP, "1234", 0},
    {FILTER_IP, "198.18.0.0/33", 0},
    {FILTER_IP, "198.18.0.0/024", 0},
    {FILTER_IP, "198.18.0/24", 0},
    {FILTER_IP, "198.018.0.0/24", 0},
    {FILTER_IP, "x", 0},
    {FILTER_IP, nullptr, 0},
    {42, "a", 0},
};

TEST(DeviceFilter, WhichTextsCanMatch)
{
    for (const ReadableCase &c : kReadableCases) {
        SCOPED_TRACE(std::to_string(c.field) + " '" + (c.text ? c.text : "(null)") + "'");
        EXPECT_EQ(c.readable, device_filter_readable(c.field, c.text));
    }
}

} // namespace
