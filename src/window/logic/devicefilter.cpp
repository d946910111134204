// devicefilter.cpp - the list's filters (the library's rule), its product entries and its
// columns.
#include "logic/devicefilter.h"

#include <vector>

#include "textforms.h"

// Judges devices against the filter texts and supplies the list's columns and cell texts. A combo
// selection becomes a product text through ProductFilterFor; DeviceFilters keeps that text with
// the serial and MAC texts, and Passes hands all three to the library's rule for each record. The
// columns are built once from the shared field table, and DeviceColumnText uses a column's field
// to read its value from a record.
const ProductFilter s_productFilters[] = {
    {"All Products", ""},
    {"ZELMOR FAR CHANT2", "FAR CHANT2"},
    {"ZELMOR FAR CHANT4", "FAR CHANT4"},
    {"ZELMOR ONSET", "ONSET"},
    {"ZELMOR TEMPO", "TEMPO"},
    {"ZELMOR VORTEX", "VORTEX"},
    {"ZELMOR KX2", "KX2"},
};
const int s_productFilterCount = sizeof s_productFilters / sizeof s_productFilters[0];

std::string ProductFilterFor(int selection)
{
    if (selection < 0 || selection >= s_productFilterCount)
        return std::string();
    return s_productFilters[selection].filter;
}

DeviceFilters::DeviceFilters(const std::string &product, const std::string &serial,
                             const std::string &mac)
    : m_product(product), m_serial(serial), m_mac(mac)
{}

bool DeviceFilters::Passes(const device_info &device) const
{
    // Each box filters the field of its name.
    static const zmtools::DeviceField *const product = zmtools::FindDeviceField("product");
    // The lookups run once, on the first call, and their results are dereferenced below without a
    // null test, so these three names must stay in the field table.
    static const zmtools::DeviceField *const serial = zmtools::FindDeviceField("serial");
    static const zmtools::DeviceField *const mac = zmtools::FindDeviceField("mac");
    device_filter filter = {};
    zmtools::SetFieldFilter(&filter, *product, m_product.c_str());
    zmtools::SetFieldFilter(&filter, *serial, m_serial.c_str());
    zmtools::SetFieldFilter(&filter, *mac, m_mac.c_str());
    return device_passes_filter(&device, &filter) == 1;
}

bool DeviceFilters::Narrows() const
{
    for (const std::string *text : {&m_product, &m_serial, &m_mac})
        if (text->find_first_not_of(" \t") != std::string::npos)
            return true;
    return false;
}

bool DeviceMatchesFilters(const device_info &device, const std::string &product,
                          const std::string &serial, const std::string &mac)
{
    return DeviceFilters(product, serial, mac).Passes(device);
}

namespace {

const ListColumn kAdapterColumn = {"Adapter", 70, "zmeth0", nullptr};

std::vector<ListColumn> ColumnsOfFields()
{
    std::vector<ListColumn> columns;
    // The loop variable must stay a reference: its address is stored in the column, and the
    // address of a copy would dangle. A field of width 0 gets no column.
    for (const zmtools::DeviceField &field : zmtools::kDeviceFields)
        if (field.window_width > 0)
            columns.push_back({field.heading, field.window_width, field.typical, &field});
    columns.push_back(kAdapterColumn);
    return columns;
}

const std::vector<ListColumn> &Columns()
{
    // Never changed after it is built, so the pointer taken from data() below stays valid.
    static const std::vector<ListColumn> columns = ColumnsOfFields();
    return columns;
}

} // namespace

// Set while the program initializes its globals, so initializers in other source files must not
// rely on it or on the count.
const ListColumn *const s_listColumns = Columns().data();
const int s_listColumnCount = (int)Columns().size();

std::string DeviceColumnText(const FoundDevice &found, int column)
{
    if (column < 0 || column >= s_listColumnCount)
        return std::string();
    const zmtools::DeviceField *field = s_listColumns[column].field;
    if (field == nullptr) // the adapter as people know it ("Ethernet 2" on Windows)
        return zmtools::SafeText(adapter_shown_name(&found.adapter));
    return zmtools::SafeText(zmtools::FieldShown(found.device, *field, "Yes", "No"));
}
