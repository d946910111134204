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

using zmifctl::Filter;
using zmifctl::Format;

// Clears the record, then prints each text into its field, cut to the field size and terminated.
// Tests that need a full or hostile field copy a finished record and overwrite that field.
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
// Differs from the first device in every field, and its product holds a space, which needs no
// quotes in CSV.
const device_info kChant =
    Device("FAR CHANT4", "0012ABCE", "02:00:5e:10:00:0b", 1, "198.18.100.111", "255.255.0.0",
           "198.18.255.255");

TEST(ZmifctlFormat, TableHasFixedAlignedColumns) {
  // Each column is as wide as its longest value plus two spaces: 16 characters of product make 18,
  // and 15 of an address make 17. The last column is not padded, so no line ends in spaces.
  const std::string expected =
      "Product           Serial    MAC                DHCP  IPv4             Mask             "
      "Broadcast\n"
      "ONSET             0012ABCD  02:00:5e:10:00:0a  No    198.18.0.10      255.255.255.0    "
      "198.18.0.255\n"
      "FAR CHANT4        0012ABCE  02:00:5e:10:00:0b  Yes   198.18.100.111   255.255.0.0      "
      "198.18.255.255\n";
  EXPECT_EQ(expected, zmifctl::FormatDevices(Format::kTable, {kOnset, kChant}));
  // A row written on its own (scan --watch) lines up with the header.
  EXPECT_EQ(expected.substr(expected.find("FAR")),
            zmifctl::FormatStreamLine(Format::kTable, kChant));
}

// With no devices, JSON is still a valid empty array, and the table and CSV still have their
// header.
TEST(ZmifctlFormat, EmptyListings) {
  EXPECT_EQ("[]\n", zmifctl::FormatDevices(Format::kJson, {}));
  EXPECT_EQ("product,serial,mac,dhcp,ip,netmask,broadcast\n",
            zmifctl::FormatDevices(Format::kCsv, {}));
  EXPECT_EQ(0u, zmifctl::FormatDevices(Format::kTable, {}).find("Product "));
  // Streamed JSON is one object per line with no array around it, so nothing goes before the
  // first.
  EXPECT_EQ("", zmifctl::FormatStreamHeader(Format::kJson));
}

TEST(ZmifctlFormat, JsonArrayOfDeviceRecords) {
  // Commas stand between the objects only, as JSON allows none after the last. DHCP is a bare true
  // or false here, where CSV has yes or no.
  EXPECT_EQ(
      "[\n"
      "{\"product\":\"ONSET\",\"serial\":\"0012ABCD\",\"mac\":\"02:00:5e:10:00:0a\","
      "\"dhcp\":false,\"ip\":\"198.18.0.10\",\"netmask\":\"255.255.255.0\","
      "\"broadcast\":\"198.18.0.255\"},\n"
      "{\"product\":\"FAR CHANT4\",\"serial\":\"0012ABCE\",\"mac\":\"02:00:5e:10:00:0b\","
      "\"dhcp\":true,\"ip\":\"198.18.100.111\",\"netmask\":\"255.255.0.0\","
      "\"broadcast\":\"198.18.255.255\"}\n"
      "]\n",
      zmifctl::FormatDevices(Format::kJson, {kOnset, kChant}));
  EXPECT_EQ(zmifctl::JsonObject(kChant) + "\n", zmifctl::FormatStreamLine(Format::kJson, kChant));
}

TEST(ZmifctlFormat, CsvListing) {
  // Works on a copy, because the constant is shared by the other tests.
  device_info odd = kOnset;
  std::strcpy(odd.product, "A,\"B\"");
  EXPECT_EQ(
      "product,serial,mac,dhcp,ip,netmask,broadcast\n"
      "\"A,\"\"B\"\"\",0012ABCD,02:00:5e:10:00:0a,no,198.18.0.10,255.255.255.0,198.18.0.255\n"
      "FAR CHANT4,0012ABCE,02:00:5e:10:00:0b,yes,198.18.100.111,255.255.0.0,198.18.255.255\n",
      zmifctl::FormatDevices(Format::kCsv, {odd, kChant}));
}

TEST(ZmifctlFormat, CsvFieldQuoting) {
  // Only a comma or a quote puts a field in quotes, and quotes inside are doubled: a single quote
  // mark becomes four, two around it and two for itself. CR and LF are replaced one by one, after
  // which the field needs no quotes.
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
  };
  for (const auto& c : kCases) EXPECT_EQ(c.out, zmifctl::CsvField(c.in)) << c.in;
}

TEST(ZmifctlFormat, JsonStringEscapes) {
  EXPECT_EQ("\"a\\\"b\\\\c\\u000a\\u0001\\u007f\\u00ff/\"",
            zmifctl::JsonString(std::string("a\"b\\c\n\x01\x7f\xff/")));
}

// Decodes one JSON string literal strictly (RFC 8259), each \u escape to
// one byte of that value (all escapes made here stay below 0x100).  False
// when the literal is not valid JSON.
bool DecodeJsonString(const std::string& literal, std::string* bytes) {
  // The size comes first: a lone quote would pass as both the opening and the closing one.
  if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') return false;
  bytes->clear();
  // Starts after the opening quote and stops before the closing one.
  for (size_t i = 1; i + 1 < literal.size(); i++) {
    unsigned char c = static_cast<unsigned char>(literal[i]);
    if (c < 0x20 || c >= 0x7f) return false;  // also no raw byte that a terminal reads
    // A bare quote here would end the string early for any JSON reader.
    if (c == '"') return false;
    if (c != '\\') {
      bytes->push_back(static_cast<char>(c));
      continue;
    }
    // Moves on to the character after the backslash. If that is the closing quote, the backslash
    // has escaped it and the string has no end.
    if (++i + 1 >= literal.size()) return false;
    char e = literal[i];
    if (e == '"' || e == '\\' || e == '/') {
      bytes->push_back(e);
    } else if (e == 'u') {
      // i is on the u, so the last digit is at i + 4, and size - 2 is the last place before the
      // closing quote.
      if (i + 4 > literal.size() - 2) return false;  // four digits before the quote
      unsigned value = 0;
      for (int k = 1; k <= 4; k++) {
        char h = literal[i + k];
        // Each digit shifts the earlier ones up by four bits: 00ff goes 0, 0, 15, 255.
        value <<= 4;
        if (h >= '0' && h <= '9') value |= static_cast<unsigned>(h - '0');
        else if (h >= 'a' && h <= 'f') value |= static_cast<unsigned>(h - 'a' + 10);
        else if (h >= 'A' && h <= 'F') value |= static_cast<unsigned>(h - 'A' + 10);
        else return false;
      }
      // A larger value would lose its upper bits in the cast and could look like a match.
      if (value > 0xff) return false;
      bytes->push_back(static_cast<char>(value));
      // Skips the digits; the loop's own step then leaves the last one.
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
  // Starts at 1, because a zero byte ends the text of a field and is not part of it.
  for (int b = 1; b < 256; b++) {
    std::string product = "X";
    product += static_cast<char>(b);
    product += "Y";
    std::string decoded;
    std::string literal = zmifctl::JsonString(product);
    // Stops at the first bad literal, since the decoded bytes would mean nothing.
    ASSERT_TRUE(DecodeJsonString(literal, &decoded)) << b << ": " << literal;
    EXPECT_EQ(product, decoded) << b;
  }
}

// A record whose texts fill their fields to the last byte (no terminator)
// is read no further than the field.
TEST(ZmifctlFormat, FullFieldsAreReadWithinTheirBounds) {
  device_info d = kOnset;
  // Overwrites the terminator too, so a reader that looks for a zero byte would run on past the
  // field.
  std::memset(d.product, 'P', sizeof d.product);
  std::string json = zmifctl::JsonObject(d);
  // All 17 bytes must appear, followed at once by the closing quote and the next key.
  EXPECT_NE(std::string::npos, json.find("\"product\":\"" + std::string(17, 'P') + "\",\"serial\""))
      << json;
}

TEST(ZmifctlFormat, WireBytesCannotSteerTheTerminal) {
  device_info d = kOnset;
  // The literal is split after \x9b because a hex escape takes every hex digit that follows, and
  // the 2 would become part of it.
  std::strcpy(d.product, "\x1b]0;pwn\x07\x9b" "2J\r");
  std::string table = zmifctl::FormatStreamLine(Format::kTable, d);
  std::string csv = zmifctl::FormatStreamLine(Format::kCsv, d);
  for (const std::string& out : {table, csv}) {
    // Leaves out the last byte, the newline that ends the line, which is checked on its own below.
    for (size_t i = 0; i + 1 < out.size(); i++) {
      unsigned char c = static_cast<unsigned char>(out[i]);
      EXPECT_TRUE(c >= 0x20 && c <= 0x7e) << "byte " << int(c) << " at " << i << " of " << out;
    }
    EXPECT_EQ('\n', out.back());
  }
  // One question mark replaces one byte, so the 12 bytes stay 12 characters, and 6 spaces fill the
  // column to 18.
  EXPECT_EQ(0u, table.find("?]0;pwn??2J?      0012ABCD"));
  EXPECT_EQ("?]0;pwn??2J?", zmifctl::SafeText(d.product));
}

struct FilterCase {
  const char* filter;
  const char* field;
  bool product_match;  // ProductMatches
  bool field_match;    // FieldMatches
};

// Both matches compare the whole field without regard to case, and an empty filter passes
// everything. They part only where the filter has an extra first word: ProductMatches may drop
// that word and one space, so "ZELMOR ONSET" finds "ONSET", but a second space or no space does
// not. Parts of a field, trailing spaces and a MAC written with dashes do not match.
static const FilterCase kFilterCases[] = {
    {"", "ONSET", true, true},
    {"ONSET", "ONSET", true, true},
    {"onset", "ONSET", true, true},
    {"ZELMOR ONSET", "ONSET", true, false},
    {"zelmor onset", "Onset", true, false},
    {"ZELMOR  ONSET", "ONSET", false, false},
    {"ZELMORONSET", "ONSET", false, false},
    {"ZELMOR ", "", false, false},
    {"ZELMOR X", "ZELMOR X", true, true},
    {"ONS", "ONSET", false, false},
    {"ONSET ", "ONSET", false, false},
    {" ", "ONSET", false, false},
    {"0012ab34", "0012AB34", true, true},
    {"0012", "0012AB34", false, false},
    {"02:00:5E:10:00:0A", "02:00:5e:10:00:0a", true, true},
    {"02-00-5e-10-00-0a", "02:00:5e:10:00:0a", false, false},
};

TEST(ZmifctlFilter, WholeFieldWithoutCase) {
  for (const FilterCase& c : kFilterCases) {
    EXPECT_EQ(c.product_match, zmifctl::ProductMatches(c.filter, c.field))
        << "'" << c.filter << "' vs '" << c.field << "'";
    EXPECT_EQ(c.field_match, zmifctl::FieldMatches(c.filter, c.field))
        << "'" << c.filter << "' vs '" << c.field << "'";
  }
}

TEST(ZmifctlFilter, EveryGivenFilterMustPass) {
  // A filter as constructed has no conditions and passes every device.
  Filter f;
  EXPECT_TRUE(zmifctl::PassesFilter(f, kOnset));
  // The two-word product passes only if the filter goes through ProductMatches, as FieldMatches
  // refuses it in the table above.
  f.product = "ZELMOR ONSET";
  f.serial = "0012abcd";
  EXPECT_TRUE(zmifctl::PassesFilter(f, kOnset));
  EXPECT_FALSE(zmifctl::PassesFilter(f, kChant));
  // Product and serial still fit, so this one condition is what fails the device.
  f.mac = "02:00:5e:10:00:0b";  // the other device's MAC
  EXPECT_FALSE(zmifctl::PassesFilter(f, kOnset));
  // Starts again from an empty filter; otherwise the MAC above would go on refusing this device.
  f = Filter();
  f.serial = "0012ABCD";  // serial filter is not read as a product
  EXPECT_TRUE(zmifctl::PassesFilter(f, kOnset));
  EXPECT_FALSE(zmifctl::PassesFilter(f, kChant));
}

}  // namespace
