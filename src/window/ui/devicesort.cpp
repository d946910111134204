// devicesort.cpp - the device list's orders by column.
#include "ui/devicesort.h"

#include <wx/string.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "ui/devicefilter.h"

namespace {

// What a row sorts by: a number first (hexadecimal or an address; texts
// that read as none come before every number), then a text.
struct SortKey {
    bool isNumber;
    unsigned long long number;
    std::string text;
    int record;
};

// The hexadecimal digits of a text as one number (a serial, or a MAC with
// its separators); false when there are none or too many, or another
// character than a separator is among them.
bool HexNumber(const char *text, unsigned long long *number)
{
    unsigned long long value = 0;
    int digits = 0;
    for (const char *c = text; *c != '\0'; c++) {
        if (*c == ':' || *c == '-' || *c == '.')
            continue;
        if (!isxdigit((unsigned char)*c) || ++digits > 16)
            return false;
        value = value * 16
                + (unsigned long long)(isdigit((unsigned char)*c)
                                           ? *c - '0'
                                           : tolower((unsigned char)*c) - 'a' + 10);
    }
    *number = value;
    return digits > 0;
}

bool AddressNumber(const char *text, unsigned long long *number)
{
    uint32_t address;
    if (ipv4_from_text(text, &address) != 0)
        return false;
    *number = address;
    return true;
}

SortKey KeyOf(const FoundDevice &found, int column, int record)
{
    SortKey key = {false, 0, std::string(), record};
    const device_info &device = found.device;
    switch (column) {
    case 1: key.isNumber = HexNumber(device.serial, &key.number); break;
    case 2: key.isNumber = HexNumber(device.mac, &key.number); break;
    case 3:
        key.isNumber = true;
        key.number = device.dhcp ? 1 : 0;
        break;
    case 4: key.isNumber = AddressNumber(device.ip, &key.number); break;
    case 5: key.isNumber = AddressNumber(device.netmask, &key.number); break;
    default: break;
    }
    if (!key.isNumber)
        key.text = DeviceColumnText(found, column).Lower().utf8_string();
    return key;
}

// Negative, zero or positive as a sorts before, with or after b, rising.
int Compare(const SortKey &a, const SortKey &b)
{
    if (a.isNumber != b.isNumber)
        return a.isNumber ? 1 : -1;
    if (a.isNumber && a.number != b.number)
        return a.number < b.number ? -1 : 1;
    return a.text.compare(b.text);
}

} // namespace

RowOrder OrderAfterClick(const RowOrder &order, int column)
{
    RowOrder next;
    next.column = column;
    next.ascending = !(order.column == column && order.ascending);
    return next;
}

void SortRows(std::vector<int> &rows, const std::deque<FoundDevice> &records, const RowOrder &order)
{
    if (!order.ByColumn() || order.column >= s_listColumnCount)
        return;
    std::vector<SortKey> keys;
    keys.reserve(rows.size());
    for (int record : rows)
        keys.push_back(KeyOf(records[record], order.column, record));
    std::sort(keys.begin(), keys.end(), [&order](const SortKey &a, const SortKey &b) {
        const int compared = order.ascending ? Compare(a, b) : Compare(b, a);
        if (compared != 0)
            return compared < 0;
        return a.record > b.record; // the newer first
    });
    for (size_t row = 0; row < keys.size(); row++)
        rows[row] = keys[row].record;
}
