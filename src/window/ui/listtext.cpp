// listtext.cpp - the device list's rows as clipboard text and export files.
#include "ui/listtext.h"

#include <wx/filename.h>

#include "listforms.h"
#include "logic/devicefilter.h"

// Turns rows of the device list into clipboard text or into the content of an export file. Both
// paths map a row number to its record through DeviceRows, so the output follows the order shown.
// Clipboard cells are the column texts passed through CopiedCell; an export hands the device
// records themselves to the zmtools writers instead. Both constants are zero-based indexes into
// s_listColumns and must move with its order.
const int s_macColumn = 2;
const int s_ipColumn = 4;

namespace {

const wxChar kCellSeparator = wxT('\t');

// A cell as it goes to the clipboard: pasted into a spreadsheet, it must
// not run as a formula, just as an exported cell must not.
wxString CopiedCell(const wxString &cell)
{
    return wxString::FromUTF8(zmtools::FormulaSafe(cell.ToStdString(wxConvUTF8)));
}

wxString TabLine(const std::vector<wxString> &cells)
{
    wxString line;
    for (size_t cell = 0; cell < cells.size(); cell++) {
        // The tab goes before every cell but the first, so an empty last cell still keeps its
        // place.
        if (cell > 0)
            line += kCellSeparator;
        line += CopiedCell(cells[cell]);
    }
    return line + wxT("\n");
}

} // namespace

wxString ColumnText(const FoundDevice &found, int column)
{
    const std::string text = DeviceColumnText(found, column);
    return wxString::FromAscii(text.data(), text.size());
}

wxString ColumnWords(const char *ascii)
{
    return wxString::FromAscii(ascii);
}

wxString RowsAsTabText(const DeviceRows &rows, const std::vector<long> &list)
{
    std::vector<wxString> cells;
    for (int column = 0; column < s_listColumnCount; column++)
        cells.push_back(ColumnWords(s_listColumns[column].heading));
    wxString text = TabLine(cells);
    for (long row : list) {
        const int record = rows.RecordOfRow(row);
        // A row number with no record adds no line, not even a blank one.
        if (record < 0)
            continue;
        cells.clear();
        for (int column = 0; column < s_listColumnCount; column++)
            cells.push_back(ColumnText(rows.Records()[record], column));
        text += TabLine(cells);
    }
    return text;
}

wxString ColumnOfRows(const DeviceRows &rows, const std::vector<long> &list, int column)
{
    wxString text;
    for (long row : list) {
        const int record = rows.RecordOfRow(row);
        if (record >= 0)
            text += CopiedCell(ColumnText(rows.Records()[record], column)) + wxT("\n");
    }
    return text;
}

wxString ExportWildcard()
{
    return wxT("CSV files (*.csv)|*.csv|JSON files (*.json)|*.json");
}

ExportForm ExportFormFor(const wxString &path, int choice)
{
    const wxString extension = wxFileName(path).GetExt().Lower();
    if (extension == wxT("json"))
        return ExportForm::Json;
    if (extension == wxT("csv"))
        return ExportForm::Csv;
    // Reached for any other extension or none: "list.txt" with choice 1 gives JSON, while every
    // choice but 1, a negative one included, gives CSV.
    return choice == (int)ExportForm::Json ? ExportForm::Json : ExportForm::Csv;
}

std::string ExportText(const DeviceRows &rows, ExportForm form)
{
    std::vector<zmtools::DeviceRow> listed;
    listed.reserve(rows.RowCount());
    for (long row = 0; row < rows.RowCount(); row++) {
        const FoundDevice &found = rows.Records()[rows.RecordOfRow(row)];
        // The adapter's name goes along with the device, though the list has no column for it.
        listed.push_back(zmtools::DeviceRow{found.device, found.adapter.name});
    }
    return form == ExportForm::Json ? zmtools::DeviceListJson(listed)
                                    : zmtools::DeviceListCsv(listed);
}
