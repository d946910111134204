// listtext.h - rows of the device list as text for other programs: the
// clipboard's copy (tab-separated, with a header line, as a spreadsheet
// pastes it) and the export files (CSV or JSON with the columns and
// escapes of zmifctl's --csv and --json).  Plain code: no window needed.
#ifndef LISTTEXT_H
#define LISTTEXT_H

#include <wx/string.h>

#include <string>
#include <vector>

#include "logic/devicerows.h"

// The text of one column of a device as the list shows it
// (DeviceColumnText, printable ASCII).
wxString ColumnText(const FoundDevice &found, int column);

// A heading or typical text of the list's columns.
wxString ColumnWords(const char *ascii);

// The rows (row numbers of rows) as the clipboard takes them: the column
// headings, then one line per row, the cells as the list shows them,
// separated by tabs; every line ends in a line feed.
wxString RowsAsTabText(const DeviceRows &rows, const std::vector<long> &list);

// One column of the rows, one line each, without a heading: the MACs or
// addresses of the rows, for "Copy MAC" and "Copy IP".
wxString ColumnOfRows(const DeviceRows &rows, const std::vector<long> &list, int column);

// The columns "Copy MAC" and "Copy IP" copy.
extern const int s_macColumn;
extern const int s_ipColumn;

// The forms an export writes, in the order of the save dialog's choices.
enum class ExportForm { Csv = 0, Json = 1 };

// The save dialog's choices ("CSV files (*.csv)|*.csv|...").
wxString ExportWildcard();

// The form for a file name: by its extension (.json or .csv, any case),
// else the choice made in the dialog.
ExportForm ExportFormFor(const wxString &path, int choice);

// Every row of the list in its order, as zmifctl --csv or --json writes the
// same devices.
std::string ExportText(const DeviceRows &rows, ExportForm form);

#endif // LISTTEXT_H
