// listrecords.h - records of the device list for its tests: a device as
// it reports itself with the adapter it answered on, and rows of them.
#ifndef LISTRECORDS_H
#define LISTRECORDS_H

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "logic/devicefilter.h"
#include "logic/devicerows.h"

namespace listtest {


// A record as a device reports it and the adapter it answered on.
inline FoundDevice Found(const char *product, const char *serial, const char *mac, int dhcp,
                  const char *ip, const char *mask, const char *adapter = "zmeth0")
{
    FoundDevice found;
    memset(&found, 0, sizeof found);
    snprintf(found.device.product, sizeof found.device.product, "%s", product);
    snprintf(found.device.serial, sizeof found.device.serial, "%s", serial);
    snprintf(found.device.mac, sizeof found.device.mac, "%s", mac);
    found.device.dhcp = dhcp;
    snprintf(found.device.ip, sizeof found.device.ip, "%s", ip);
    snprintf(found.device.netmask, sizeof found.device.netmask, "%s", mask);
    snprintf(found.adapter.name, sizeof found.adapter.name, "%s", adapter);
    return found;
}

const DeviceRows::Filter kAll = [](const device_info &) { return true; };

// Rows of these records, in arrival order as answers of one search (so
// the newest, the last, comes first).
inline void Fill(DeviceRows &rows, const std::vector<FoundDevice> &records)
{
    rows.Clear();
    for (const FoundDevice &found : records)
        rows.Add(found, false);
    rows.ShowNew(kAll);
}

inline std::vector<std::string> ColumnTexts(const DeviceRows &rows, int column)
{
    std::vector<std::string> texts;
    for (long row = 0; row < rows.RowCount(); row++)
        texts.push_back(DeviceColumnText(rows.Records()[rows.RecordOfRow(row)], column));
    return texts;
}

} // namespace listtest

#endif // LISTRECORDS_H
