// devicefilter.cpp - the list's filter test and column texts.
#include "devicefilter.h"

const wchar_t *const s_productFilters[] = {
    L"",           // All Products
    L"FAR CHANT2",
    L"FAR CHANT4",
    L"ONSET",
    L"TEMPO",
    L"VORTEX",
    L"KX2",
};
const int s_productFilterCount = sizeof s_productFilters / sizeof s_productFilters[0];

wxString ProductFilterFor(int selection)
{
    if (selection < 0 || selection >= s_productFilterCount)
        return wxString();
    return wxString(s_productFilters[selection]);
}

// Device texts are in the C library's current locale encoding.
static wxString FromDevice(const char *text)
{
    return wxString(text, wxConvLibc);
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

wxString DeviceColumnText(const device_info &device, int column)
{
    switch (column) {
    case 0: return FromDevice(device.product);
    case 1: return FromDevice(device.serial);
    case 2: return FromDevice(device.mac);
    case 3: return device.dhcp ? wxString(wxT("Yes")) : wxString(wxT("No"));
    case 4: return FromDevice(device.ip);
    case 5: return FromDevice(device.netmask);
    default: return wxString();
    }
}
