// devicefilter.cpp - the list's filter test, its product entries and its
// columns.
#include "devicefilter.h"

#include <wx/defs.h>

#include "ui/showntext.h"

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
    if (selection < 0 || selection >= s_productFilterCount)
        return wxString();
    return wxString(s_productFilters[selection].filter);
}

// What a device sent, as the list shows it.
static wxString FromDevice(const char *text)
{
    return DeviceText(text);
}

static bool FieldPasses(const wxString &filter, const char *field)
{
    if (filter.empty())
        return true;
    // IsSameAs already requires equal length: a filter never matches a part.
    return filter.IsSameAs(FromDevice(field), false);
}

bool DeviceMatchesFilters(const device_info &device, const wxString &product,
                          const wxString &serial, const wxString &mac)
{
    return FieldPasses(product, device.product) && FieldPasses(serial, device.serial)
           && FieldPasses(mac, device.mac);
}

static wxString ProductText(const device_info &device)
{
    return FromDevice(device.product);
}

static wxString SerialText(const device_info &device)
{
    return FromDevice(device.serial);
}

static wxString MacText(const device_info &device)
{
    return FromDevice(device.mac);
}

static wxString DhcpText(const device_info &device)
{
    return device.dhcp ? wxString(wxT("Yes")) : wxString(wxT("No"));
}

static wxString IpText(const device_info &device)
{
    return FromDevice(device.ip);
}

static wxString MaskText(const device_info &device)
{
    return FromDevice(device.netmask);
}

const ListColumn s_listColumns[] = {
    {wxT("Product"), 100, wxT("FAR CHANT4"), ProductText},
    {wxT("Serial"), 70, wxT("0E000318"), SerialText},
    {wxT("MAC"), 110, wxT("02:00:5e:10:00:00"), MacText},
    {wxT("DHCP"), 50, wxT("DHCP"), DhcpText},
    {wxT("IPv4"), 100, wxT("198.168.100.100"), IpText},
    {wxT("Mask"), 100, wxT("255.255.255.0"), MaskText},
};
const int s_listColumnCount = WXSIZEOF(s_listColumns);

wxString DeviceColumnText(const device_info &device, int column)
{
    if (column < 0 || column >= s_listColumnCount)
        return wxString();
    return s_listColumns[column].text(device);
}
