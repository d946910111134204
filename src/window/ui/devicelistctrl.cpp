// devicelistctrl.cpp - the main window's virtual list of devices.
#include "ui/devicelistctrl.h"

#include "logic/devicefilter.h"
#include "ui/listtext.h"

namespace {

// Room a cell needs beside its text (the list control's margins).
const int kCellPadding = 12;
// A character's width is measured on a run of this many of it, which
// gives it to a tenth of a pixel.
const int kAdvanceRun = 10;
// What kerning and rounding may add to a text beyond its characters'
// widths: this much, and this much per character.
const double kKerningRoom = 2.0;
const double kKerningRoomPerChar = 0.25;

} // namespace

DeviceListCtrl::DeviceListCtrl(wxWindow *parent, const DeviceRows &rows)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL),
      m_rows(rows)
{
    for (int index = 0; index < s_listColumnCount; index++) {
        const ListColumn &column = s_listColumns[index];
        int fitting = GetTextExtent(ColumnWords(column.typical)).x + kCellPadding;
        AppendColumn(ColumnWords(column.heading), wxLIST_FORMAT_LEFT, wxMax(column.width, fitting));
    }
}

void DeviceListCtrl::ShowRows(const DeviceRows::NewRows &added)
{
    const long rows = m_rows.RowCount();
    for (long row = 0; row < added.top; row++)
        FitColumnsTo(m_rows.Records()[m_rows.RecordOfRow(row)]);
    for (long row = rows - added.bottom; row < rows; row++)
        FitColumnsTo(m_rows.Records()[m_rows.RecordOfRow(row)]);
    for (int record : added.sorted)
        FitColumnsTo(m_rows.Records()[record]);
    SetItemCount(rows);
    RefreshVisibleRows();
}

// The rows on screen may show other records now.  Only they are drawn
// again: the headings stay as they are (drawing them costs more than the
// rows, and a column that grew redraws its heading itself).
void DeviceListCtrl::RefreshVisibleRows()
{
    const long rows = GetItemCount();
    if (rows == 0)
        return; // an empty list draws itself empty when its count changes
    const long top = wxMax(0L, GetTopItem());
    RefreshItems(wxMin(top, rows - 1), wxMin(rows - 1, top + GetCountPerPage()));
}

void DeviceListCtrl::ShowOrder(const RowOrder &order)
{
    if (order.ByColumn())
        ShowSortIndicator(order.column, order.ascending);
    else
        RemoveSortIndicator();
}

std::vector<long> DeviceListCtrl::SelectedRows() const
{
    std::vector<long> rows;
    if (GetSelectedItemCount() == 0)
        return rows;
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(row);
    return rows;
}

long DeviceListCtrl::ActingRow() const
{
    const long focused = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (focused != -1 && GetItemState(focused, wxLIST_STATE_SELECTED) != 0)
        return focused;
    return GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

void DeviceListCtrl::SelectOnly(const std::vector<long> &rows)
{
    wxEventBlocker quiet(this, wxEVT_LIST_ITEM_SELECTED);
    quiet.Block(wxEVT_LIST_ITEM_DESELECTED);
    SetItemState(-1, 0, wxLIST_STATE_SELECTED); // -1: every row
    const long states = wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED;
    for (size_t index = 0; index < rows.size(); index++)
        SetItemState(rows[index], index == 0 ? states : wxLIST_STATE_SELECTED,
                     index == 0 ? states : wxLIST_STATE_SELECTED);
}

wxString DeviceListCtrl::OnGetItemText(long item, long column) const
{
    const int record = m_rows.RecordOfRow(item);
    if (record < 0)
        return wxString();
    return ColumnText(m_rows.Records()[record], (int)column);
}

// A column grows to fit any longer value, so that nothing is ever cut.
// Measuring a text costs far more than listing it: a text is measured
// only when the widths of its characters come near its column's width.
void DeviceListCtrl::FitColumnsTo(const FoundDevice &found)
{
    for (int column = 0; column < s_listColumnCount; column++) {
        const wxString text = ColumnText(found, column);
        const int width = GetColumnWidth(column);
        if (!MayBeWiderThan(text, width - kCellPadding))
            continue;
        const int needed = FittingWidth(text);
        if (needed > width)
            SetColumnWidth(column, needed);
    }
}

// A column that grows keeps room for kerning, so that texts of the same
// characters need no measuring after it.
int DeviceListCtrl::FittingWidth(const wxString &text)
{
    return GetTextExtent(text).x + kCellPadding + (int)(RoomBeside(text) + 0.999);
}

double DeviceListCtrl::RoomBeside(const wxString &text)
{
    return kKerningRoom + kKerningRoomPerChar * text.length();
}

// False only when text surely fits in width pixels: every character is
// printable ASCII (no shaping joins them) and their widths with the room
// for kerning fit.
bool DeviceListCtrl::MayBeWiderThan(const wxString &text, int width)
{
    double sum = RoomBeside(text);
    for (wxChar c : text) {
        if (c < 0x20 || c > 0x7e)
            return true;
        sum += Advance(c);
    }
    return sum > width;
}

double DeviceListCtrl::Advance(wxChar c)
{
    auto known = m_advances.find(c);
    if (known != m_advances.end())
        return known->second;
    const double advance = GetTextExtent(wxString(c, kAdvanceRun)).x / (double)kAdvanceRun;
    m_advances[c] = advance;
    return advance;
}
