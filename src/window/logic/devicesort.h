// devicesort.h - the orders the device list takes when a column heading is
// clicked: each field of the record by its order (devicefields.h):
// addresses by their numbers, serials and MACs as hexadecimal numbers, the
// rest as text without regard to case.  Plain code: no toolkit.
#ifndef DEVICESORT_H
#define DEVICESORT_H

#include <deque>
#include <vector>

#include "devicescanner.h"

// The list's order: by a column of devicefilter.h, rising or falling, or
// (column -1) the order devices arrived in, the newest answer first.
struct RowOrder {
    int column = -1;
    bool ascending = true;

    bool ByColumn() const
    {
        return column >= 0;
    }
};

// The order after a click on a column's heading: that column rising, or
// falling when it rose already.
RowOrder OrderAfterClick(const RowOrder &order, int column);

// Sorts rows (record indexes into records) by the order's column; rows
// that compare equal keep the newer record first.  A key is worked out
// once per row, so ten thousand rows sort in a few milliseconds.  Does
// nothing for the arrival order.
void SortRows(std::vector<int> &rows, const std::deque<FoundDevice> &records,
              const RowOrder &order);

#endif // DEVICESORT_H
