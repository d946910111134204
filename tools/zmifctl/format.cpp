/*
 * format.cpp - table, JSON and CSV output of device records and adapters,
 * and the filters.
 */
#include "format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "devicefields.h"

namespace zmifctl {
namespace {

using zmtools::DhcpWord;
using zmtools::FieldText;

// Column widths: each field's longest possible text, so that rows written
// one at a time (scan --watch) line up with those written before.  The
// record's fields (devicefields.h), then the adapter the device answered
// on, which is last and needs no width.
struct Column {
  // Both apply's heading line and its padding read this struct; the device table takes its
  // headings and widths from zmtools::kDeviceFields instead.
  const char* heading;
  // A minimum, not a limit: a longer cell is written whole and pushes the rest of its line to the
  // right.
  size_t width;
};
// FormatSiteDevices looks for this word and a line feed at the end of the table header, spelled
// out there as a literal. Change both together, or Spliced falls back to appending the site
// heading after the finished line.
const char kAdapterHeading[] = "Interface";
const char kColumnGap[] = "  ";

// Expects one cell per entry of kDeviceFields, in that order, plus the adapter's cell last. Each
// cell but the last uses its index to look up a width, so a longer list would read past the field
// table.
std::string TableLine(const std::vector<std::string>& cells) {
  std::string line;
  for (size_t i = 0; i < cells.size(); i++) {
    std::string cell = SafeText(cells[i]);
    line += cell;
    if (i + 1 == cells.size()) break;  // no trailing blanks
    const size_t width = zmtools::kDeviceFields[i].width;
    // The test comes before the subtraction because both sizes are unsigned: a cell wider than its
    // column would otherwise ask for a huge run of blanks.
    if (cell.size() < width) line.append(width - cell.size(), ' ');
    line += kColumnGap;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();  // an empty last cell
  return line + "\n";
}

// Goes through TableLine like the rows, so headings and values get the same padding and stay
// aligned even when they are written at different times.
std::string TableHeader() {
  std::vector<std::string> cells;
  for (const zmtools::DeviceField& field : zmtools::kDeviceFields) cells.push_back(field.heading);
  cells.push_back(kAdapterHeading);
  return TableLine(cells);
}

std::string TableRow(const DeviceRow& row) {
  std::vector<std::string> cells;
  for (const zmtools::DeviceField& field : zmtools::kDeviceFields)
    cells.push_back(zmtools::FieldShown(row.device, field, "Yes", "No"));
  // The name meant for people wins when there is one; otherwise the plain adapter name fills the
  // last cell.
  cells.push_back(row.adapter_shown.empty() ? row.adapter : row.adapter_shown);
  return TableLine(cells);
}

// "198.18.0.1/24", or "" for an adapter without IPv4.
std::string AdapterIpv4(const adapter_info& adapter) {
  // Tested first so that an adapter without an address gives an empty cell and not a bare "/0" or
  // the like.
  if (!adapter.has_ipv4) return "";
  return FieldText(adapter.ip) + "/" + std::to_string(adapter.prefix_len);
}

// "Ethernet 2 (Intel(R) Ethernet Connection I219-V)": the adapter as the
// system shows it to people, where that is not its name; "" otherwise.
std::string AdapterShownName(const adapter_info& adapter) {
  const std::string friendly = FieldText(adapter.friendly);
  const std::string description = FieldText(adapter.description);
  // One return serves two cases: without a friendly name the result is empty, even if a
  // description exists; without a description it is the friendly name alone, with no empty
  // brackets.
  if (friendly.empty() || description.empty()) return friendly;
  return friendly + " (" + description + ")";
}

// Interface, MAC, IPv4, Link, Used and Reason; where the system names
// adapters for people (Windows), that name after the interface's, which
// --interface takes.  With sites, the site comes first.
std::string AdapterTableOf(const std::vector<SiteAdapter>& items, bool with_site) {
  // Decided once over all adapters: a single one with a shown name gives every row the Name
  // column, and the others get an empty cell there. Rows, headings and widths must keep the same
  // number of columns.
  const bool shown_names =
      std::any_of(items.begin(), items.end(),
                  [](const SiteAdapter& item) { return !AdapterShownName(item.adapter).empty(); });
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> headings = {"Interface", "MAC", "IPv4", "Link", "Used", "Reason"};
  // Name goes in before Site. At this point index 1 is just after Interface; had Site been
  // inserted first, Name would land between Site and Interface. The cells and the widths below
  // repeat the same order.
  if (shown_names) headings.insert(headings.begin() + 1, "Name");
  if (with_site) headings.insert(headings.begin(), "Site");
  rows.push_back(headings);
  for (const SiteAdapter& item : items) {
    const adapter_info& adapter = item.adapter;
    std::vector<std::string> cells = {AdapterName(item.host, FieldText(adapter.name)), FieldText(adapter.mac),
                                      AdapterIpv4(adapter), adapter_link_text(adapter.link),
                                      adapter.use == ADAPTER_USED ? "Yes" : "No", AdapterReason(adapter)};
    if (shown_names) cells.insert(cells.begin() + 1, AdapterShownName(adapter));
    if (with_site) cells.insert(cells.begin(), item.site);
    // Made printable before anything is measured, since the replacement text may differ in length
    // from the original and the widths must fit what is written.
    for (std::string& cell : cells) cell = SafeText(cell);
    rows.push_back(cells);
  }
  // Every column but the last as wide as its widest cell, and the MAC,
  // IPv4, Link and Used columns as wide as their longest possible text
  // (the link's longest word is "unknown").
  std::vector<size_t> widths = {0, 17, 18, 7, 4, 0};
  if (shown_names) widths.insert(widths.begin() + 1, 0);
  if (with_site) widths.insert(widths.begin(), 0);
  // The heading row is in rows too, so a column is never narrower than its heading.
  for (const auto& cells : rows)
    for (size_t i = 0; i < cells.size(); i++) widths[i] = std::max(widths[i], cells[i].size());
  std::string out;
  for (const auto& cells : rows) {
    std::string line;
    for (size_t i = 0; i < cells.size(); i++) {
      line += cells[i];
      if (i + 1 == cells.size()) break;
      // Cannot wrap below zero: the pass above made each width at least the size of every cell in
      // its column.
      line.append(widths[i] - cells[i].size(), ' ');
      line += kColumnGap;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();  // an empty reason
    out += line + "\n";
  }
  return out;
}

// The empty site given to each item is not shown, because the table is built without the Site
// column.
std::string AdapterTable(const std::vector<adapter_info>& adapters, const std::string& host) {
  std::vector<SiteAdapter> items;
  for (const adapter_info& adapter : adapters) items.push_back({"", host, adapter});
  return AdapterTableOf(items, false);
}

// One object with no line feed, so that callers can add a comma or not. FormatSiteAdapters cuts
// off the opening brace to put the site first, so the text must keep starting with exactly that
// character.
std::string AdapterJson(const adapter_info& adapter, const std::string& host) {
  return "{\"interface\":" + JsonString(AdapterName(host, FieldText(adapter.name))) +
         ",\"mac\":" + JsonString(FieldText(adapter.mac)) +
         ",\"ipv4\":" + JsonString(AdapterIpv4(adapter)) +
         ",\"link\":" + JsonString(adapter_link_text(adapter.link)) +
         ",\"used\":" + (adapter.use == ADAPTER_USED ? "true" : "false") +
         ",\"reason\":" + JsonString(AdapterReason(adapter)) + "}";
}

// The column order must match the heading lines written out in FormatAdapters and
// FormatSiteAdapters; nothing ties them together but the text.
std::string AdapterCsv(const adapter_info& adapter, const std::string& host) {
  return CsvField(AdapterName(host, FieldText(adapter.name))) + "," + CsvField(FieldText(adapter.mac)) +
         "," + CsvField(AdapterIpv4(adapter)) + "," + adapter_link_text(adapter.link) + "," +
         (adapter.use == ADAPTER_USED ? "yes" : "no") + "," + CsvField(AdapterReason(adapter)) +
         "\n";
}

// Adds a plain "s" for every count but 1: "0 devices", "1 device", "2 devices". Nouns with another
// plural do not fit.
std::string Plural(long long count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

// Turns the options into the library's own filter record and lets the library decide.
bool PassesFilter(const Filter& filter, const device_info& device) {
  // Each option filters the field of its name.
  const std::pair<const char*, const std::string*> kOptions[] = {
      {"product", &filter.product}, {"serial", &filter.serial}, {"mac", &filter.mac},
      {"ip", &filter.ip}};
  device_filter rule = {};
  // The looked-up field is dereferenced untested, so each name in kOptions has to be one that
  // FindDeviceField knows.
  for (const auto& option : kOptions)
    zmtools::SetFieldFilter(&rule, *zmtools::FindDeviceField(option.first),
                            option.second->c_str());
  // Only a result of exactly 1 passes; any other value drops the device.
  return device_passes_filter(&device, &rule) == 1;
}

// JSON and CSV are made whole by the shared zmtools writers; only the table leaves the switch and
// is built here. An empty list still gives the table's heading line.
std::string FormatDevices(Format format, const std::vector<DeviceRow>& devices) {
  switch (format) {
    case Format::kJson: return zmtools::DeviceListJson(devices);
    case Format::kCsv: return zmtools::DeviceListCsv(devices);
    case Format::kTable: break;
  }
  std::string out = TableHeader();
  for (const DeviceRow& row : devices) out += TableRow(row);
  return out;
}

std::string FormatStreamHeader(Format format) {
  switch (format) {
    case Format::kTable: return TableHeader();
    case Format::kCsv: return zmtools::DeviceCsvHeader();
    // A stream has no array around it: FormatStreamLine writes each device as a complete object on
    // its own line, so a reader can use a line as soon as it arrives.
    case Format::kJson: return "";
  }
  return "";
}

std::string FormatStreamLine(Format format, const DeviceRow& row) {
  switch (format) {
    case Format::kTable: return TableRow(row);
    case Format::kCsv: return zmtools::DeviceCsvLine(row);
    case Format::kJson: return DeviceJsonObject(row) + "\n";
  }
  return "";
}

// Empty for a used adapter, so a reason is present exactly when the Used column says no. The
// library's detail text follows after a colon only for a failed capture that has one.
std::string AdapterReason(const adapter_info& adapter) {
  if (adapter.use == ADAPTER_USED) return "";
  std::string reason = adapter_use_text(adapter.use);
  if (adapter.use == ADAPTER_CAPTURE_FAILED && adapter.detail[0] != '\0')
    reason += ": " + FieldText(adapter.detail);
  return reason;
}

// No link state alone is not enough: a loopback adapter may have none either, and it is not
// counted as pseudo.
bool IsPseudoAdapter(const adapter_info& adapter) {
  return adapter.link == ADAPTER_LINK_NONE && adapter.use != ADAPTER_LOOPBACK;
}

std::string FormatAdapters(Format format, const std::vector<adapter_info>& adapters,
                           const std::string& host) {
  switch (format) {
    case Format::kTable:
      return AdapterTable(adapters, host);
    case Format::kCsv: {
      std::string out = "interface,mac,ipv4,link,used,reason\n";
      for (const adapter_info& adapter : adapters) out += AdapterCsv(adapter, host);
      return out;
    }
    case Format::kJson: {
      // Without this an empty list would come out as brackets on two lines. The CSV form of an
      // empty list is its heading line alone.
      if (adapters.empty()) return "[]\n";
      std::string out = "[\n";
      for (size_t i = 0; i < adapters.size(); i++)
        out += AdapterJson(adapters[i], host) + (i + 1 < adapters.size() ? ",\n" : "\n");
      return out + "]\n";
    }
  }
  return "";
}

// Any non-zero dhcp value counts as DHCP. The addresses are shown in both cases, unlike in
// DescribeRequest, which stops at "DHCP".
std::string DescribeSettings(const device_info& device) {
  return std::string(device.dhcp != 0 ? "DHCP" : "static") + ", address " + FieldText(device.ip) +
         ", mask " + FieldText(device.netmask) + ", broadcast " + FieldText(device.broadcast);
}

namespace {

std::string Named(const device_info& device) {
  return FieldText(device.serial) + " (" + FieldText(device.mac) + ")";
}

// The settings a request asks for; its broadcast as the library derives it.
std::string RequestJson(const device_info& request) {
  return std::string("{\"dhcp\":") + DhcpWord(request, "true", "false") +
         ",\"ip\":" + JsonString(FieldText(request.ip)) +
         ",\"netmask\":" + JsonString(FieldText(request.netmask)) +
         ",\"broadcast\":" + JsonString(FieldText(request.broadcast)) + "}";
}

// The settings of a request in words, with what the library sends for an
// empty mask or broadcast.
std::string DescribeRequest(const device_info& request) {
  // Under DHCP the requested addresses are left out of the text altogether.
  if (request.dhcp != 0) return "DHCP";
  // Works on a copy, so the request itself keeps the texts it was given. If the address or the
  // mask does not parse, the copy is described unchanged.
  device_info sent = request;
  uint32_t ip = 0, mask = 0, broadcast = 0;
  if (ParseIpv4(FieldText(request.ip), &ip) && ParseIpv4(FieldText(request.netmask), &mask)) {
    // The result is ignored on purpose of the fallback: broadcast starts at 0, and setup_broadcast
    // receives it together with the address and mask.
    ParseIpv4(FieldText(request.broadcast), &broadcast);
    // Has to come before setup_broadcast, which must work from the mask that will be sent and not
    // from the one that was typed.
    mask = setup_netmask(mask);
    std::snprintf(sent.netmask, sizeof sent.netmask, "%s", FormatIpv4(mask).c_str());
    std::snprintf(sent.broadcast, sizeof sent.broadcast, "%s",
                  FormatIpv4(setup_broadcast(ip, mask, broadcast)).c_str());
  }
  return DescribeSettings(sent);
}

// 8 fits a serial such as 0012ABCF, 17 a MAC, and 13 the result "not confirmed". Fixed widths let
// FormatSiteApply format rows one at a time and still have them line up.
const Column kApplyColumns[] = {
    {"Line", 4}, {"Serial", 8}, {"MAC", 17}, {"Result", 13}, {"Settings", 0}};

std::string ApplyLine(const std::string (&cells)[5]) {
  std::string line;
  for (size_t i = 0; i < 5; i++) {
    std::string cell = SafeText(cells[i]);
    line += cell;
    if (i == 4) break;
    if (cell.size() < kApplyColumns[i].width)
      line.append(kApplyColumns[i].width - cell.size(), ' ');
    line += kColumnGap;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

// The before and after records become null when their flags are unset, so a reader can tell "not
// seen" from an empty record. FormatSiteApply relies on the opening brace being the first
// character.
std::string ApplyRowJson(const ApplyRow& row) {
  return "{\"line\":" + std::to_string(row.line) + ",\"serial\":" + JsonString(row.serial) +
         ",\"mac\":" + JsonString(row.mac) + ",\"result\":" + JsonString(row.result) +
         ",\"request\":" + RequestJson(row.request) +
         ",\"before\":" + (row.has_before ? zmtools::DeviceJsonObject(row.before) : "null") +
         ",\"after\":" + (row.has_after ? zmtools::DeviceJsonObject(row.after) : "null") +
         ",\"detail\":" + JsonString(row.detail) + "}";
}

}  // namespace

std::string SetBeforeLine(const device_info& device) {
  return Named(device) + ": before: " + DescribeSettings(device) + "\n";
}

// "confirmed" is fixed text and nothing is compared here, so the caller must have checked the
// device's settings first.
std::string SetAfterLine(const device_info& device) {
  return Named(device) + ": after: " + DescribeSettings(device) + ": confirmed\n";
}

// The two flags are independent: a device that answered the rescan with other settings gives "not
// confirmed" and still has an after record, while one that did not answer has null there.
std::string SetJson(const SetReport& report) {
  const device_info& device = report.before.device;
  return "{\"serial\":" + JsonString(FieldText(device.serial)) +
         ",\"mac\":" + JsonString(FieldText(device.mac)) +
         ",\"result\":" + JsonString(report.confirmed ? "confirmed" : "not confirmed") +
         ",\"before\":" + zmtools::DeviceJsonObject(report.before) +
         ",\"after\":" + (report.answered ? zmtools::DeviceJsonObject(report.after) : "null") + "}\n";
}

// Every format but JSON takes the table. Its Settings column shows what was asked for, not what
// was found; the before, after and detail values appear in JSON only.
std::string FormatApply(Format format, const std::vector<ApplyRow>& rows) {
  if (format == Format::kJson) {
    if (rows.empty()) return "[]\n";
    std::string out = "[\n";
    for (size_t i = 0; i < rows.size(); i++)
      out += ApplyRowJson(rows[i]) + (i + 1 < rows.size() ? ",\n" : "\n");
    return out + "]\n";
  }
  std::string out =
      ApplyLine({kApplyColumns[0].heading, kApplyColumns[1].heading, kApplyColumns[2].heading,
                 kApplyColumns[3].heading, kApplyColumns[4].heading});
  for (const ApplyRow& row : rows)
    out += ApplyLine(
        {std::to_string(row.line), row.serial, row.mac, row.result, DescribeRequest(row.request)});
  return out;
}

std::string ProgressText(int found, int ms_left) {
  // Rounds up, so the count reaches 0 only when no time is left: 1 ms and 1000 ms both give 1,
  // 1001 ms gives 2. A negative rest gives 0.
  const int seconds_left = ms_left > 0 ? (ms_left + 999) / 1000 : 0;
  return "Scanning: " + Plural(found, "device") + " so far, " + std::to_string(seconds_left) +
         " s left";
}

std::string SummaryText(int found, int adapters, long long elapsed_ms) {
  // Rounds to the nearest hundredth: 1234 ms becomes 1239 / 10 = 123, shown as "1.23 s", and 1235
  // ms becomes 124, "1.24 s". Zero or negative times give "0.00 s".
  const long long centiseconds = (elapsed_ms > 0 ? elapsed_ms + 5 : 0) / 10;
  char seconds[32];
  // The remainder needs two digits: 105 hundredths must read "1.05", not "1.5".
  std::snprintf(seconds, sizeof seconds, "%lld.%02lld s", centiseconds / 100, centiseconds % 100);
  return Plural(found, "device") + " on " + Plural(adapters, "adapter") + " in " + seconds;
}

// ---- Several sites ------------------------------------------------------------------

namespace {

// A row written with this as its adapter ends with it (a plain word, which
// no form escapes or defuses): the site's cells go in its place, whatever
// the columns before it are.
const char kAdapterMark[] = "SiteColumnHere";

// line less its tail, then insert; line and insert when the tail is not
// where it belongs (never expected: the listings end with the adapter).
std::string Spliced(const std::string& line, const std::string& tail, const std::string& insert) {
  // The length is checked first, because the unsigned subtraction would wrap for a line shorter
  // than the tail. With the tail "interface\n" and the insert "site,interface\n",
  // "mac,interface\n" becomes "mac,site,interface\n".
  if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
    return line.substr(0, line.size() - tail.size()) + insert;
  return line + insert;
}

DeviceRow Marked(const DeviceRow& row) {
  // A copy, because FormatSiteDevices still needs the real adapter name from the original row for
  // the text it inserts.
  DeviceRow marked = row;
  marked.adapter = kAdapterMark;
  return marked;
}

std::string Padded(const std::string& cell, size_t width) {
  return cell.size() < width ? cell + std::string(width - cell.size(), ' ') : cell;
}

// Removes blanks only, so a text that ends in a line feed comes back unchanged; trim before adding
// the line feed.
std::string Trimmed(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

template <typename Row>
size_t SiteWidth(const std::vector<Row>& rows) {
  // Starts at the heading's length, so short site names do not make the column narrower than
  // "Site". Names are measured in their printable form, the one that gets written.
  size_t width = std::strlen("Site");
  for (const Row& row : rows) width = std::max(width, SafeText(row.site).size());
  return width;
}

// Objects come without line feeds or commas; each gets its own line, with a comma after all but
// the last.
std::string JsonArray(const std::vector<std::string>& objects) {
  if (objects.empty()) return "[]\n";
  std::string out = "[\n";
  for (size_t i = 0; i < objects.size(); i++)
    out += objects[i] + (i + 1 < objects.size() ? ",\n" : "\n");
  return out + "]\n";
}

// A table of cells whose first column is the site's.
std::string SiteFirst(const std::string& site, size_t width, const std::string& rest) {
  return Trimmed(Padded(SafeText(site), width) + kColumnGap + rest);
}

}  // namespace

// Reuses the single-site writers and changes only the end of each line, so the device columns stay
// the same in both listings.
std::string FormatSiteDevices(Format format, const std::vector<SiteDevice>& devices) {
  const std::string mark_line_end = std::string(kAdapterMark) + "\n";
  if (format == Format::kJson) {
    std::vector<std::string> objects;
    // The JSON object has no line feed, so the tail sought is its whole last member and the
    // closing brace; the replacement has to supply that brace again.
    const std::string tail = "\"interface\":" + JsonString(kAdapterMark) + "}";
    for (const SiteDevice& device : devices)
      objects.push_back(Spliced(DeviceJsonObject(Marked(device.row)), tail,
                                "\"site\":" + JsonString(device.site) +
                                    ",\"interface\":" + JsonString(device.row.adapter) + "}"));
    return JsonArray(objects);
  }
  if (format == Format::kCsv) {
    // The heading is split at the same place as the rows, which puts site directly before
    // interface in both.
    std::string out = Spliced(zmtools::DeviceCsvHeader(), "interface\n", "site,interface\n");
    for (const SiteDevice& device : devices)
      out += Spliced(zmtools::DeviceCsvLine(Marked(device.row)), mark_line_end,
                     CsvField(device.site) + "," + CsvField(device.row.adapter) + "\n");
    return out;
  }
  const size_t width = SiteWidth(devices);
  std::string out = Spliced(FormatStreamHeader(Format::kTable), "Interface\n",
                            Padded("Site", width) + kColumnGap + "Interface\n");
  for (const SiteDevice& device : devices)
    out += Spliced(FormatStreamLine(Format::kTable, Marked(device.row)), mark_line_end,
                   Trimmed(Padded(SafeText(device.site), width) + kColumnGap +
                           SafeText(device.row.adapter)) +
                       "\n");
  return out;
}

// Here the site comes first, not next to the interface at the end as in the device listing, so it
// can simply be put in front of the single-site text.
std::string FormatSiteAdapters(Format format, const std::vector<SiteAdapter>& adapters) {
  if (format == Format::kJson) {
    std::vector<std::string> objects;
    for (const SiteAdapter& item : adapters)
      objects.push_back("{\"site\":" + JsonString(item.site) + "," +
                        AdapterJson(item.adapter, item.host).substr(1));
    return JsonArray(objects);
  }
  if (format == Format::kCsv) {
    // FormatAdapters' heading with the site in front; a column added to AdapterCsv has to be added
    // in both places.
    std::string out = "site,interface,mac,ipv4,link,used,reason\n";
    for (const SiteAdapter& item : adapters)
      out += CsvField(item.site) + "," + AdapterCsv(item.adapter, item.host);
    return out;
  }
  return AdapterTableOf(adapters, true);
}

std::string FormatSiteApply(Format format, const std::vector<SiteApplyRow>& rows) {
  if (format == Format::kJson) {
    std::vector<std::string> objects;
    for (const SiteApplyRow& item : rows)
      objects.push_back("{\"site\":" + JsonString(item.site) + "," +
                        ApplyRowJson(item.row).substr(1));
    return JsonArray(objects);
  }
  const size_t width = SiteWidth(rows);
  // With no rows FormatApply returns just its heading line, which then gets the Site heading.
  std::string out = SiteFirst("Site", width, FormatApply(Format::kTable, {}));
  for (const SiteApplyRow& item : rows) {
    // A one-row table is a heading line and the row. The text after the first line feed is
    // therefore the row, still with its own line feed at the end.
    const std::string table = FormatApply(Format::kTable, {item.row});
    out += SiteFirst(item.site, width, table.substr(table.find('\n') + 1));
  }
  return out;
}

}  // namespace zmifctl
