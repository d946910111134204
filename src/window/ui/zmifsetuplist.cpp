// zmifsetuplist.cpp - the main window's device list: its selection, the
// filters that judge the records found, the orders, copies and export.
//
// The list is virtual: it draws a visible row from its record (DeviceRows).
// A selected row stays on its record as rows arrive above it, and as the
// rows are sorted or filtered anew.  The filters judge the records already
// found: changing one lists them afresh at once and sends nothing; only
// Search sends.  Several rows may be selected for copying, while Edit acts
// on the focused (or first) one.
#include "ui/zmifsetupdlg.h"

#include <wx/clipbrd.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/textentry.h>


#include "logic/windowtexts.h"
#include "logic/devicefilter.h"
#include "ui/devicelistctrl.h"
#include "ui/filereplace.h"
#include "ui/listtext.h"

// Of several selected rows the focused one acts, else the first.
void zmifsetupdlg::OnListItemDeselected(wxListEvent &)
{
    DoReadSelection();
    ReadSelectionLater();
}

void zmifsetupdlg::OnListItemSelected(wxListEvent &event)
{
    SelectRecord(m_rows.RecordOfRow(event.GetIndex()));
}

void zmifsetupdlg::ReadSelectionLater()
{
    CallAfter(&zmifsetupdlg::DoReadSelection);
}

void zmifsetupdlg::DoReadSelection()
{
    SelectRecord(m_rows.RecordOfRow(m_listCtrl->ActingRow()));
}

void zmifsetupdlg::OnListItemActivated(wxListEvent &event)
{
    if (!MayStartOperation(m_activity))
        return;
    SelectRecord(m_rows.RecordOfRow(event.GetIndex()));
    DoEdit();
}

void zmifsetupdlg::OnColumnClick(wxListEvent &event)
{
    DoSortBy(event.GetColumn());
}

// A right click on a row that is not selected selects it alone first, as
// file managers do.
void zmifsetupdlg::OnRowRightClick(wxListEvent &event)
{
    const long row = event.GetIndex();
    if (row < 0)
        return;
    if (m_listCtrl->GetItemState(row, wxLIST_STATE_SELECTED) == 0) {
        m_listCtrl->SelectOnly({row});
        SelectRecord(m_rows.RecordOfRow(row));
    } else if (m_selected < 0) {
        DoReadSelection();
    }
    std::unique_ptr<wxMenu> menu(CreateRowMenu());
    PopupMenu(menu.get());
}

// Ctrl+C is the frame's: in a text box it copies the box's text, as the
// box itself would.
void zmifsetupdlg::OnCopy(wxCommandEvent &)
{
    wxTextEntry *box = dynamic_cast<wxTextEntry *>(FindFocus());
    if (box != NULL && box->CanCopy())
        box->Copy();
    else if (box == NULL)
        DoCopy();
}

void zmifsetupdlg::OnCopyMac(wxCommandEvent &)
{
    DoCopyColumn(s_macColumn);
}

void zmifsetupdlg::OnCopyIp(wxCommandEvent &)
{
    DoCopyColumn(s_ipColumn);
}

void zmifsetupdlg::OnExport(wxCommandEvent &)
{
    wxFileDialog dialog(this, Shown(wintext::kExportTitle), wxEmptyString,
                        Shown(wintext::kExportFileName), ExportWildcard(),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() == wxID_OK)
        DoExport(dialog.GetPath(), dialog.GetFilterIndex());
}

// Rows for the records taken since the last time, judged by the filters as
// they stand now; the selected rows move with their records.
void zmifsetupdlg::ShowNewRows()
{
    const DeviceFilters filters = CurrentFilters();
    const std::vector<int> selected = SelectedRecords();
    const DeviceRows::NewRows added =
        m_rows.ShowNew([&filters](const device_info &device) { return filters.Passes(device); });
    ShowListRows(added);
    if (added.top > 0 || added.reordered)
        FollowSelection(selected);
    m_rowsShownAt = NowMs();
}

// The list takes its rows as they are now; Export saves the listed rows,
// so it waits for one.
void zmifsetupdlg::ShowListRows(const DeviceRows::NewRows &added)
{
    m_listCtrl->ShowRows(added);
    m_exportButton->Enable(m_listCtrl->GetItemCount() > 0);
}

// The records of the selected rows, the acting one first.
std::vector<int> zmifsetupdlg::SelectedRecords() const
{
    std::vector<int> records;
    if (m_selected >= 0)
        records.push_back(m_selected);
    for (long row : m_listCtrl->SelectedRows()) {
        const int record = m_rows.RecordOfRow(row);
        if (record >= 0 && record != m_selected)
            records.push_back(record);
    }
    return records;
}

// The list keeps its selection by row: after rows came above the selected
// ones, or the rows were sorted or filtered anew, the selection moves to
// the rows that now show its records.  The acting record stays the acting
// one while it has a row.
void zmifsetupdlg::FollowSelection(const std::vector<int> &records)
{
    if (records.empty())
        return; // nothing selected: nothing to move, and ten thousand rows stay untouched
    std::vector<long> rows;
    for (int record : records) {
        const long row = m_rows.RowOfRecord(record);
        if (row >= 0)
            rows.push_back(row);
    }
    m_listCtrl->SelectOnly(rows);
    if (m_selected >= 0 && m_rows.RowOfRecord(m_selected) < 0)
        SelectRecord(m_rows.RecordOfRow(m_listCtrl->ActingRow()));
}

// Every record the filters pass, listed afresh in the list's order; the
// selected records that are still listed stay selected.
void zmifsetupdlg::DoShowAllRows()
{
    const DeviceFilters filters = CurrentFilters();
    const std::vector<int> selected = SelectedRecords();
    const DeviceRows::NewRows added =
        m_rows.ShowAll([&filters](const device_info &device) { return filters.Passes(device); });
    ShowListRows(added);
    FollowSelection(selected);
}

// A changed filter lists the devices already found afresh: nothing is
// sent, nothing found is forgotten.
void zmifsetupdlg::DoApplyFilters()
{
    DoShowAllRows();
    if (!ShowsProgress(m_activity))
        ShowIdleLine();
}

void zmifsetupdlg::DoSortBy(int column)
{
    if (column < 0 || column >= s_listColumnCount)
        return;
    m_rows.SetOrder(OrderAfterClick(m_rows.Order(), column));
    m_listCtrl->ShowOrder(m_rows.Order());
    DoShowAllRows();
}

wxMenu *zmifsetupdlg::CreateRowMenu() const
{
    wxMenu *menu = new wxMenu;
    menu->Append(wxID_EDIT, Shown(wintext::kMenuEdit));
    menu->Enable(wxID_EDIT, MayStartOperation(m_activity) && m_selected >= 0);
    menu->AppendSeparator();
    menu->Append(wxID_COPY, Shown(wintext::kMenuCopy));
    menu->Append(ID_COPY_MAC, Shown(wintext::kMenuCopyMac));
    menu->Append(ID_COPY_IP, Shown(wintext::kMenuCopyIp));
    return menu;
}

void zmifsetupdlg::DoCopy()
{
    const std::vector<long> rows = m_listCtrl->SelectedRows();
    if (!rows.empty())
        PutOnClipboard(RowsAsTabText(m_rows, rows));
}

void zmifsetupdlg::DoCopyColumn(int column)
{
    const std::vector<long> rows = m_listCtrl->SelectedRows();
    if (!rows.empty())
        PutOnClipboard(ColumnOfRows(m_rows, rows, column));
}

void zmifsetupdlg::PutOnClipboard(const wxString &text)
{
    m_copied = text;
    wxClipboardLocker locker;
    if (!locker) {
        wxLogError(Shown(wintext::kClipboardBusy));
        return;
    }
    wxTheClipboard->SetData(new wxTextDataObject(text));
    wxTheClipboard->Flush(); // the text stays after the window ends
}

// Writes the rows as they are listed (the filters' and the order's) in the
// form of zmifctl's --csv or --json.
bool zmifsetupdlg::DoExport(const wxString &path, int choice)
{
    const std::string text = ExportText(m_rows, ExportFormFor(path, choice));
    std::string error;
    if (!WriteFileWhole(path.utf8_string(), text, &error)) {
        wxLogError(Shown(wintext::kExportFailed), path, Shown(error));
        return false;
    }
    wxLogVerbose(Shown(wintext::kExported), m_rows.RowCount(), path);
    return true;
}

DeviceFilters zmifsetupdlg::CurrentFilters() const
{
    return DeviceFilters(ProductFilterFor(m_productCombo->GetSelection()),
                         m_serialText->GetValue().utf8_string(),
                         m_macText->GetValue().utf8_string());
}

bool zmifsetupdlg::FiltersNarrow() const
{
    return CurrentFilters().Narrows();
}

bool zmifsetupdlg::IsFilteredOut(const device_info *device) const
{
    return !CurrentFilters().Passes(*device);
}

void zmifsetupdlg::OnFilterChanged(wxCommandEvent &)
{
    DoApplyFilters();
}
