// devicelistctrl.cpp - the main window's virtual list of devices.
#include "ui/devicelistctrl.h"

#include "ui/devicefilter.h"

namespace {

// Room a cell needs beside its text (the list control's margins).
const int kCellPadding = 12;

} // namespace

DeviceListCtrl::DeviceListCtrl(wxWindow *parent, const DeviceRows &rows)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_VIRTUAL),
      m_rows(rows)
{
    for (int index = 0; index < s_listColumnCount; index++) {
        const ListColumn &column = s_listColumns[index];
        int fitting = GetTextExtent(column.typical).x + kCellPadding;
        AppendColumn(column.heading, wxLIST_FORMAT_LEFT, wxMax(column.width, fitting));
    }
}

void DeviceListCtrl::ShowRows(const DeviceRows::NewRows &added)
{
    const long rows = m_rows.RowCount();
    for (long row = 0; row < added.top; row++)
        FitColumnsTo(m_rows.Records()[m_rows.RecordOfRow(row)].device);
    for (long row = rows - added.bottom; row < rows; row++)
        FitColumnsTo(m_rows.Records()[m_rows.RecordOfRow(row)].device);
    SetItemCount(rows);
    Refresh();
}

wxString DeviceListCtrl::OnGetItemText(long item, long column) const
{
    const int record = m_rows.RecordOfRow(item);
    if (record < 0)
        return wxString();
    return DeviceColumnText(m_rows.Records()[record].device, (int)column);
}

// A column grows to fit any longer value, so that nothing is ever cut.
void DeviceListCtrl::FitColumnsTo(const device_info &device)
{
    for (int column = 0; column < s_listColumnCount; column++) {
        int needed = GetTextExtent(DeviceColumnText(device, column)).x + kCellPadding;
        if (needed > GetColumnWidth(column))
            SetColumnWidth(column, needed);
    }
}
