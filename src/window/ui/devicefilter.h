// devicefilter.h - which devices the main window lists, and how a device
// record reads in the list.  Plain functions and tables: no window needed.
#ifndef DEVICEFILTER_H
#define DEVICEFILTER_H

#include <wx/string.h>

#include "devlink.h"

// One entry of the product combo: its label, and the product name as
// devices report it (without the maker's name) that it filters for.
struct ProductFilter {
    const wxChar *label;
    const wxChar *filter; // "" for "All Products": filters nothing
};

// The product combo's entries, in their order.
extern const ProductFilter s_productFilters[];
extern const int s_productFilterCount;

// The product filter text for a combo selection (-1 or out of range: none).
wxString ProductFilterFor(int selection);

// True when every non-empty filter equals its field as a whole, without
// regard to case.  Filters are used exactly as typed.
bool DeviceMatchesFilters(const device_info &device, const wxString &product,
                          const wxString &serial, const wxString &mac);

// One column of the device list.  A column starts at its width in pixels,
// or wider where its typical text needs more room in the system's font; it
// grows to fit any longer value it lists, so nothing is ever cut.
struct ListColumn {
    const wxChar *heading;
    int width;
    const wxChar *typical;
    wxString (*text)(const device_info &device);
};

// The list's columns, in their order: product, serial, MAC, DHCP, IPv4,
// mask.
extern const ListColumn s_listColumns[];
extern const int s_listColumnCount;

// The text of one column of a device ("" for a column out of range).
wxString DeviceColumnText(const device_info &device, int column);

#endif // DEVICEFILTER_H
