// devicefilter.cpp - the list's filters (the library's rule), its product entries and its
// columns.
#include "devicefilter.h"

#include <wx/defs.h>

#include "ui/showntext.h"

// ProductFilterFor indexes this table by the selection, so an entry's position is its selection
// number. The first text of a pair carries the brand, the second is what gets compared: selection
// 3 shows "ZELMOR ONSET" and filters by "ONSET".
const ProductFilter s_productFilters[] = {
    {wxT("All Products"), wxT("")},
    {wxT("ZELMOR FAR CHANT2"), wxT("FAR CHANT2")},
    {wxT("ZELMOR FAR CHANT4"), wxT("FAR CHANT4")},
    {wxT("ZELMOR ONSET"), wxT("ONSET")},
    {wxT("ZELMOR TEMPO"), wxT("TEMPO")},
    {wxT("ZELMOR VORTEX"), wxT("VORTEX")},
    {wxT("ZELMOR KX2"), wxT("KX2")},
};
const int s_productFilterCount = WXSIZEOF(s_productFilters);

wxString ProductFilterFor(int selection)
{
    // A selection of -1 (wxNOT_FOUND) or one past the end gives the same empty filter as entry 0.
    if (selection < 0 || selection >= s_productFilterCount)
        return wxString();
    return wxString(s_productFilters[selection].filter);
}

// What a device sent, as the list shows it.
static wxString FromDevice(const char *text)
{
    return DeviceText(text);
}

// The texts are converted to UTF-8 once here, so one object can test many devices without
// converting again.
DeviceFilters::DeviceFilters(const wxString &product, const wxString &serial, const wxString &mac)
    : m_product(product.utf8_string()), m_serial(serial.utf8_string()), m_mac(mac.utf8_string())
{}

bool DeviceFilters::Passes(const device_info &device) const
{
    // The filter only borrows the members' character data, which stays valid because the struct
    // does not outlive this call.
    device_filter filter = {m_product.c_str(), m_serial.c_str(), m_mac.c_str(), NULL};
    // Only a result of exactly 1 passes; with any other value the device is left out.
    return device_passes_filter(&device, &filter) == 1;
}

bool DeviceFilters::Narrows() const
{
    // Blanks and tabs alone do not count as a filter: " " in all three gives false, " K" in one
    // gives true.
    for (const std::string *text : {&m_product, &m_serial, &m_mac})
        if (text->find_first_not_of(" \t") != std::string::npos)
            return true;
    return false;
}

bool DeviceMatchesFilters(const device_info &device, const wxString &product,
                          const wxString &serial, const wxString &mac)
{
    // Converts all three texts on each call; a loop over devices does better to keep one
    // DeviceFilters and call Passes.
    return DeviceFilters(product, serial, mac).Passes(device);
}

static wxString ProductText(const FoundDevice &found)
{
    return FromDevice(found.device.product);
}

static wxString SerialText(const FoundDevice &found)
{
    return FromDevice(found.device.serial);
}

static wxString MacText(const FoundDevice &found)
{
    return FromDevice(found.device.mac);
}

static wxString DhcpText(const FoundDevice &found)
{
    return found.device.dhcp ? wxString(wxT("Yes")) : wxString(wxT("No"));
}

static wxString IpText(const FoundDevice &found)
{
    return FromDevice(found.device.ip);
}

static wxString MaskText(const FoundDevice &found)
{
    return FromDevice(found.device.netmask);
}

// The adapter as people know it ("Ethernet 2" on Windows); the exports
// keep its name.
static wxString AdapterText(const FoundDevice &found)
{
    return FromDevice(adapter_shown_name(&found.adapter));
}

// A row's position is the column number DeviceColumnText takes, so moving a row renumbers the
// columns. The last member makes the cell's text: column 3 calls DhcpText.
const ListColumn s_listColumns[] = {
    {wxT("Product"), 100, wxT("FAR CHANT4"), ProductText},
    {wxT("Serial"), 70, wxT("0E000318"), SerialText},
    {wxT("MAC"), 110, wxT("02:00:5e:10:00:00"), MacText},
    {wxT("DHCP"), 50, wxT("DHCP"), DhcpText},
    {wxT("IPv4"), 100, wxT("198.168.100.100"), IpText},
    {wxT("Mask"), 100, wxT("255.255.255.0"), MaskText},
    {wxT("Adapter"), 70, wxT("zmeth0"), AdapterText},
};
const int s_listColumnCount = WXSIZEOF(s_listColumns);

wxString DeviceColumnText(const FoundDevice &found, int column)
{
    // The range check comes before the table is indexed; a column outside it gives an empty text.
    if (column < 0 || column >= s_listColumnCount)
        return wxString();
    return s_listColumns[column].text(found);
}
