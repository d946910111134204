// devicefilter.h - which devices the main window lists, and how a device
// record reads in the list.  Plain functions: no window needed.
#ifndef DEVICEFILTER_H
#define DEVICEFILTER_H

#include <wx/string.h>

#include "devlink.h"

// Product names as devices report them, in the order of the product combo's
// entries; entry 0 ("All Products") filters nothing.
extern const wchar_t *const s_productFilters[];
extern const int s_productFilterCount;

// The product filter text for a combo selection (-1 or out of range: none).
wxString ProductFilterFor(int selection);

// True when every non-empty filter equals its field as a whole, without
// regard to case.  Filters are used exactly as typed.
bool DeviceMatchesFilters(const device_info &device, const wxString &product,
                          const wxString &serial, const wxString &mac);

// The six list columns of a device: product, serial, MAC, DHCP, IPv4, mask.
wxString DeviceColumnText(const device_info &device, int column);

#endif // DEVICEFILTER_H
