// zmifctl apply's plans: reading CSV as spreadsheets save it and JSON as
// scan --json writes it, every unreadable line named with its file and
// line, and the rows matched to the devices of a scan (unchanged, not
// found, named twice).  Nothing here touches a network.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "format.h"
#include "plan.h"

namespace {

using zmifctl::PlanRow;
using zmifctl::PlanTarget;
using zmifctl::RowFate;

// A refused plan does not stop the test here, because EXPECT_TRUE only records the failure and
// prints the reader's message with the text. The rows come back as they are, so callers that
// compare them report a second difference, and callers that index them need a plan that is known
// to be good.
std::vector<PlanRow> Read(const std::string& text) {
  std::vector<PlanRow> rows;
  std::string error;
  EXPECT_TRUE(zmifctl::ReadPlan("plan", text, &rows, &error)) << error << "\n" << text;
  return rows;
}

// A row in a few words: "L3 0012ABCD/02:00:5e:10:00:0a 198.18.0.40/255.255.255.0/" or "... dhcp".
std::string Summary(const PlanRow& row) {
  std::string text = "L" + std::to_string(row.line) + " " + row.serial + "/" + row.mac + " ";
  if (row.dhcp) return text + "dhcp";
  return text + row.settings.ip + "/" + row.settings.netmask + "/" + row.settings.broadcast;
}

// Comparing whole vectors checks the number of rows, their order and their content in one step,
// and gtest prints both lists when they differ.
std::vector<std::string> Summaries(const std::vector<PlanRow>& rows) {
  std::vector<std::string> out;
  for (const PlanRow& row : rows) out.push_back(Summary(row));
  return out;
}

// A text that ReadPlan must take, with the rows it must give in the form Summary writes. The name
// serves only to tell the cases apart in a failure.
struct ReadCase {
  const char* name;
  std::string text;
  std::vector<std::string> rows;
};

const ReadCase kReadCases[] = {
    {"serial, ip and mask, values in the library's forms",
     "serial,ip,mask\n12abcd,198.18.0.40,255.255.255.0\n0012ABCE,198.18.0.41,255.255.0.0\n",
     {"L2 0012ABCD/ 198.18.0.40/255.255.255.0/", "L3 0012ABCE/ 198.18.0.41/255.255.0.0/"}},
    {"as a spreadsheet saves it: byte order mark, CRLF, empty rows",
     "\xEF\xBB\xBFSerial,IP,Mask\r\n0012ABCD,198.18.0.40,255.255.255.0\r\n,,\r\n\r\n"
     "0012ABCE,198.18.0.41,255.255.255.0\r\n",
     {"L2 0012ABCD/ 198.18.0.40/255.255.255.0/", "L5 0012ABCE/ 198.18.0.41/255.255.255.0/"}},
    {"a MAC alone, either spelling; blanks around fields",
     "mac , ip,mask\n02-00-5E-10-00-0A , 198.18.0.40 ,255.255.255.0\n",
     {"L2 /02:00:5e:10:00:0a 198.18.0.40/255.255.255.0/"}},
    {"the prefix length in ip, a broadcast address",
     "serial,mac,ip,broadcast\n0012ABCD,02:00:5e:10:00:0a,10.1.2.3/8,10.1.2.255\n",
     {"L2 0012ABCD/02:00:5e:10:00:0a 10.1.2.3/255.0.0.0/10.1.2.255"}},
    {"dhcp rows need no address",
     "serial,dhcp,ip,mask\n0012ABCD,yes,,\n0012ABCE,No,198.18.0.41,255.255.255.0\n"
     "00000001,TRUE,garbage,\n",
     {"L2 0012ABCD/ dhcp", "L3 0012ABCE/ 198.18.0.41/255.255.255.0/", "L4 00000001/ dhcp"}},
    {"scan --csv as it writes it, quoted product and all",
     "product,serial,mac,dhcp,ip,netmask,broadcast,interface\n"
     "\"FAR, CHANT4\",0012ABCE,02:00:5e:10:00:0b,yes,198.18.0.11,255.255.0.0,198.18.255.255,"
     "zmeth0\n"
     "'=ONSET,0012ABCD,02:00:5e:10:00:0a,no,198.18.0.40,255.255.255.0,198.18.0.255,zmeth1\n",
     {"L2 0012ABCE/02:00:5e:10:00:0b dhcp",
      "L3 0012ABCD/02:00:5e:10:00:0a 198.18.0.40/255.255.255.0/198.18.0.255"}},
    {"semicolons, as spreadsheets of some languages save it",
     "serial;ip;mask\n0012ABCD;198.18.0.40;255.255.255.0\n",
     {"L2 0012ABCD/ 198.18.0.40/255.255.255.0/"}},
    {"fewer fields than columns", "serial,ip,mask,broadcast\n0012ABCD,198.18.0.40/24\n",
     {"L2 0012ABCD/ 198.18.0.40/255.255.255.0/"}},
    {"JSON: the members scan --json writes",
     "[\n{\"product\":\"K\\u00e9X2\",\"serial\":\"0012ABCD\",\"mac\":\"02:00:5e:10:00:0a\","
     "\"dhcp\":false,\"ip\":\"198.18.0.40\",\"netmask\":\"255.255.255.0\","
     "\"broadcast\":\"198.18.0.255\",\"interface\":\"zmeth0\"},\n"
     "{\"serial\":\"0012ABCE\",\"dhcp\":true,\"ip\":\"0.0.0.0\",\"netmask\":\"0.0.0.0\"}\n]\n",
     {"L2 0012ABCD/02:00:5e:10:00:0a 198.18.0.40/255.255.255.0/198.18.0.255",
      "L3 0012ABCE/ dhcp"}},
    {"JSON with a byte order mark, CRLF, objects over several lines, an empty broadcast",
     "\xEF\xBB\xBF\r\n[\r\n  {\r\n    \"mac\": \"02:00:5e:10:00:0a\",\r\n    \"ip\": "
     "\"198.18.0.40\",\r\n    \"mask\": \"255.255.255.0\", \"broadcast\": \"\"\r\n  }\r\n]\r\n",
     {"L3 /02:00:5e:10:00:0a 198.18.0.40/255.255.255.0/"}},
};

TEST(ZmifctlPlan, ReadsCsvAndJson) {
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.rows, Summaries(Read(c.text)));
  }
}

// What scan --json writes is a plan as it stands, and one edited by hand.
TEST(ZmifctlPlan, AScanInJsonIsAPlan) {
  // Empty braces zero the whole record, so dhcp stays 0 and the first device is expected back as a
  // row with fixed addresses.
  zmifctl::DeviceRow device = {};
  std::strcpy(device.device.product, "ONSET");
  std::strcpy(device.device.serial, "0012ABCD");
  std::strcpy(device.device.mac, "02:00:5e:10:00:0a");
  std::strcpy(device.device.ip, "198.18.0.10");
  std::strcpy(device.device.netmask, "255.255.255.0");
  std::strcpy(device.device.broadcast, "198.18.0.255");
  device.adapter = "zmeth0";
  // The copy is taken once the record is filled, so both devices share address, mask and
  // broadcast. This does no harm to the second row, which becomes a DHCP row below and is summed
  // up without addresses.
  zmifctl::DeviceRow other = device;
  std::strcpy(other.device.serial, "0012ABCE");
  std::strcpy(other.device.mac, "02:00:5e:10:00:0b");
  other.device.dhcp = 1;
  std::string scan = zmifctl::FormatDevices(zmifctl::Format::kJson, {device, other});
  EXPECT_EQ((std::vector<std::string>{
                "L2 0012ABCD/02:00:5e:10:00:0a 198.18.0.10/255.255.255.0/198.18.0.255",
                "L3 0012ABCE/02:00:5e:10:00:0b dhcp"}),
            Summaries(Read(scan)));
  scan.replace(scan.find("198.18.0.10"), 11, "198.18.0.77");
  EXPECT_EQ("L2 0012ABCD/02:00:5e:10:00:0a 198.18.0.77/255.255.255.0/198.18.0.255",
            Summary(Read(scan)[0]));
}

// A text that ReadPlan must refuse and the full message it must give, compared to the last
// character. Rewording a message in the reader means changing it here as well.
struct BadCase {
  std::string text;
  std::string error;
};

// The common end of the messages about an unreadable address. It is a character array, so the
// cases turn their own part into a std::string before adding it; two arrays cannot be joined with
// +.
const char kNoAddress[] =
    ": not an IPv4 address (four numbers 0 to 255 joined by dots, without leading zeros)";

const BadCase kBadCases[] = {
    {"serial,ip,mask\n0012ABCD,198.18.0.40,255.255.255.0\n0012ABCE,198.18.0.300,255.255.255.0\n",
     std::string("plan:3: ip '198.18.0.300'") + kNoAddress},
    {"serial,ip,mask\r\n0012ABCD,198.018.0.40,255.255.255.0\r\n",
     std::string("plan:2: ip '198.018.0.40'") + kNoAddress},
    {"serial,ip,mask\n0012ABCD,198.18.0.40,255.0.255.0\n",
     "plan:2: mask '255.0.255.0': not a network mask (contiguous one-bits, at least one)"},
    {"serial,ip,mask\n0012ABCD,198.18.0.40,\n", "plan:2: ip needs mask (or write it as A.B.C.D/N)"},
    {"serial,ip,mask\n0012ABCD,198.18.0.40/24,255.255.255.0\n",
     "plan:2: ip '198.18.0.40/24' gives the mask already: leave out mask"},
    {"serial,ip,mask\n0012ABCD,0.0.0.0,255.255.255.0\n",
     "plan:2: ip '0.0.0.0': not a device address"},
    {"serial,ip,mask\n0012ABCD,198.18.0.40,255.255.255.0\n0012ABCE,,255.255.255.0\n",
     "plan:3: no ip: a row needs ip and mask, or dhcp yes"},
    {"serial,ip,mask,broadcast\n0012ABCD,10.1.2.3,255.255.255.0,198.18.0.255\n",
     "plan:2: broadcast 198.18.0.255 is outside 10.1.2.0/24: leave broadcast empty to derive it"},
    {"serial,ip,mask,broadcast\n0012ABCD,10.1.2.3,255.255.255.0,0.0.0.0\n",
     "plan:2: broadcast '0.0.0.0': not a broadcast address (leave broadcast out to derive it)"},
    {"serial,dhcp\n0012ABCD,maybe\n", "plan:2: dhcp 'maybe': not yes or no"},
    {"serial,mac,dhcp\n0012ABCDE,,yes\n",
     "plan:2: serial '0012ABCDE': not a serial number (1 to 8 hexadecimal digits)"},
    {"serial,mac,dhcp\n,02:00:5e:10:00,yes\n",
     "plan:2: mac '02:00:5e:10:00': not a MAC address (aa:bb:cc:dd:ee:ff or aa-bb-cc-dd-ee-ff)"},
    {"serial,mac,dhcp\n,,yes\n", "plan:2: neither serial nor mac: the row names no device"},
    {"serial,dhcp\n0012ABCD,yes,extra\n", "plan:2: 3 fields, but the header names 2 columns"},
    {"serial,dhcp\n\"0012ABCD,yes\n", "plan:2: a quoted field is not closed"},
    {"serial,dhcp\n\"0012ABCD\"x,yes\n", "plan:2: text after the closing quote of a field"},
    {"\n\nserial,adress\n", "plan:3: unknown column 'adress' (serial, mac, dhcp, ip, mask, "
                            "broadcast, site; product and interface are passed over)"},
    {"serial,dhcp,Serial\n", "plan:1: column 'serial' named twice"},
    {"serial,mask,netmask,ip\n", "plan:1: columns mask and netmask: name one"},
    {"product,ip,mask\n", "plan:1: no serial or mac column: the rows would name no device"},
    {"serial,broadcast\n", "plan:1: no ip or dhcp column: the rows would set nothing"},
    {"serial,ip,mask\n", "plan: the plan names no device"},
    {"\xEF\xBB\xBF\r\n", "plan: the plan is empty"},
    // JSON, each complaint on the line it is about.
    {"[\n{\"serial\":\"0012ABCD\",\"dhcp\":true},\n{\"serial\":\"0012ABCE\",\n\"ip\":\"198.18.0.40\","
     "\n\"color\":\"red\"}]",
     "plan:5: unknown member 'color' (serial, mac, dhcp, ip, netmask, broadcast, site; product "
     "and interface are passed over)"},
    {"[{\"serial\":\"0012ABCD\",\n\"dhcp\":\"yes\"}]", "plan:2: member 'dhcp': true or false expected"},
    {"[{\"serial\":12}]", "plan:1: member 'serial': a string expected"},
    {"[{\"serial\":\"0012ABCD\",\"dhcp\":true,\"serial\":\"0012ABCE\"}]",
     "plan:1: member 'serial' given twice"},
    {"[\n{\"serial\":\"0012ABCD\",\n\"ip\":\"198.18.0.40\",\"netmask\":\"255.255.255.0\",\n"
     "\"mask\":\"255.255.255.0\"}]",
     "plan:4: member 'mask' given twice"},
    {"[\n\n{\"serial\":\"0012ABCD\",\"ip\":\"198.18.0.40/33\"}\n]",
     "plan:3: ip '198.18.0.40/33': not an IPv4 address with a prefix length (A.B.C.D/N, N from 1 "
     "to 32)"},
    {"[{\"serial\":\"0012ABCD\",\"dhcp\":true}\n\n", "plan:3: ',' or ']' expected after an object"},
    {"[{\"serial\":\"0012ABCD\",\"dhcp\":true}] x", "plan:1: text after the array"},
    {"[{\"serial\":\"0012\nABCD\"}]", "plan:1: a control character in a string"},
    {"[{\"serial\":\"\\ud800\"}]", "plan:1: a \\u escape of half a character"},
    {"[\"0012ABCD\"]", "plan:1: an object expected"},
    {"[]", "plan: the plan names no device"},
};

TEST(ZmifctlPlan, BadLinesAreNamedWithFileAndLine) {
  for (const BadCase& c : kBadCases) {
    // One row is there beforehand, so the check for an empty vector below shows that a refused
    // plan clears what the caller passed in. With an empty vector at the start it would prove much
    // less.
    std::vector<PlanRow> rows(1);
    std::string error;
    EXPECT_FALSE(zmifctl::ReadPlan("plan", c.text, &rows, &error)) << c.text;
    EXPECT_EQ(c.error, error) << c.text;
    EXPECT_TRUE(rows.empty()) << c.text;
  }
}

// ---- The plan's size -------------------------------------------------------------

using zmifctl::kMaxPlanBytes;
using zmifctl::kMaxPlanRows;

// Both size tests expect this same message, whether the input ends somewhere past the limit or
// never ends.
const char kTooLarge[] = "plan: the plan is larger than 4 MiB: split it into smaller plans";

// The size of a file and whether ReadPlanText takes it. Only the size counts at this step, so the
// content need not be a plan.
struct SizeCase {
  const char* what;
  size_t bytes;
  bool taken;
};

// The empty file is taken here because ReadPlanText judges only size; it is ReadPlan that refuses
// an empty plan. The last case is needed for the position check: a file one byte over the limit
// ends exactly where reading may stop, so only a longer one can show that the rest is left unread.
const SizeCase kSizeCases[] = {
    {"an empty file", 0, true},
    {"a file at the limit", kMaxPlanBytes, true},
    {"a byte over the limit", kMaxPlanBytes + 1, false},
    {"far over the limit", 2 * kMaxPlanBytes, false},
};

TEST(ZmifctlPlan, ATextOverTheSizeLimitIsRefusedWithoutReadingOn) {
  for (const SizeCase& c : kSizeCases) {
    // tmpfile opens a binary stream, so the byte counts hold on platforms that translate line ends
    // in text files, and the file is gone once it is closed.
    std::FILE* file = std::tmpfile();
    ASSERT_NE(nullptr, file);
    const std::string bytes(c.bytes, 'x');
    ASSERT_EQ(c.bytes, std::fwrite(bytes.data(), 1, bytes.size(), file));
    // Writing leaves the position at the end, and C requires a repositioning between writing to a
    // stream and reading from it.
    std::rewind(file);
    // The old content must be gone in every case: replaced when the file is taken, even by nothing
    // for the empty file, and cleared when it is refused.
    std::string text = "old";
    std::string error;
    EXPECT_EQ(c.taken, zmifctl::ReadPlanText(file, "plan", &text, &error)) << c.what;
    EXPECT_EQ(c.taken ? c.bytes : 0, text.size()) << c.what;
    EXPECT_EQ(c.taken ? "" : kTooLarge, error) << c.what;
    // What was read stops one byte past the limit, whatever the file holds.
    EXPECT_LE(std::ftell(file), static_cast<long>(kMaxPlanBytes + 1)) << c.what;
    std::fclose(file);
  }
}

#ifndef _WIN32
// This stream has no size to ask for and no end to reach, so a reader that first looks for either
// would hang or run out of memory here. Only counting the bytes while reading ends it.
TEST(ZmifctlPlan, AnEndlessStreamIsRefused) {
  std::FILE* zero = std::fopen("/dev/zero", "rb");
  ASSERT_NE(nullptr, zero);
  std::string text;
  std::string error;
  EXPECT_FALSE(zmifctl::ReadPlanText(zero, "plan", &text, &error));
  EXPECT_EQ(kTooLarge, error);
  EXPECT_TRUE(text.empty());
  std::fclose(zero);
}
#endif

// A plan of count DHCP rows, in CSV or JSON; serials 1, 2, ...
std::string PlanOfRows(size_t count, bool json) {
  // The longest line built by these tests is a JSON row with a serial of five digits and a comma:
  // 32 characters and the closing zero, well within the buffer.
  char line[64];
  // Both forms spend exactly one line before the first row, so row i stands on line i + 1 in CSV
  // and JSON alike.
  std::string text = json ? "[\n" : "serial,dhcp\n";
  // Counting from 1 gives each row its own serial, in hexadecimal. In JSON every row but the last
  // is followed by a comma. The casts match %lX, since size_t is not unsigned long on every
  // platform.
  for (size_t i = 1; i <= count; i++) {
    if (json)
      std::snprintf(line, sizeof line, "{\"serial\":\"%lX\",\"dhcp\":true}%s\n",
                    static_cast<unsigned long>(i), i < count ? "," : "");
    else
      std::snprintf(line, sizeof line, "%lX,yes\n", static_cast<unsigned long>(i));
    text += line;
  }
  return json ? text + "]\n" : text;
}

struct RowCountCase {
  size_t rows;
  bool json;
  const char* error;  // "" when the plan is taken
};

const RowCountCase kRowCountCases[] = {
    {kMaxPlanRows, false, ""},
    {kMaxPlanRows, true, ""},
    {kMaxPlanRows + 1, false, "plan:65538: more than 65536 rows: split the plan into smaller ones"},
    {kMaxPlanRows + 1, true, "plan:65538: more than 65536 rows: split the plan into smaller ones"},
};

TEST(ZmifctlPlan, APlanOfTooManyRowsIsRefused) {
  for (const RowCountCase& c : kRowCountCases) {
    const std::string text = PlanOfRows(c.rows, c.json);
    // The text must stay within the byte limit, or ReadPlanText would stop such a plan before its
    // rows were ever counted. At no more than 32 bytes a line, 65537 rows come to about 2.1
    // million bytes.
    ASSERT_LE(text.size(), kMaxPlanBytes);
    std::vector<PlanRow> rows;
    std::string error;
    const bool taken = zmifctl::ReadPlan("plan", text, &rows, &error);
    EXPECT_EQ(c.error[0] == '\0', taken) << c.rows << (c.json ? " JSON" : " CSV");
    EXPECT_EQ(c.error, error);
    // A refused plan gives no rows at all, not the 65536 read before the one too many.
    EXPECT_EQ(taken ? c.rows : 0, rows.size());
  }
}

// ---- Rows matched to the devices of a scan ---------------------------------------

zmifctl::DeviceRow Device(const char* serial, const char* mac, int dhcp, const char* ip) {
  zmifctl::DeviceRow row = {};
  std::strcpy(row.device.product, "ONSET");
  std::strcpy(row.device.serial, serial);
  std::strcpy(row.device.mac, mac);
  row.device.dhcp = dhcp;
  std::strcpy(row.device.ip, ip);
  std::strcpy(row.device.netmask, "255.255.255.0");
  std::snprintf(row.device.broadcast, sizeof row.device.broadcast, "%s", "198.18.0.255");
  row.adapter = "zmeth0";
  return row;
}

TEST(ZmifctlPlan, RowsMatchedToTheScan) {
  const std::vector<zmifctl::DeviceRow> devices = {
      Device("0012ABCD", "02:00:5e:10:00:0a", 0, "198.18.0.10"),
      Device("0012ABCE", "02:00:5e:10:00:0b", 1, "198.18.0.11"),
      Device("00000007", "02:00:5e:10:00:07", 0, "198.18.0.7"),
      Device("00000007", "02:00:5e:10:00:17", 0, "198.18.0.17"),  // a twin
      Device("00000009", "02:00:5e:10:00:09", 0, "198.18.0.9"),
  };
  const std::vector<PlanRow> rows = Read(
      "serial,mac,dhcp,ip,mask\n"
      "0012ABCD,,no,198.18.0.40,255.255.255.0\n"         // 2: sent
      "0012ABCE,02:00:5e:10:00:0b,yes,,\n"                // 3: DHCP already: unchanged
      ",02:00:5e:10:00:0a,no,198.18.0.10,255.255.255.0\n"  // 4: ... its own again
      "00000007,,no,198.18.0.50,255.255.255.0\n"         // 5: two devices answer
      "00000007,02:00:5e:10:00:17,no,198.18.0.17,255.255.255.0\n"  // 6: the twin, unchanged
      "0012ABCF,,yes,,\n"                                 // 7: nobody
      "00000009,02:00:5e:10:00:99,yes,,\n"                // 8: known serial, other MAC
      "00000009,,no,198.18.0.60/24\n");                   // 9: sent
  // Each target points at its row instead of holding a copy, as the loop below checks by address.
  // The rows therefore have to live as long as the targets, and a temporary passed straight from
  // Read would leave the pointers dangling.
  const std::vector<PlanTarget> targets = zmifctl::MatchPlan(rows, devices);
  // This has to be an ASSERT: the loop indexes rows and kExpected by the number of targets, and
  // the checks after it use targets[7].
  ASSERT_EQ(rows.size(), targets.size());
  struct Expected {
    RowFate fate;
    const char* serial;  // of the device found; "" when none
    const char* problem;
  };
  const Expected kExpected[] = {
      {RowFate::kRefused, "0012ABCD",
       "device 0012ABCD (02:00:5e:10:00:0a) is named on lines 2 and 4 of the plan"},
      {RowFate::kUnchanged, "0012ABCE", ""},
      {RowFate::kRefused, "0012ABCD",
       "device 0012ABCD (02:00:5e:10:00:0a) is named on lines 2 and 4 of the plan"},
      {RowFate::kRefused, "",
       "2 devices answer with serial 00000007 (02:00:5e:10:00:07, 02:00:5e:10:00:17): add the MAC "
       "to the row"},
      {RowFate::kUnchanged, "00000007", ""},
      {RowFate::kNotFound, "", "no device 0012ABCF answered the scan"},
      {RowFate::kNotFound, "", "no device 00000009 (02:00:5e:10:00:99) answered the scan"},
      {RowFate::kSend, "00000009", ""},
  };
  for (size_t i = 0; i < targets.size(); i++) {
    SCOPED_TRACE("line " + std::to_string(rows[i].line));
    EXPECT_EQ(&rows[i], targets[i].row);
    EXPECT_EQ(kExpected[i].fate, targets[i].fate);
    EXPECT_STREQ(kExpected[i].serial, targets[i].before.device.serial);
    EXPECT_EQ(kExpected[i].problem, targets[i].problem);
  }
  // The request: the device's own record with the planned settings.
  const device_info& request = targets[7].request;
  EXPECT_STREQ("02:00:5e:10:00:09", request.mac);
  EXPECT_STREQ("ONSET", request.product);
  EXPECT_EQ(0, request.dhcp);
  EXPECT_STREQ("198.18.0.60", request.ip);
  EXPECT_STREQ("255.255.255.0", request.netmask);
  EXPECT_STREQ("", request.broadcast);
  EXPECT_EQ("zmeth0", targets[7].before.adapter);
}

// Applied twice, a plan finds every device as it planned: all unchanged.
TEST(ZmifctlPlan, ADeviceShowingThePlannedSettingsIsUnchanged) {
  const std::vector<PlanRow> rows = Read("serial,ip,mask,broadcast\n"
                                         "0012ABCD,198.18.0.40,255.255.255.0,\n"
                                         "0012ABCE,198.18.0.41,255.255.255.0,198.18.0.127\n");
  std::vector<zmifctl::DeviceRow> devices = {
      Device("0012ABCD", "02:00:5e:10:00:0a", 0, "198.18.0.40"),
      Device("0012ABCE", "02:00:5e:10:00:0b", 0, "198.18.0.41")};
  std::vector<PlanTarget> targets = zmifctl::MatchPlan(rows, devices);
  EXPECT_EQ(RowFate::kUnchanged, targets[0].fate);
  EXPECT_EQ(RowFate::kSend, targets[1].fate) << "the broadcast address differs";
  // The second device now looks as it would after the plan was applied. Matching the same rows
  // again must leave nothing to send.
  std::strcpy(devices[1].device.broadcast, "198.18.0.127");
  targets = zmifctl::MatchPlan(rows, devices);
  EXPECT_EQ(RowFate::kUnchanged, targets[1].fate);
}

}  // namespace
