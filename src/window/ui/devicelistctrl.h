// devicelistctrl.h - the main window's list of devices: a virtual report
// list that draws each visible row from its record (devicerows.h) when the
// toolkit asks for it, so that listing ten thousand devices costs no more
// than listing the rows on screen.
#ifndef DEVICELISTCTRL_H
#define DEVICELISTCTRL_H

#include <wx/listctrl.h>

#include <unordered_map>
#include <vector>

#include "logic/devicerows.h"

class DeviceListCtrl : public wxListCtrl
{
public:
    // The columns of devicefilter.h; the rows are those of rows, which
    // must outlive the list.
    DeviceListCtrl(wxWindow *parent, const DeviceRows &rows);

    // Takes the rows as they are now: their number, and every visible row
    // drawn again from its record.  Columns grow to fit the new rows.
    void ShowRows(const DeviceRows::NewRows &added);
    // Marks the column heading the rows are sorted by (none for the
    // arrival order).
    void ShowOrder(const RowOrder &order);

    // The selected rows, top to bottom.
    std::vector<long> SelectedRows() const;
    // The row that acts for the selection: the focused row when it is
    // selected, else the first selected row; -1 when none is selected.
    long ActingRow() const;
    // Selects exactly these rows (and focuses the first of them), quietly:
    // no selection event is sent.
    void SelectOnly(const std::vector<long> &rows);

protected:
    wxString OnGetItemText(long item, long column) const override;

private:
    void RefreshVisibleRows();
    void FitColumnsTo(const FoundDevice &found);
    int FittingWidth(const wxString &text);
    double RoomBeside(const wxString &text);
    bool MayBeWiderThan(const wxString &text, int width);
    double Advance(wxChar c);

    const DeviceRows &m_rows;
    // The width of each printable character met so far, in pixels.
    std::unordered_map<wxChar, double> m_advances;
};

#endif // DEVICELISTCTRL_H
