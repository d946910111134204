// devicerows.h - the main window's device records and the rows of its list
// that show them.  Plain code: no toolkit.
//
// The records are kept in the order they arrived and never reordered; the
// rows are one array of record indexes, in the list's order.  The list
// draws a row from its record only when the row is visible, so whatever
// changes the list (new answers, a filter, an order) changes this array,
// never the list's items one by one, and RecordOfRow is the one place that
// tells which record a row shows.
//
// The order: the answers of a search at the top, the newest first; late
// answers (after the search) below them, in the order they came.  New
// records wait until ShowNew makes rows of them, so that a caller can take
// many answers and change its list once.
//
// A chosen order (devicesort.h: a click on a column's heading) sorts the
// rows instead, new rows among the others.
#ifndef DEVICEROWS_H
#define DEVICEROWS_H

#include <deque>
#include <functional>
#include <vector>

#include "devicescanner.h"
#include "logic/devicesort.h"

class DeviceRows
{
public:
    // Which records get a row: the filters as they stand.
    using Filter = std::function<bool(const device_info &device)>;

    // Forgets every record and every row.
    void Clear();
    // Keeps a device that answered the search (late: after it); it gets
    // its row, if the filter passes it, at the next ShowNew.  Returns its
    // record index.
    int Add(const FoundDevice &found, bool late);

    // Records in the order they arrived (a deque: ten thousand records
    // grow without being copied to a larger array).
    const std::deque<FoundDevice> &Records() const
    {
        return m_records;
    }
    int RecordCount() const
    {
        return (int)m_records.size();
    }
    // Records that wait for ShowNew.
    bool HasNew() const
    {
        return m_considered < m_records.size();
    }

    // Rows that ShowNew made: the first top rows and the last bottom rows.
    // Every row shown before moved down by top.
    // Under a chosen order, new rows go anywhere: top and bottom are 0,
    // sorted lists the records that got rows, and every row may now show
    // another record.
    struct NewRows {
        long top = 0;
        long bottom = 0;
        bool reordered = false;
        std::vector<int> sorted;
    };
    // Rows for the records added since the last call that the filter
    // passes: a search's answers at the top, the newest first, late answers
    // at the bottom.
    NewRows ShowNew(const Filter &passes);
    // Every record that the filter passes, in the list's order, as if each
    // had just arrived.
    NewRows ShowAll(const Filter &passes);

    // The order of the rows from the next ShowNew or ShowAll on.
    void SetOrder(const RowOrder &order)
    {
        m_order = order;
    }
    const RowOrder &Order() const
    {
        return m_order;
    }

    long RowCount() const
    {
        return (long)m_rows.size();
    }
    // The record a row shows; -1 when there is no such row.
    int RecordOfRow(long row) const;
    // The row that shows a record; -1 when none does.
    long RowOfRecord(int record) const;

private:
    std::deque<FoundDevice> m_records;
    std::vector<bool> m_late; // per record: answered after its search
    std::vector<int> m_rows;  // per row: its record
    size_t m_considered = 0;  // records ShowNew has seen
    RowOrder m_order;

    NewRows SortNew(const Filter &passes);
};

#endif // DEVICEROWS_H
