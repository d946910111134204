// devicerows.cpp - the main window's records and the rows that show them.
#include "logic/devicerows.h"

#include <algorithm>

// Keeps the records in arrival order, with the rows as an array of indexes into them. Add stores a
// record without a row; ShowNew filters the records from m_considered on and then moves that mark
// to the end, so a record is judged once until ShowAll resets the mark. Records, late flags, rows
// and mark must be emptied together, since the others refer to positions in the records.
void DeviceRows::Clear()
{
    m_records.clear();
    m_late.clear();
    m_rows.clear();
    m_considered = 0;
}

int DeviceRows::Add(const FoundDevice &found, bool late)
{
    m_records.push_back(found);
    m_late.push_back(late);
    return (int)m_records.size() - 1;
}

DeviceRows::NewRows DeviceRows::ShowNew(const Filter &passes)
{
    if (m_order.ByColumn())
        return SortNew(passes);
    NewRows added;
    std::vector<int> top;
    // Runs backwards to put the newest first: with new records 3, 4 and 5, none late, top becomes
    // 5, 4, 3. The index is unsigned, so it counts one above the record and stops without passing
    // zero.
    for (size_t record = m_records.size(); record > m_considered; record--) {
        const size_t index = record - 1;
        if (!m_late[index] && passes(m_records[index].device))
            top.push_back((int)index);
    }
    for (size_t index = m_considered; index < m_records.size(); index++)
        if (m_late[index] && passes(m_records[index].device)) {
            m_rows.push_back((int)index);
            added.bottom++;
        }
    m_considered = m_records.size();
    m_rows.insert(m_rows.begin(), top.begin(), top.end());
    added.top = (long)top.size();
    return added;
}

// The new records the filter passes join the rows, which are sorted anew.
DeviceRows::NewRows DeviceRows::SortNew(const Filter &passes)
{
    NewRows added;
    for (size_t index = m_considered; index < m_records.size(); index++)
        if (passes(m_records[index].device))
            added.sorted.push_back((int)index);
    // Moved before the early return, so that records the filter rejected do not count as new
    // again.
    m_considered = m_records.size();
    if (added.sorted.empty())
        return added;
    added.reordered = true;
    m_rows.insert(m_rows.end(), added.sorted.begin(), added.sorted.end());
    SortRows(m_rows, m_records, m_order);
    return added;
}

DeviceRows::NewRows DeviceRows::ShowAll(const Filter &passes)
{
    m_rows.clear();
    m_considered = 0;
    return ShowNew(passes);
}

int DeviceRows::RecordOfRow(long row) const
{
    if (row < 0 || row >= RowCount())
        return -1;
    return m_rows[row];
}

long DeviceRows::RowOfRecord(int record) const
{
    const auto found = std::find(m_rows.begin(), m_rows.end(), record);
    return found == m_rows.end() ? -1 : (long)(found - m_rows.begin());
}
