// zmifctl's output: table, JSON and CSV written to the byte, wire bytes
// that must not escape their field, and the filters.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devlink.h"
#include "format.h"

namespace {

using zmifctl::DeviceRow;
using zmifctl::Filter;
using zmifctl::Format;

device_info Device(const char* product, const char* serial, const char* mac, int dhcp,
                   const char* ip, const char* mask, const char* bcast) {
  device_info d;
  std::memset(&d, 0, sizeof d);
  std::snprintf(d.product, sizeof d.product, "%s", product);
  std::snprintf(d.serial, sizeof d.serial, "%s", serial);
  std::snprintf(d.mac, sizeof d.mac, "%s", mac);
  d.dhcp = dhcp;
  std::snprintf(d.ip, sizeof d.ip, "%s", ip);
  std::snprintf(d.netmask, sizeof d.netmask, "%s", mask);
  std::snprintf(d.broadcast, sizeof d.broadcast, "%s", bcast);
  return d;
}

const device_info kOnset =
    Device("ONSET", "0012ABCD", "02:00:5e:10:00:0a", 0, "198.18.0.10", "255.255.255.0",
           "198.18.0.255");
const device_info kChant =
    Device("FAR CHANT4", "0012ABCE", "02:00:5e:10:00:0b", 1, "198.18.100.111", "255.255.0.0",
           "198.18.255.255");
const DeviceRow kOnsetRow = {kOnset, "zmeth0"};
const DeviceRow kChantRow = {kChant, "zmeth1"};

TEST(ZmifctlFormat, TableHasFixedAlignedColumns) {
  const std::string expected =
      "Product           Serial    MAC                DHCP  IPv4             Mask             "
      "Broadcast        Interface\n"
      "ONSET             0012ABCD  02:00:5e:10:00:0a  No    198.18.0.10      255.255.255.0    "
      "198.18.0.255     zmeth0\n"
      "FAR CHANT4        0012ABCE  02:00:5e:10:00:0b  Yes   198.18.100.111   255.255.0.0      "
      "198.18.255.255   zmeth1\n";
  EXPECT_EQ(expected, zmifctl::FormatDevices(Format::kTable, {kOnsetRow, kChantRow}));
  // A row written on its own (scan --watch) lines up with the header.
  EXPECT_EQ(expected.substr(expected.find("FAR")),
            zmifctl::FormatStreamLine(Format::kTable, kChantRow));
  // An unknown adapter leaves the last column empty, without trailing blanks.
  EXPECT_EQ("ONSET             0012ABCD  02:00:5e:10:00:0a  No    198.18.0.10      255.255.255.0    "
            "198.18.0.255\n",
            zmifctl::FormatStreamLine(Format::kTable, DeviceRow{kOnset, ""}));
}

TEST(ZmifctlFormat, EmptyListings) {
  EXPECT_EQ("[]\n", zmifctl::FormatDevices(Format::kJson, {}));
  EXPECT_EQ("product,serial,mac,dhcp,ip,netmask,broadcast,interface\n",
            zmifctl::FormatDevices(Format::kCsv, {}));
  EXPECT_EQ(0u, zmifctl::FormatDevices(Format::kTable, {}).find("Product "));
  EXPECT_EQ("", zmifctl::FormatStreamHeader(Format::kJson));
}

TEST(ZmifctlFormat, JsonArrayOfDeviceRecords) {
  EXPECT_EQ(
      "[\n"
      "{\"product\":\"ONSET\",\"serial\":\"0012ABCD\",\"mac\":\"02:00:5e:10:00:0a\","
      "\"dhcp\":false,\"ip\":\"198.18.0.10\",\"netmask\":\"255.255.255.0\","
      "\"broadcast\":\"198.18.0.255\",\"interface\":\"zmeth0\"},\n"
      "{\"product\":\"FAR CHANT4\",\"serial\":\"0012ABCE\",\"mac\":\"02:00:5e:10:00:0b\","
      "\"dhcp\":true,\"ip\":\"198.18.100.111\",\"netmask\":\"255.255.0.0\","
      "\"broadcast\":\"198.18.255.255\",\"interface\":\"zmeth1\"}\n"
      "]\n",
      zmifctl::FormatDevices(Format::kJson, {kOnsetRow, kChantRow}));
  EXPECT_EQ(zmifctl::DeviceJsonObject(kChantRow) + "\n",
            zmifctl::FormatStreamLine(Format::kJson, kChantRow));
}

TEST(ZmifctlFormat, CsvListing) {
  DeviceRow odd = kOnsetRow;
  std::strcpy(odd.device.product, "A,\"B\"");
  EXPECT_EQ(
      "product,serial,mac,dhcp,ip,netmask,broadcast,interface\n"
      "\"A,\"\"B\"\"\",0012ABCD,02:00:5e:10:00:0a,no,198.18.0.10,255.255.255.0,198.18.0.255,"
      "zmeth0\n"
      "FAR CHANT4,0012ABCE,02:00:5e:10:00:0b,yes,198.18.100.111,255.255.0.0,198.18.255.255,"
      "zmeth1\n",
      zmifctl::FormatDevices(Format::kCsv, {odd, kChantRow}));
}

// The guard every cell bound for a spreadsheet goes through (CSV fields,
// the window's copies): only the first character counts.
TEST(ZmifctlFormat, FormulaGuard) {
  static const struct {
    const char* in;
    const char* out;
  } kCases[] = {
      {"=cmd|'/C calc'!A", "'=cmd|'/C calc'!A"},
      {"+1", "'+1"},
      {"-2", "'-2"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\t=1", "'\t=1"},
      {"\r=1", "'\r=1"},
      {"", ""},
      {"ONSET", "ONSET"},
      {"a=b", "a=b"},
      {" =1", " =1"},
      {"'=1", "'=1"},
      {"\n=1", "\n=1"},
      {"198.18.0.10", "198.18.0.10"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.out, zmtools::FormulaSafe(c.in)) << c.in;
}

TEST(ZmifctlFormat, CsvFieldQuoting) {
  static const struct {
    const char* in;
    const char* out;
  } kCases[] = {
      {"FAR CHANT2", "FAR CHANT2"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"\"", "\"\"\"\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"a\r\nb", "a??b"},  // never a line break inside a record
      // A spreadsheet runs a cell that begins with one of =+-@ as a
      // formula: such a text gets a ' in front, inside the quotes if any.
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"=1+2", "'=1+2"},
      {"+1", "'+1"},
      {"-2", "'-2"},
      {"@SUM(A1,A2)", "\"'@SUM(A1,A2)\""},
      {"a=b", "a=b"},  // only the first character counts
      {"'=", "'="},
      {" =1", " =1"},
      {"\t=1", "?=1"},  // a tab is replaced, so the cell no longer begins with it
  };
  for (const auto& c : kCases) EXPECT_EQ(c.out, zmifctl::CsvField(c.in)) << c.in;
}

// A device that calls itself "=cmd|..." reaches the CSV listing as text.
TEST(ZmifctlFormat, CsvListingDefusesFormulaProducts) {
  DeviceRow row = kOnsetRow;
  std::strcpy(row.device.product, "=cmd|' /C calc'");
  EXPECT_EQ("'=cmd|' /C calc',0012ABCD,02:00:5e:10:00:0a,no,198.18.0.10,255.255.255.0,"
            "198.18.0.255,zmeth0\n",
            zmifctl::FormatStreamLine(Format::kCsv, row));
  // JSON and the table show the name as it is.
  EXPECT_NE(std::string::npos,
            zmifctl::FormatStreamLine(Format::kJson, row).find("\"product\":\"=cmd|' /C calc'\""));
  EXPECT_EQ(0u, zmifctl::FormatStreamLine(Format::kTable, row).find("=cmd|' /C calc'  "));
}

TEST(ZmifctlFormat, JsonStringEscapes) {
  EXPECT_EQ("\"a\\\"b\\\\c\\u000a\\u0001\\u007f\\u00ff/\"",
            zmifctl::JsonString(std::string("a\"b\\c\n\x01\x7f\xff/")));
}

// Decodes one JSON string literal strictly (RFC 8259), each \u escape to
// one byte of that value (all escapes made here stay below 0x100).  False
// when the literal is not valid JSON.
bool DecodeJsonString(const std::string& literal, std::string* bytes) {
  if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') return false;
  bytes->clear();
  for (size_t i = 1; i + 1 < literal.size(); i++) {
    unsigned char c = static_cast<unsigned char>(literal[i]);
    if (c < 0x20 || c >= 0x7f) return false;  // also no raw byte that a terminal reads
    if (c == '"') return false;
    if (c != '\\') {
      bytes->push_back(static_cast<char>(c));
      continue;
    }
    if (++i + 1 >= literal.size()) return false;
    char e = literal[i];
    if (e == '"' || e == '\\' || e == '/') {
      bytes->push_back(e);
    } else if (e == 'u') {
      if (i + 4 > literal.size() - 2) return false;  // four digits before the quote
      unsigned value = 0;
      for (int k = 1; k <= 4; k++) {
        char h = literal[i + k];
        value <<= 4;
        if (h >= '0' && h <= '9') value |= static_cast<unsigned>(h - '0');
        else if (h >= 'a' && h <= 'f') value |= static_cast<unsigned>(h - 'a' + 10);
        else if (h >= 'A' && h <= 'F') value |= static_cast<unsigned>(h - 'A' + 10);
        else return false;
      }
      if (value > 0xff) return false;
      bytes->push_back(static_cast<char>(value));
      i += 4;
    } else {
      return false;  // \b, \n and the like are valid JSON but never written here
    }
  }
  return true;
}

// Every byte a device could put into its product name stays inside a valid
// JSON string and comes back unchanged.
TEST(ZmifctlFormat, JsonStringHoldsEveryByte) {
  for (int b = 1; b < 256; b++) {
    std::string product = "X";
    product += static_cast<char>(b);
    product += "Y";
    std::string decoded;
    std::string literal = zmifctl::JsonString(product);
    ASSERT_TRUE(DecodeJsonString(literal, &decoded)) << b << ": " << literal;
    EXPECT_EQ(product, decoded) << b;
  }
}

// A record whose texts fill their fields to the last byte (no terminator)
// is read no further than the field.
TEST(ZmifctlFormat, FullFieldsAreReadWithinTheirBounds) {
  DeviceRow d = kOnsetRow;
  std::memset(d.device.product, 'P', sizeof d.device.product);
  std::string json = zmifctl::DeviceJsonObject(d);
  EXPECT_NE(std::string::npos, json.find("\"product\":\"" + std::string(17, 'P') + "\",\"serial\""))
      << json;
}

TEST(ZmifctlFormat, WireBytesCannotSteerTheTerminal) {
  DeviceRow d = kOnsetRow;
  std::strcpy(d.device.product, "\x1b]0;pwn\x07\x9b" "2J\r");
  std::string table = zmifctl::FormatStreamLine(Format::kTable, d);
  std::string csv = zmifctl::FormatStreamLine(Format::kCsv, d);
  for (const std::string& out : {table, csv}) {
    for (size_t i = 0; i + 1 < out.size(); i++) {
      unsigned char c = static_cast<unsigned char>(out[i]);
      EXPECT_TRUE(c >= 0x20 && c <= 0x7e) << "byte " << int(c) << " at " << i << " of " << out;
    }
    EXPECT_EQ('\n', out.back());
  }
  EXPECT_EQ(0u, table.find("?]0;pwn??2J?      0012ABCD"));
  EXPECT_EQ("?]0;pwn??2J?", zmifctl::SafeText(d.device.product));
}

// The filters are the library's rule (its table is in the library's
// tests): zmifctl hands each option to the field it is meant for.
TEST(ZmifctlFilter, EachOptionFiltersItsOwnField) {
  Filter f;
  EXPECT_TRUE(zmifctl::PassesFilter(f, kOnset));
  f.product = "ZELMOR ONSET";
  f.serial = "12abcd";
  EXPECT_TRUE(zmifctl::PassesFilter(f, kOnset));
  EXPECT_FALSE(zmifctl::PassesFilter(f, kChant));
  f.mac = "02-00-5e-10-00-0b";  // the other device's MAC
  EXPECT_FALSE(zmifctl::PassesFilter(f, kOnset));
  f = Filter();
  f.serial = "ONSET";  // a serial filter is not read as a product
  EXPECT_FALSE(zmifctl::PassesFilter(f, kOnset));
  f = Filter();
  f.ip = "198.18.100.0/24";
  EXPECT_FALSE(zmifctl::PassesFilter(f, kOnset));
  EXPECT_TRUE(zmifctl::PassesFilter(f, kChant));
  f.ip = "0.10";  // a part of ONSET's address
  EXPECT_TRUE(zmifctl::PassesFilter(f, kOnset));
  EXPECT_FALSE(zmifctl::PassesFilter(f, kChant));
  f = Filter();
  f.mac = "00:0A";
  EXPECT_TRUE(zmifctl::PassesFilter(f, kOnset));
  EXPECT_FALSE(zmifctl::PassesFilter(f, kChant));
}

// The device list's JSON and CSV are the list forms the window exports
// with: zmifctl writes exactly those.
TEST(ZmifctlFormat, DeviceListsAreTheSharedListForms) {
  const std::vector<DeviceRow> rows = {kOnsetRow, kChantRow};
  EXPECT_EQ(zmtools::DeviceListJson(rows), zmifctl::FormatDevices(Format::kJson, rows));
  EXPECT_EQ(zmtools::DeviceListCsv(rows), zmifctl::FormatDevices(Format::kCsv, rows));
  EXPECT_EQ(zmtools::DeviceCsvHeader(), zmifctl::FormatStreamHeader(Format::kCsv));
  EXPECT_EQ(zmtools::DeviceCsvLine(kChantRow), zmifctl::FormatStreamLine(Format::kCsv, kChantRow));
}

// ---- zmifctl interfaces -------------------------------------------------------

// An adapter that Windows names for people: the table shows that name,
// and a line of the longest fields fits a console of 120 columns; JSON and
// CSV keep the name programs use.
TEST(ZmifctlFormat, TableShowsTheAdaptersNameForPeople) {
  const char kNpcapName[] = "\\Device\\NPF_{5A1E0001-0000-4000-8000-00000000000A}";
  const device_info widest =
      Device("FAR CHANT4 PLUS1", "0012ABCE", "02:00:5e:10:00:0b", 1, "198.118.100.111",
             "255.255.255.255", "198.118.255.255");
  const DeviceRow row = {widest, kNpcapName, "Ethernet 2"};
  const std::string line = zmifctl::FormatStreamLine(Format::kTable, row);
  EXPECT_EQ("FAR CHANT4 PLUS1  0012ABCE  02:00:5e:10:00:0b  Yes   198.118.100.111  "
            "255.255.255.255  198.118.255.255  Ethernet 2\n",
            line);
  EXPECT_LE(line.size() - 1, 120u);
  EXPECT_LE(zmifctl::FormatDevices(Format::kTable, {row}).find('\n'), 120u);
  EXPECT_NE(std::string::npos,
            zmifctl::FormatDevices(Format::kJson, {row}).find("\"interface\":\"\\\\Device"));
  EXPECT_EQ(std::string::npos, zmifctl::FormatDevices(Format::kJson, {row}).find("Ethernet 2"));
  EXPECT_NE(std::string::npos, zmifctl::FormatDevices(Format::kCsv, {row}).find(kNpcapName));
  EXPECT_EQ(std::string::npos, zmifctl::FormatDevices(Format::kCsv, {row}).find("Ethernet 2"));
}

adapter_info Adapter(const char* name, const char* mac, const char* ip, int prefix, int use,
                     int link, const char* detail = "") {
  adapter_info a;
  std::memset(&a, 0, sizeof a);
  std::snprintf(a.name, sizeof a.name, "%s", name);
  std::snprintf(a.mac, sizeof a.mac, "%s", mac);
  a.has_ipv4 = ip[0] != '\0';
  std::snprintf(a.ip, sizeof a.ip, "%s", ip);
  a.prefix_len = prefix;
  a.use = use;
  std::snprintf(a.detail, sizeof a.detail, "%s", detail);
  a.link = link;
  return a;
}

const std::vector<adapter_info> kAdapters = {
    Adapter("lo", "", "127.0.0.1", 8, ADAPTER_LOOPBACK, ADAPTER_LINK_NONE),
    Adapter("zmeth0", "02:00:00:00:01:00", "198.18.0.1", 24, ADAPTER_USED, ADAPTER_LINK_UP),
    Adapter("zmeth1", "02:00:00:00:01:01", "", 0, ADAPTER_NO_IPV4, ADAPTER_LINK_DOWN),
    Adapter("a-longer-name", "02:00:00:00:01:02", "198.18.1.1", 30, ADAPTER_CAPTURE_FAILED,
            ADAPTER_LINK_UNKNOWN, "=socket: no buffer, \"x\""),
    Adapter("any", "", "", 0, ADAPTER_NOT_ETHERNET, ADAPTER_LINK_NONE),
};

TEST(ZmifctlInterfaces, TableJsonAndCsv) {
  EXPECT_EQ(
      "Interface      MAC                IPv4                Link     Used  Reason\n"
      "lo                                127.0.0.1/8         none     No    loopback\n"
      "zmeth0         02:00:00:00:01:00  198.18.0.1/24       up       Yes\n"
      "zmeth1         02:00:00:00:01:01                      down     No    no IPv4 address\n"
      "a-longer-name  02:00:00:00:01:02  198.18.1.1/30       unknown  No    capture failed: "
      "=socket: no buffer, \"x\"\n"
      "any                                                   none     No    not Ethernet\n",
      zmifctl::FormatAdapters(Format::kTable, kAdapters));
  EXPECT_EQ(
      "[\n"
      "{\"interface\":\"lo\",\"mac\":\"\",\"ipv4\":\"127.0.0.1/8\",\"link\":\"none\","
      "\"used\":false,\"reason\":\"loopback\"},\n"
      "{\"interface\":\"zmeth0\",\"mac\":\"02:00:00:00:01:00\",\"ipv4\":\"198.18.0.1/24\","
      "\"link\":\"up\",\"used\":true,\"reason\":\"\"},\n"
      "{\"interface\":\"zmeth1\",\"mac\":\"02:00:00:00:01:01\",\"ipv4\":\"\",\"link\":\"down\","
      "\"used\":false,\"reason\":\"no IPv4 address\"},\n"
      "{\"interface\":\"a-longer-name\",\"mac\":\"02:00:00:00:01:02\",\"ipv4\":\"198.18.1.1/30\","
      "\"link\":\"unknown\",\"used\":false,\"reason\":\"capture failed: =socket: no buffer, "
      "\\\"x\\\"\"},\n"
      "{\"interface\":\"any\",\"mac\":\"\",\"ipv4\":\"\",\"link\":\"none\",\"used\":false,"
      "\"reason\":\"not Ethernet\"}\n"
      "]\n",
      zmifctl::FormatAdapters(Format::kJson, kAdapters));
  EXPECT_EQ(
      "interface,mac,ipv4,link,used,reason\n"
      "lo,,127.0.0.1/8,none,no,loopback\n"
      "zmeth0,02:00:00:00:01:00,198.18.0.1/24,up,yes,\n"
      "zmeth1,02:00:00:00:01:01,,down,no,no IPv4 address\n"
      "a-longer-name,02:00:00:00:01:02,198.18.1.1/30,unknown,no,\"capture failed: =socket: no "
      "buffer, \"\"x\"\"\"\n"
      "any,,,none,no,not Ethernet\n",
      zmifctl::FormatAdapters(Format::kCsv, kAdapters));
  EXPECT_EQ("[]\n", zmifctl::FormatAdapters(Format::kJson, {}));
}

// Adapters that Windows names for people: a Name column after the
// interface (which --interface takes), with the description where there is
// one; JSON and CSV as they are.
TEST(ZmifctlInterfaces, TableNamesAdaptersAsTheSystemShowsThem) {
  std::vector<adapter_info> adapters = {
      Adapter("\\Device\\NPF_{5A1E0001-0000-4000-8000-00000000000A}", "02:00:00:00:01:00",
              "198.18.0.1", 24, ADAPTER_USED, ADAPTER_LINK_UP),
      Adapter("\\Device\\NPF_Loopback", "", "", 0, ADAPTER_LOOPBACK, ADAPTER_LINK_NONE),
      Adapter("\\Device\\NPF_{5A1E0002-0000-4000-8000-00000000000B}", "02:00:00:00:01:01",
              "", 0, ADAPTER_NO_IPV4, ADAPTER_LINK_DOWN)};
  std::snprintf(adapters[0].friendly, sizeof adapters[0].friendly, "Ethernet 2");
  std::snprintf(adapters[0].description, sizeof adapters[0].description,
                "Intel(R) Ethernet Connection I219-V");
  std::snprintf(adapters[2].friendly, sizeof adapters[2].friendly, "Wi-Fi\x1b[2J");
  // The widest interface has 50 characters, the widest name 48; MAC, IPv4,
  // Link and Used keep their widths of 17, 18, 7 and 4; two blanks between.
  const auto cell = [](const std::string& text, size_t width) {
    return text + std::string(width - text.size() + 2, ' ');
  };
  const std::string expected =
      cell("Interface", 50) + cell("Name", 48) + cell("MAC", 17) + cell("IPv4", 18) +
      cell("Link", 7) + cell("Used", 4) + "Reason\n" +
      "\\Device\\NPF_{5A1E0001-0000-4000-8000-00000000000A}  Ethernet 2 (Intel(R) Ethernet "
      "Connection I219-V)  02:00:00:00:01:00  198.18.0.1/24       up       Yes\n" +
      cell("\\Device\\NPF_Loopback", 50) + cell("", 48) + cell("", 17) + cell("", 18) +
      "none     No    loopback\n" +
      // A control character of the name does not reach the terminal.
      "\\Device\\NPF_{5A1E0002-0000-4000-8000-00000000000B}  " + cell("Wi-Fi?[2J", 48) +
      "02:00:00:00:01:01                      down     No    no IPv4 address\n";
  EXPECT_EQ(expected, zmifctl::FormatAdapters(Format::kTable, adapters));
  EXPECT_EQ(std::string::npos, zmifctl::FormatAdapters(Format::kJson, adapters).find("Ethernet 2"));
  EXPECT_EQ(std::string::npos, zmifctl::FormatAdapters(Format::kCsv, adapters).find("Ethernet 2"));
}

// Pseudo-adapters have no link to have; the loopback has none either but
// is a real adapter.
TEST(ZmifctlInterfaces, PseudoAdaptersAreTheLinklessOthers) {
  EXPECT_FALSE(zmifctl::IsPseudoAdapter(kAdapters[0]));  // lo
  EXPECT_FALSE(zmifctl::IsPseudoAdapter(kAdapters[1]));
  EXPECT_FALSE(zmifctl::IsPseudoAdapter(kAdapters[2]));  // down, but a link it could have
  EXPECT_FALSE(zmifctl::IsPseudoAdapter(kAdapters[3]));  // the system does not tell
  EXPECT_TRUE(zmifctl::IsPseudoAdapter(kAdapters[4]));   // any
}

// Another machine's adapters are named with its host, in every form, and
// the table's first column grows to fit.
TEST(ZmifctlInterfaces, AnotherMachinesAdaptersNameTheHost) {
  const std::vector<adapter_info> adapters = {
      Adapter("zmeth0", "02:00:00:00:01:00", "198.18.0.1", 24, ADAPTER_USED, ADAPTER_LINK_UP)};
  EXPECT_EQ("Interface          MAC                IPv4                Link     Used  Reason\n"
            "198.18.2.1:zmeth0  02:00:00:00:01:00  198.18.0.1/24       up       Yes\n",
            zmifctl::FormatAdapters(Format::kTable, adapters, "198.18.2.1"));
  EXPECT_EQ("[\n{\"interface\":\"site1:zmeth0\",\"mac\":\"02:00:00:00:01:00\","
            "\"ipv4\":\"198.18.0.1/24\",\"link\":\"up\",\"used\":true,\"reason\":\"\"}\n]\n",
            zmifctl::FormatAdapters(Format::kJson, adapters, "site1"));
  EXPECT_EQ("interface,mac,ipv4,link,used,reason\n"
            "[fe80::1]:zmeth0,02:00:00:00:01:00,198.18.0.1/24,up,yes,\n",
            zmifctl::FormatAdapters(Format::kCsv, adapters, "[fe80::1]"));
}

TEST(ZmifctlInterfaces, EveryReasonHasItsWords) {
  static const struct {
    int use;
    const char* reason;
  } kCases[] = {
      {ADAPTER_USED, ""},
      {ADAPTER_LOOPBACK, "loopback"},
      {ADAPTER_NOT_ETHERNET, "not Ethernet"},
      {ADAPTER_NOT_CHOSEN, "not chosen"},
      {ADAPTER_NO_IPV4, "no IPv4 address"},
      {ADAPTER_NO_PERMISSION, "no capture permission"},
      {ADAPTER_CAPTURE_FAILED, "capture failed"},
      {ADAPTER_TABLE_FULL, "adapter table full"},
      {99, "unknown"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.reason, zmifctl::AdapterReason(Adapter("eth0", "", "", 0, c.use, 0))) << c.use;
}

// ---- Progress and summary of a scan on a terminal ---------------------------

TEST(ZmifctlProgress, ProgressAndSummaryTexts) {
  EXPECT_EQ("Scanning: 0 devices so far, 5 s left", zmifctl::ProgressText(0, 5000));
  EXPECT_EQ("Scanning: 1 device so far, 5 s left", zmifctl::ProgressText(1, 4001));
  EXPECT_EQ("Scanning: 6 devices so far, 1 s left", zmifctl::ProgressText(6, 1));
  EXPECT_EQ("Scanning: 6 devices so far, 0 s left", zmifctl::ProgressText(6, 0));
  EXPECT_EQ("6 devices on 1 adapter in 5.02 s", zmifctl::SummaryText(6, 1, 5020));
  EXPECT_EQ("1 device on 2 adapters in 5.00 s", zmifctl::SummaryText(1, 2, 4996));
  EXPECT_EQ("0 devices on 1 adapter in 0.00 s", zmifctl::SummaryText(0, 1, 0));
  EXPECT_EQ("10000 devices on 16 adapters in 30.10 s", zmifctl::SummaryText(10000, 16, 30104));
}

}  // namespace
