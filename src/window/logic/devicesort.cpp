// devicesort.cpp - the device list's orders by column.
#include "logic/devicesort.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "logic/devicefilter.h"

namespace {

// What a row sorts by: a number first (hexadecimal or an address; texts
// that read as none come before every number), then a text.
struct SortKey {
    bool isNumber;
    unsigned long long number;
    std::string text;
    int record;
};

// The field's number when it reads as one, else its text without case.
SortKey KeyOf(const FoundDevice &found, int column, int record)
{
    SortKey key = {false, 0, std::string(), record};
    const zmtools::DeviceField *field = s_listColumns[column].field;
    if (field != nullptr)
        key.isNumber = zmtools::FieldNumber(found.device, *field, &key.number);
    if (!key.isNumber) {
        key.text = DeviceColumnText(found, column);
        for (char &c : key.text)
            c = (char)tolower((unsigned char)c);
    }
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
