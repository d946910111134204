// devicefilter.h - which devices the main window lists, and how a device
// record reads in the list: its columns are the fields of the record
// (devicefields.h) that the window shows, then the adapter the device
// answered on.  Plain functions and tables: no toolkit.
#ifndef DEVICEFILTER_H
#define DEVICEFILTER_H

#include <string>

#include "devicefields.h"
#include "devicescanner.h"
#include "devlink.h"

// One entry of the product combo: its label, and the product name as
// devices report it (without the maker's name) that it filters for.
struct ProductFilter {
    const char *label;
    const char *filter; // "" for "All Products": filters nothing
};

// The product combo's entries, in their order.
extern const ProductFilter s_productFilters[];
extern const int s_productFilterCount;

// The product filter text for a combo selection (-1 or out of range: none).
std::string ProductFilterFor(int selection);

// The filter fields (UTF-8) as the library's filter rule reads them
// (device_passes_filter, the rule zmifctl's --product, --serial and --mac
// follow): a part of the field, without regard to case, MACs with colons,
// hyphens or nothing between the digits; blanks around a filter do not
// count.  Kept once, so that judging ten thousand records costs no
// conversion each.
class DeviceFilters
{
public:
    DeviceFilters(const std::string &product, const std::string &serial, const std::string &mac);
    // Whether the device passes every filter.
    bool Passes(const device_info &device) const;
    // Whether any filter can hide a device (one is not blank).
    bool Narrows() const;

private:
    std::string m_product, m_serial, m_mac;
};

// The same for one device.
bool DeviceMatchesFilters(const device_info &device, const std::string &product,
                          const std::string &serial, const std::string &mac);

// One column of the device list.  A column starts at its width in pixels,
// or wider where its typical text needs more room in the system's font; it
// grows to fit any longer value it lists, so nothing is ever cut.
struct ListColumn {
    const char *heading;
    int width;
    const char *typical;
    const zmtools::DeviceField *field; // null: the adapter's name
};

// The list's columns, in their order: the record's fields the window shows
// (product, serial, MAC, DHCP, IPv4, mask) and the adapter the device
// answered on.
extern const ListColumn *const s_listColumns;
extern const int s_listColumnCount;

// The text of one column of a device ("" for a column out of range), as
// the list shows it: printable ASCII, every other byte as '?'.
std::string DeviceColumnText(const FoundDevice &found, int column);

#endif // DEVICEFILTER_H
