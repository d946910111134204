// The agent's line protocol without a process: what the request reader
// takes and refuses (a table), events written and read back unchanged,
// texts from the wire surviving the trip, and the bounded line reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agentproto.h"

namespace {

using zmagent::Event;
using zmagent::EventKind;
using zmagent::LineReader;
using zmagent::ParseEvent;
using zmagent::ParseRequest;
using zmagent::Request;
using zmagent::RequestError;
using zmagent::RequestKind;

// The text has no outer braces, so a caller puts other members before it and closes the request
// itself with "}". The prefix "device":{ is 10 characters long, so substr(10) starts at "serial"
// and runs to the record's own closing brace; "{" in front of that gives a bare record for a
// batch. Changing the prefix means changing each of those substr(10) calls.
const char kDevice[] =
    R"("device":{"serial":"0012ABCD","mac":"02:00:5e:10:00:0a","dhcp":false,)"
    R"("ip":"198.18.0.20","netmask":"255.255.255.0"})";

// A request line with one member of the device record replaced (or, with
// an empty value, left out).
std::string CheckWith(const std::string& member, const std::string& value) {
  // Values are kept as JSON text with their own quotes, so a test can swap in a value of another
  // type: CheckWith("dhcp", "1") gives "dhcp":1 and CheckWith("serial", "305441741") gives a bare
  // number. These five are the members whose absence a test can ask for.
  std::string fields[][2] = {{"serial", "\"0012ABCD\""}, {"mac", "\"02:00:5e:10:00:0a\""},
                             {"dhcp", "false"},          {"ip", "\"198.18.0.20\""},
                             {"netmask", "\"255.255.255.0\""}};
  std::string record;
  bool replaced = false;
  for (auto& field : fields) {
    std::string shown = field[1];
    if (field[0] == member) {
      // Set before the empty value is looked at: a member left out on purpose counts as handled,
      // or the line after the loop would append it again with nothing behind its colon.
      replaced = true;
      if (value.empty()) continue;
      shown = value;
    }
    // The comma depends on what has been written so far and not on the loop's position, so leaving
    // out "serial", the first field, still gives a record without a leading comma.
    record += (record.empty() ? "" : ",") + ("\"" + field[0] + "\":" + shown);
  }
  // A member outside the five goes to the end of an otherwise good record: CheckWith("iface",
  // "\"zmeth0\"") ends in ,"iface":"zmeth0"}}. Such a member needs a value, since an empty one
  // would make the line broken JSON and hide the refusal being tested.
  if (!replaced) record += ",\"" + member + "\":" + value;
  return R"({"request":"check","id":9,"device":{)" + record + "}}";
}

// ---- Requests taken ------------------------------------------------------------------

TEST(ParseRequest, TakesEachRequestWithItsMembers) {
  // One Request serves the whole test on purpose. A member that a later line leaves out has to
  // come back at its default and not with the value of the line before.
  Request r;
  RequestError e;
  ASSERT_TRUE(ParseRequest(R"({"request":"scan"})", &r, &e)) << e.message;
  EXPECT_EQ(RequestKind::kScan, r.kind);
  // A request without an id reads as id 0, the same as one that gives 0 itself, as the quit line
  // further down does.
  EXPECT_EQ(0, r.id);
  EXPECT_TRUE(r.interfaces.empty());
  EXPECT_EQ(0, r.quiet_ms);

  ASSERT_TRUE(ParseRequest(
      R"({"id":7,"request":"scan","interfaces":["zmeth0","eth1"],"quiet_ms":1500})", &r, &e))
      << e.message;
  EXPECT_EQ(7, r.id);
  EXPECT_EQ((std::vector<std::string>{"zmeth0", "eth1"}), r.interfaces);
  EXPECT_EQ(1500, r.quiet_ms);

  ASSERT_TRUE(ParseRequest(R"({"request":"adapters","id":3,"interfaces":["zmeth1"]})", &r, &e));
  EXPECT_EQ(RequestKind::kAdapters, r.kind);
  EXPECT_EQ(std::vector<std::string>{"zmeth1"}, r.interfaces);

  // The order of the rows matters: cancel leaves id 2147483647 in r, and poll, which has no id,
  // must then bring it back to 0. That number is also the largest id taken; the refusals below
  // hold 2147483648. The quit row has blanks around the object and its colons, which JSON allows.
  const struct {
    const char* line;
    RequestKind kind;
    int64_t id;
  } kPlain[] = {{R"({"request":"cancel","id":2147483647})", RequestKind::kCancel, 2147483647},
                {R"({"request":"poll"})", RequestKind::kPoll, 0},
                {R"( {"request" : "quit", "id" : 0} )", RequestKind::kQuit, 0}};
  for (const auto& c : kPlain) {
    ASSERT_TRUE(ParseRequest(c.line, &r, &e)) << c.line << ": " << e.message;
    EXPECT_EQ(c.kind, r.kind) << c.line;
    EXPECT_EQ(c.id, r.id) << c.line;
  }

  // A request of exactly the longest length a line may have.
  std::string longest = R"({"request":"poll","id":5})";
  // Blanks after the object are valid JSON, so the padding changes the length and nothing else.
  // The request itself is 25 bytes and the rest of the line is blanks. One byte more is refused as
  // line_too_long in the table below.
  longest += std::string(zmagent::kMaxRequestLine - longest.size(), ' ');
  ASSERT_EQ(zmagent::kMaxRequestLine, longest.size());
  ASSERT_TRUE(ParseRequest(longest, &r, &e)) << e.message;
  EXPECT_EQ(RequestKind::kPoll, r.kind);
  EXPECT_EQ(5, r.id);

  // The lowest level, the highest and one between. The refusals hold the neighbours on both sides,
  // -2 and 3, so together the two tests fix the range at -1 to 2.
  for (int level : {-1, 0, 2}) {
    ASSERT_TRUE(ParseRequest(
        R"({"request":"log_level","level":)" + std::to_string(level) + "}", &r, &e));
    EXPECT_EQ(level, r.log_level);
  }
}

TEST(ParseRequest, TakesTheRecordOfCheckAndConfigureInTheLibrarysForms) {
  Request r;
  RequestError e;
  ASSERT_TRUE(ParseRequest(
      R"({"request":"check","id":4,"device":{"product":"ONS\u00e9T","serial":"0012ABCD",)"
      R"("mac":"02:00:5e:10:00:0a","dhcp":false,"ip":"198.18.0.20","netmask":"255.255.255.0",)"
      R"("broadcast":"198.18.0.255"}})",
      &r, &e))
      << e.message;
  EXPECT_EQ(RequestKind::kCheck, r.kind);
  // The wire carries the code point U+00E9 and the record gets the single byte 0xE9, not the two
  // bytes of its UTF-8 form. WireText and BytesFromWireText, tested further down, hold the same
  // mapping.
  EXPECT_STREQ("ONS\xe9T", r.device.product);  // the byte a device sent
  EXPECT_STREQ("0012ABCD", r.device.serial);
  EXPECT_STREQ("02:00:5e:10:00:0a", r.device.mac);
  EXPECT_EQ(0, r.device.dhcp);
  EXPECT_STREQ("198.18.0.20", r.device.ip);
  EXPECT_STREQ("255.255.255.0", r.device.netmask);
  EXPECT_STREQ("198.18.0.255", r.device.broadcast);
  // Zeros behind every text, as in the library's own records.
  EXPECT_EQ(0, r.device.serial[8]);
  EXPECT_EQ(0, r.device.ip[14]);

  // r still holds the record of the check before, with its product and its broadcast address. The
  // new line names neither, so the two empty strings expected below also show that nothing of the
  // older record stays behind.
  ASSERT_TRUE(ParseRequest(std::string(R"({"request":"configure","force":true,)") + kDevice + "}",
                           &r, &e))
      << e.message;
  EXPECT_EQ(RequestKind::kConfigure, r.kind);
  EXPECT_TRUE(r.force);
  EXPECT_STREQ("", r.device.broadcast);  // left to the library to derive
  EXPECT_STREQ("", r.device.product);

  // DHCP: the address and mask the device reported go along, as the window sends them.
  ASSERT_TRUE(ParseRequest(
      R"({"request":"configure","device":{"serial":"0012ABCD","mac":"02:00:5e:10:00:0a",)"
      R"("dhcp":true,"ip":"0.0.0.0","netmask":"0.0.0.0"}})",
      &r, &e))
      << e.message;
  EXPECT_EQ(1, r.device.dhcp);
  EXPECT_STREQ("0.0.0.0", r.device.ip);
}

// A batch carries its records in the order given, each read as check's.
TEST(ParseRequest, TakesTheRecordsOfABatch) {
  Request r;
  RequestError e;
  // Cutting the first 10 characters takes off "device":{ and the brace put in front makes it a
  // record of its own: {"serial":"0012ABCD",...}.
  const std::string record = "{" + std::string(kDevice).substr(10);
  ASSERT_TRUE(ParseRequest(
      R"({"request":"configure_batch","id":5,"force":true,"devices":[)" + record +
          R"(,{"serial":"0012ABCE","mac":"02:00:5e:10:00:0b","dhcp":true,"ip":"0.0.0.0",)"
          R"("netmask":"0.0.0.0","product":"KX2"}]})",
      &r, &e))
      << e.message;
  EXPECT_EQ(RequestKind::kConfigureBatch, r.kind);
  EXPECT_EQ(5, r.id);
  EXPECT_TRUE(r.force);
  // The size is asserted and not merely expected, because the lines after it index into the
  // vector; going on with fewer records would read past its end.
  ASSERT_EQ(2u, r.devices.size());
  EXPECT_STREQ("0012ABCD", r.devices[0].serial);
  EXPECT_STREQ("198.18.0.20", r.devices[0].ip);
  EXPECT_EQ(0, r.devices[0].dhcp);
  EXPECT_STREQ("0012ABCE", r.devices[1].serial);
  EXPECT_EQ(1, r.devices[1].dhcp);
  EXPECT_STREQ("KX2", r.devices[1].product);

  std::string full = R"({"request":"check_batch","devices":[)";
  // The comma goes before each record but the first, so the array has no trailing comma, which
  // JSON would refuse. The batch has exactly the largest size; TooManyRecords builds the one that
  // is a record too long.
  for (int i = 0; i < zmagent::kMaxBatchDevices; i++) full += (i ? "," : "") + record;
  ASSERT_TRUE(ParseRequest(full + "]}", &r, &e)) << e.message;
  EXPECT_EQ(RequestKind::kCheckBatch, r.kind);
  EXPECT_EQ(static_cast<size_t>(zmagent::kMaxBatchDevices), r.devices.size());
  // The configure_batch read before into the same r had force set. check_batch takes no such
  // member, so parsing it must put the flag back to false.
  EXPECT_FALSE(r.force);
}

// ---- Requests refused ----------------------------------------------------------------

// A configure_batch of one record more than the agent takes.
std::string TooManyRecords() {
  std::string line = R"({"request":"configure_batch","devices":[)";
  // The <= makes the one record too many: with a limit of 256 the loop runs for i from 0 to 256,
  // which is 257 records. They are good records and all alike, so the count is the one thing left
  // to refuse.
  for (int i = 0; i <= zmagent::kMaxBatchDevices; i++)
    line += std::string(i ? "," : "") + "{" + std::string(kDevice).substr(10);
  return line + "]}";
}

// One row of the refusal table. The line is a std::string because some rows hold a NUL inside,
// which a plain C string could not carry to ParseRequest.
struct Refusal {
  std::string line;
  const char* reason;
  // Filled only for a refusal that comes after the name and the id were accepted. Broken JSON, an
  // unknown name and a bad id all give "", even where the line named a known request such as poll.
  const char* request;  // the name the error event gives, "" for none
  // Looked up with find, so a row pins the part that matters, such as the member's path
  // "devices[1].ip:", and leaves the rest of the wording free to change.
  const char* message;  // a part of the message
};

TEST(ParseRequest, RefusesEverythingElseWithAReason) {
  // Sixteen characters, one more than a Linux interface name can have: the kernel's 16 bytes for
  // it include the terminating NUL.
  const std::string long_name(16, 'a');
  std::string seventeen = R"({"request":"scan","interfaces":[)";
  // The names differ, a0 to a16, so the check for a name given twice cannot refuse the line first.
  // Seventeen of them is one over the limit of 16 that the message states.
  for (int i = 0; i < 17; i++) seventeen += (i ? ",\"a" : "\"a") + std::to_string(i) + "\"";
  seventeen += "]}";

  // Most rows are wrong in one point. Where a row is wrong in two, it fixes which check comes
  // first: check_batch with "force" and an empty "devices" must complain of the unknown member,
  // not of the empty array. Rows with a NUL give the length themselves, as the constructor from a
  // C string would stop there: {"request":"poll"} is 18 bytes, the NUL makes 19, and a second
  // object of 18 makes 37.
  const Refusal kCases[] = {
      // Not a request at all.
      {"", "bad_json", "", "not a line of JSON"},
      {"scan", "bad_json", "", "not a line of JSON"},
      {R"({"request":"scan"} {})", "bad_json", "", "not a line of JSON"},
      {R"({"request":"scan")", "bad_json", "", "not a line of JSON"},
      {std::string("{\"request\":\"scan\0\"}", 19), "bad_json", "", "NUL"},
      // A reader that stops at a NUL would take a request from the part before it.
      {std::string("{\"request\":\"poll\"}\0{\"request\":\"scan\"}", 37), "bad_json", "", "NUL"},
      {std::string("{\"request\":\"poll\"}\0", 19), "bad_json", "", "NUL"},
      {"{\"request\":\"sc\xff\"}", "bad_json", "", "not a line of JSON"},
      {R"(["scan"])", "bad_json", "", "not a JSON object"},
      {R"("scan")", "bad_json", "", "not a JSON object"},
      {R"({"request":"scan","interfaces":[["zmeth0"]]})", "bad_json", "", "nested deeper"},
      {R"({"request":"check","device":{"serial":{}}})", "bad_json", "", "nested deeper"},
      {R"({"request":"scan","request":"quit"})", "bad_json", "", "\"request\" given twice"},
      {R"({"request":"check","device":{"ip":"1.2.3.4","ip":"1.2.3.5"}})", "bad_json", "",
       "\"ip\" given twice"},
      {std::string(zmagent::kMaxRequestLine + 1, ' '), "line_too_long", "", "65536"},
      // The request's name.
      {R"({"id":1})", "bad_request", "", "no \"request\""},
      {R"({"request":"capture","id":3})", "bad_request", "", "unknown request \"capture\""},
      {R"({"request":"SCAN"})", "bad_request", "", "unknown request"},
      {R"({"request":1})", "bad_request", "", "unknown request"},
      {R"({"request":null})", "bad_request", "", "unknown request"},
      // The id.
      {R"({"request":"poll","id":"1"})", "bad_field", "", "id:"},
      {R"({"request":"poll","id":1.5})", "bad_field", "", "id:"},
      {R"({"request":"poll","id":1e3})", "bad_field", "", "id:"},
      {R"({"request":"poll","id":-1})", "bad_field", "", "id:"},
      {R"({"request":"poll","id":2147483648})", "bad_field", "", "id:"},
      {R"({"request":"poll","id":18446744073709551616})", "bad_field", "", "id:"},
      {R"({"request":"poll","id":true})", "bad_field", "", "id:"},
      {R"({"request":"poll","id":null})", "bad_field", "", "id:"},
      // Members a request does not take.
      {R"({"request":"poll","x":1})", "bad_field", "poll", "unknown member \"x\""},
      {R"({"request":"poll","quiet_ms":500})", "bad_field", "poll", "unknown member \"quiet_ms\""},
      {R"({"request":"quit","force":true})", "bad_field", "quit", "unknown member \"force\""},
      {R"({"request":"scan","device":{}})", "bad_field", "scan", "unknown member \"device\""},
      {R"({"request":"adapters","quiet_ms":5})", "bad_field", "adapters", "unknown member"},
      {R"({"request":"configure","frame":"ffffffffffff"})", "bad_field", "configure",
       "unknown member \"frame\""},
      // Adapter names.
      {R"({"request":"scan","interfaces":"zmeth0"})", "bad_field", "scan", "interfaces:"},
      {R"({"request":"scan","interfaces":[1]})", "bad_field", "scan", "not an adapter name"},
      {R"({"request":"scan","interfaces":[""]})", "bad_field", "scan", "not an adapter name"},
      {R"({"request":"scan","interfaces":["../zmeth0"]})", "bad_field", "scan", "not an adapter"},
      {R"({"request":"scan","interfaces":["eth0:1"]})", "bad_field", "scan", "not an adapter"},
      {R"({"request":"scan","interfaces":["eth 0"]})", "bad_field", "scan", "not an adapter"},
      {R"({"request":"scan","interfaces":[".."]})", "bad_field", "scan", "not an adapter"},
      {R"({"request":"scan","interfaces":["eth\u00e90"]})", "bad_field", "scan", "not an adapter"},
      {R"({"request":"adapters","interfaces":[")" + long_name + "\"]}", "bad_field", "adapters",
       "not an adapter"},
      {R"({"request":"scan","interfaces":["zmeth0","zmeth0"]})", "bad_field", "scan",
       "named twice"},
      {seventeen, "bad_field", "scan", "more than 16 adapters"},
      // The quiet period.
      {R"({"request":"scan","quiet_ms":0})", "bad_field", "scan", "quiet_ms:"},
      {R"({"request":"scan","quiet_ms":3600001})", "bad_field", "scan", "quiet_ms:"},
      {R"({"request":"scan","quiet_ms":1500.0})", "bad_field", "scan", "quiet_ms:"},
      {R"({"request":"scan","quiet_ms":"1500"})", "bad_field", "scan", "quiet_ms:"},
      // The record of check and configure.
      {R"({"request":"check"})", "bad_field", "check", "device: missing"},
      {R"({"request":"configure","device":[]})", "bad_field", "configure", "device: not an object"},
      {CheckWith("serial", ""), "bad_field", "check", "device.serial: missing"},
      {CheckWith("serial", "\"0012abcd\""), "bad_field", "check", "device.serial:"},
      {CheckWith("serial", "\"12ABCD\""), "bad_field", "check", "device.serial:"},
      {CheckWith("serial", "\"0012ABCDE\""), "bad_field", "check", "device.serial:"},
      {CheckWith("serial", "305441741"), "bad_field", "check", "device.serial:"},
      {CheckWith("mac", "\"02-00-5e-10-00-0a\""), "bad_field", "check", "device.mac:"},
      {CheckWith("mac", "\"02:00:5E:10:00:0A\""), "bad_field", "check", "device.mac:"},
      {CheckWith("mac", "\"02:00:5e:10:00\""), "bad_field", "check", "device.mac:"},
      {CheckWith("dhcp", "1"), "bad_field", "check", "device.dhcp:"},
      {CheckWith("dhcp", ""), "bad_field", "check", "device.dhcp: missing"},
      {CheckWith("ip", "\"198.018.0.1\""), "bad_field", "check", "device.ip:"},
      {CheckWith("ip", "\"198.18.0.1/24\""), "bad_field", "check", "device.ip:"},
      {CheckWith("ip", "\" 198.18.0.1\""), "bad_field", "check", "device.ip:"},
      {CheckWith("ip", "\"\""), "bad_field", "check", "device.ip:"},
      {CheckWith("ip", ""), "bad_field", "check", "device.ip: missing"},
      {CheckWith("netmask", "\"255.255.255\""), "bad_field", "check", "device.netmask:"},
      {CheckWith("broadcast", "\"all\""), "bad_field", "check", "device.broadcast:"},
      {CheckWith("product", "\"" + std::string(17, 'P') + "\""), "bad_field", "check",
       "device.product:"},
      {CheckWith("product", R"("ON\u0000SET")"), "bad_field", "check", "device.product:"},
      {CheckWith("product", R"("\u0100")"), "bad_field", "check", "device.product:"},
      {CheckWith("iface", "\"zmeth0\""), "bad_field", "check", "unknown member \"iface\" in device"},
      {std::string(R"({"request":"configure","force":"yes",)") + kDevice + "}", "bad_field",
       "configure", "force:"},
      // The records of a batch: one that cannot be read refuses the line.
      {R"({"request":"check_batch"})", "bad_field", "check_batch", "devices: missing"},
      {R"({"request":"check_batch","devices":[]})", "bad_field", "check_batch", "devices: empty"},
      {R"({"request":"configure_batch","devices":{}})", "bad_field", "configure_batch",
       "devices: not an array"},
      {R"({"request":"check_batch","devices":[1]})", "bad_field", "check_batch",
       "devices[0]: not an object"},
      {R"({"request":"check_batch","devices":[{)" + std::string(kDevice).substr(10) + "," +
           R"({"serial":"0012ABCE","mac":"02:00:5e:10:00:0b","dhcp":false,"ip":"198.18.0.300",)"
           R"("netmask":"255.255.255.0"}]})",
       "bad_field", "check_batch", "devices[1].ip:"},
      {R"({"request":"check_batch","devices":[{"serial":"0012ABCD","iface":"x"}]})", "bad_field",
       "check_batch", "unknown member \"iface\" in devices[0]"},
      {R"({"request":"check_batch","device":{}})", "bad_field", "check_batch",
       "unknown member \"device\""},
      {R"({"request":"check_batch","force":true,"devices":[]})", "bad_field", "check_batch",
       "unknown member \"force\""},
      {R"({"request":"configure_batch","force":1,"devices":[{)" + std::string(kDevice).substr(10) +
           "]}",
       "bad_field", "configure_batch", "force:"},
      {TooManyRecords(), "bad_field", "configure_batch", "more than 256 records"},
      // Records nest in the batch's array only, and no deeper.
      {R"({"request":"check_batch","devices":[[]]})", "bad_json", "", "nested deeper"},
      {R"({"request":"check_batch","devices":[{"serial":{}}]})", "bad_json", "", "nested deeper"},
      {R"({"request":"scan","interfaces":[{}]})", "bad_json", "", "nested deeper"},
      {R"({"request":"check","device":{"devices":[{}]}})", "bad_json", "", "nested deeper"},
      {R"({"request":"check_batch","devices":[{"ip":"1","ip":"2"}]})", "bad_json", "",
       "\"ip\" given twice"},
      // The log level.
      {R"({"request":"log_level"})", "bad_field", "log_level", "level: missing"},
      {R"({"request":"log_level","level":3})", "bad_field", "log_level", "level:"},
      {R"({"request":"log_level","level":-2})", "bad_field", "log_level", "level:"},
  };
  for (const Refusal& c : kCases) {
    // Fresh objects for each row, so a reason or a name left by the row before cannot make this
    // one pass.
    Request r;
    RequestError e;
    // EXPECT and not ASSERT: a row that fails prints its line, and the rows after it are still
    // tried.
    EXPECT_FALSE(ParseRequest(c.line, &r, &e)) << c.line;
    EXPECT_EQ(c.reason, e.reason) << c.line;
    EXPECT_EQ(c.request, e.request) << c.line;
    EXPECT_NE(std::string::npos, e.message.find(c.message)) << c.line << "\n  message: " << e.message;
  }
}

TEST(ParseRequest, RefusalsNameTheIdOnceItWasRead) {
  Request r;
  RequestError e;
  // The id is good and quiet_ms is not, so the refusal can carry both the id and the request's
  // name, and the client can tell which of its requests was refused.
  ASSERT_FALSE(ParseRequest(R"({"request":"scan","id":12,"quiet_ms":-5})", &r, &e));
  EXPECT_TRUE(e.has_id);
  EXPECT_EQ(12, e.id);
  EXPECT_EQ("scan", e.request);
  // The name is unknown, yet the id is reported: it has to be read even when the request cannot be
  // recognised.
  ASSERT_FALSE(ParseRequest(R"({"request":"frames","id":13})", &r, &e));
  EXPECT_TRUE(e.has_id);
  EXPECT_EQ(13, e.id);
  // e still says has_id from the call before. A refused id must clear the flag, or the error would
  // be matched to request 13.
  ASSERT_FALSE(ParseRequest(R"({"request":"poll","id":-13})", &r, &e));
  EXPECT_FALSE(e.has_id);
}

TEST(ParseRequest, MessagesShowNoBytesOfTheCallersAsTheyAre) {
  Request r;
  RequestError e;
  ASSERT_FALSE(ParseRequest("{\"request\":\"poll\",\"\\u001b[2J" + std::string(100, 'x') + "\":1}",
                            &r, &e));
  EXPECT_EQ(std::string::npos, e.message.find('\x1b'));
  EXPECT_LT(e.message.size(), 80u) << "a long name is cut: " << e.message;
}

// ---- What the client writes, the agent reads --------------------------------------

TEST(RequestLines, ReadBackAsTheyWereMeant) {
  // Starting from zeros matters for the memcmp below: it compares the bytes behind each terminator
  // too, and the parser leaves those zero. The product mixes a control byte, bytes above 0x7f and
  // a quote, so each kind of escaping is used on the way out and back.
  device_info device = {};
  std::strcpy(device.product, "K\x01X\x80\xff\"");
  std::strcpy(device.serial, "2D000613");
  std::strcpy(device.mac, "02:00:5e:10:00:0d");
  device.dhcp = 0;
  std::strcpy(device.ip, "198.18.0.16");
  std::strcpy(device.netmask, "255.255.255.0");

  Request r;
  RequestError e;
  // The writer's line goes in with its line feed still at the end, which JSON takes as white
  // space. Further down the batch line is passed without the feed, the way LineReader hands lines
  // over.
  ASSERT_TRUE(ParseRequest(zmagent::ConfigureRequestLine(41, device, true), &r, &e)) << e.message;
  EXPECT_EQ(RequestKind::kConfigure, r.kind);
  EXPECT_EQ(41, r.id);
  EXPECT_TRUE(r.force);
  EXPECT_EQ(0, std::memcmp(&device, &r.device, sizeof device));

  ASSERT_TRUE(ParseRequest(zmagent::CheckRequestLine(42, device), &r, &e)) << e.message;
  EXPECT_EQ(0, std::memcmp(&device, &r.device, sizeof device));

  ASSERT_TRUE(ParseRequest(zmagent::ScanRequestLine(43, {"zmeth0", "zmeth1"}, 1200), &r, &e));
  EXPECT_EQ((std::vector<std::string>{"zmeth0", "zmeth1"}), r.interfaces);
  EXPECT_EQ(1200, r.quiet_ms);
  // An empty adapter list and a quiet period of 0 are not written at all; the byte-for-byte test
  // below shows {"request":"scan","id":2}. r still holds two adapters and 1200 ms, so both must
  // fall back to their defaults.
  ASSERT_TRUE(ParseRequest(zmagent::ScanRequestLine(44, {}, 0), &r, &e));
  EXPECT_TRUE(r.interfaces.empty());
  EXPECT_EQ(0, r.quiet_ms);
  ASSERT_TRUE(ParseRequest(zmagent::AdaptersRequestLine(45, {"zmeth1"}), &r, &e));
  EXPECT_EQ(RequestKind::kAdapters, r.kind);
  ASSERT_TRUE(ParseRequest(zmagent::LogLevelRequestLine(46, -1), &r, &e));
  EXPECT_EQ(-1, r.log_level);
  // A batch of the largest size fits a line; its records come back
  // without the product, which the agent does not use.
  std::vector<device_info> batch(zmagent::kMaxBatchDevices, device);
  // Changing the first two records makes them differ from the others and from each other, so a
  // reader that mixed up the order, or read one record into each place, would fail the comparison
  // at index 0 or 1.
  std::strcpy(batch[0].broadcast, "198.18.0.255");
  batch[1].dhcp = 1;
  const std::string line = zmagent::ConfigureBatchRequestLine(48, batch, true);
  // Without the product a record like these takes about 121 bytes with its comma, so 256 of them
  // come to some 31 KB, under the 40960 allowed here. A new member in the record eats into that
  // room 256 times over.
  EXPECT_LT(line.size(), 40u * 1024) << "the manual page promises it";
  ASSERT_TRUE(ParseRequest(line.substr(0, line.size() - 1), &r, &e)) << e.message;
  EXPECT_EQ(RequestKind::kConfigureBatch, r.kind);
  EXPECT_TRUE(r.force);
  ASSERT_EQ(batch.size(), r.devices.size());
  for (size_t i = 0; i < batch.size(); i++) {
    device_info expected = batch[i];
    // The batch writer leaves the product out, so it reads back as zeros. Clearing the entire
    // field and not just its first byte is needed because memcmp looks at every byte of the
    // record.
    std::memset(expected.product, 0, sizeof expected.product);
    EXPECT_EQ(0, std::memcmp(&expected, &r.devices[i], sizeof expected)) << i;
  }
  ASSERT_TRUE(ParseRequest(zmagent::CheckBatchRequestLine(49, {device}), &r, &e)) << e.message;
  EXPECT_EQ(RequestKind::kCheckBatch, r.kind);
  EXPECT_EQ(1u, r.devices.size());
  // These three carry nothing but a name and an id, which is why one writer, told the kind, does
  // for them.
  for (RequestKind kind : {RequestKind::kCancel, RequestKind::kPoll, RequestKind::kQuit}) {
    ASSERT_TRUE(ParseRequest(zmagent::PlainRequestLine(kind, 47), &r, &e));
    EXPECT_EQ(kind, r.kind);
    EXPECT_EQ(47, r.id);
  }
}

// The lines the client writes, byte for byte: the table that writes them
// now writes what the agents in the field read.
TEST(RequestLines, AreWrittenByteForByteAsBefore) {
  device_info device = {};
  std::strcpy(device.product, "K\xe9");
  std::strcpy(device.serial, "2D000613");
  std::strcpy(device.mac, "02:00:5e:10:00:0d");
  device.dhcp = 1;
  std::strcpy(device.ip, "198.18.0.16");
  std::strcpy(device.netmask, "255.255.255.0");
  // The members that single records and batch records have in common, without braces. A single
  // record puts "product" before them and a batch record starts with them directly, so one text
  // serves both. An empty broadcast address is still written, as "".
  const std::string record =
      R"("serial":"2D000613","mac":"02:00:5e:10:00:0d","dhcp":true,"ip":"198.18.0.16",)"
      R"("netmask":"255.255.255.0","broadcast":"")";
  // Plain strings are compared, so the order of the members counts and not only their values. The
  // rows also fix what is left out: an empty adapter list and a quiet period of 0 vanish from the
  // line, while id 0 and "force":false are written.
  const struct {
    std::string written;
    std::string expected;
  } kLines[] = {
      {zmagent::ScanRequestLine(1, {"zmeth0", "zmeth1"}, 1200),
       R"({"request":"scan","id":1,"interfaces":["zmeth0","zmeth1"],"quiet_ms":1200})"},
      {zmagent::ScanRequestLine(2, {}, 0), R"({"request":"scan","id":2})"},
      {zmagent::PlainRequestLine(RequestKind::kCancel, 3), R"({"request":"cancel","id":3})"},
      {zmagent::PlainRequestLine(RequestKind::kPoll, 4), R"({"request":"poll","id":4})"},
      {zmagent::PlainRequestLine(RequestKind::kQuit, 0), R"({"request":"quit","id":0})"},
      {zmagent::CheckRequestLine(5, device),
       R"({"request":"check","id":5,"device":{"product":"K\u00e9",)" + record + "}}"},
      {zmagent::ConfigureRequestLine(6, device, true),
       R"({"request":"configure","id":6,"device":{"product":"K\u00e9",)" + record +
           R"(},"force":true})"},
      {zmagent::CheckBatchRequestLine(7, {device, device}),
       R"({"request":"check_batch","id":7,"devices":[{)" + record + "},{" + record + "}]}"},
      {zmagent::ConfigureBatchRequestLine(8, {device}, false),
       R"({"request":"configure_batch","id":8,"devices":[{)" + record + R"(}],"force":false})"},
      {zmagent::AdaptersRequestLine(9, {"zmeth0"}),
       R"({"request":"adapters","id":9,"interfaces":["zmeth0"]})"},
      {zmagent::AdaptersRequestLine(10, {}), R"({"request":"adapters","id":10})"},
      {zmagent::LogLevelRequestLine(11, -1), R"({"request":"log_level","id":11,"level":-1})"},
  };
  // The expected texts leave out the line feed and get it here, so each writer must end its line
  // with exactly one.
  for (const auto& line : kLines) EXPECT_EQ(line.expected + "\n", line.written);
}

// One row for each kind, in the order of RequestKind, with a name of its
// own; each kind's writer writes only the members its reader takes, and
// what it writes reads back.
TEST(RequestTable, HasOneRowForEachKind) {
  size_t count = 0;
  const zmagent::RequestType* types = zmagent::RequestTypes(&count);
  // Holds as long as kQuit is the last value of RequestKind. A kind added behind it would need
  // this line changed along with a new row in the table.
  ASSERT_EQ(static_cast<size_t>(RequestKind::kQuit) + 1, count);
  std::set<std::string> names;
  for (size_t i = 0; i < count; i++) {
    const zmagent::RequestType& type = types[i];
    EXPECT_EQ(static_cast<RequestKind>(i), type.kind) << type.name;
    // Compares addresses, not contents: TypeOf must give back the very row in the table, not a
    // copy of it.
    EXPECT_EQ(&type, &zmagent::TypeOf(type.kind)) << type.name;
    // insert reports in second whether the name was new, so a name used by two rows fails at the
    // later one. With equal names a request line could not tell the two kinds apart.
    EXPECT_TRUE(names.insert(type.name).second) << type.name << " twice";
    EXPECT_STREQ(type.name, zmagent::RequestName(type.kind));
    // Each member is filled in whatever the kind, with values the reader accepts. The writer alone
    // has to pick the ones that belong: if it wrote force into a poll line, ParseRequest would
    // refuse it as an unknown member.
    Request request;
    request.kind = type.kind;
    request.id = 7;
    request.interfaces = {"zmeth0"};
    request.quiet_ms = 10;
    request.log_level = 1;
    request.force = true;
    std::strcpy(request.device.serial, "2D000613");
    std::strcpy(request.device.mac, "02:00:5e:10:00:0d");
    std::strcpy(request.device.ip, "198.18.0.16");
    std::strcpy(request.device.netmask, "255.255.255.0");
    request.devices = {request.device};
    const std::string line = zmagent::RequestLine(request);
    Request again;
    RequestError e;
    ASSERT_TRUE(ParseRequest(line.substr(0, line.size() - 1), &again, &e))
        << type.name << ": " << e.message << "\n" << line;
    EXPECT_EQ(type.kind, again.kind);
    EXPECT_EQ(7, again.id);
    const nlohmann::json written = nlohmann::json::parse(line);
    // Looks at the members of the outer object only. "request" and "id" are let through by name
    // because they belong to each kind and are not among the members that a row lists. What is
    // inside a device record has already been judged by ParseRequest above.
    for (auto it = written.begin(); it != written.end(); ++it)
      EXPECT_TRUE(it.key() == "request" || it.key() == "id" ||
                  zmagent::TakesMember(type, it.key().c_str()))
          << type.name << " writes " << it.key();
  }
}

// ---- Events written and read back ----------------------------------------------------

device_info SampleDevice() {
  // Cleared first, because the tests compare this record with memcmp and what is read back has
  // zeros behind its texts.
  device_info device = {};
  // Every byte value a product may carry survives, quotes and controls too.
  std::strcpy(device.product, "\x01\x1f\"\\/\x7f\x80\xc3\xff ONSET");
  std::strcpy(device.serial, "0012ABCD");
  std::strcpy(device.mac, "02:00:5e:10:00:0a");
  device.dhcp = 1;
  std::strcpy(device.ip, "198.18.0.10");
  std::strcpy(device.netmask, "255.255.255.0");
  std::strcpy(device.broadcast, "198.18.0.255");
  return device;
}

// Sets each member that travels in an adapter's JSON, so one that the writer or the reader drops
// shows up in the memcmp. The detail ends in a byte above 0x7f, to take the escaping path as well.
adapter_info SampleAdapter() {
  adapter_info adapter = {};
  std::strcpy(adapter.name, "zmeth0");
  std::strcpy(adapter.mac, "02:00:00:00:01:00");
  adapter.has_ipv4 = 1;
  std::strcpy(adapter.ip, "198.18.0.1");
  std::strcpy(adapter.netmask, "255.255.255.0");
  adapter.prefix_len = 24;
  adapter.use = ADAPTER_NO_PERMISSION;
  std::strcpy(adapter.detail, "caf\xe9");
  adapter.link = ADAPTER_LINK_DOWN;
  return adapter;
}

// Checks the form of the line before its meaning. Every byte but the last must be printable ASCII,
// which also rules out a line feed inside: a feed in a text has to leave as an escape, or the
// reader at the other end would see two lines. The checks are EXPECTs because GoogleTest's ASSERT
// macros work only in functions that return void.
Event ReadBack(const std::string& line) {
  EXPECT_FALSE(line.empty());
  EXPECT_EQ('\n', line.back());
  for (unsigned char c : line.substr(0, line.size() - 1))
    EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "a byte outside printable ASCII in " << line;
  Event event;
  std::string error;
  EXPECT_TRUE(ParseEvent(line.substr(0, line.size() - 1), &event, &error)) << error << "\n" << line;
  return event;
}

TEST(EventLines, ReadBackUnchanged) {
  const device_info device = SampleDevice();
  const adapter_info adapter = SampleAdapter();

  Event e = ReadBack(zmagent::ReadyEventLine("1.2.0"));
  EXPECT_EQ(EventKind::kReady, e.kind);
  EXPECT_EQ(zmagent::kProtocolVersion, e.protocol);
  EXPECT_EQ("1.2.0", e.version);
  EXPECT_FALSE(e.has_id);

  // Both kinds carry the same members and share a writer; the name of the event is what tells them
  // apart when they are read.
  for (EventKind kind : {EventKind::kDevice, EventKind::kLate}) {
    e = ReadBack(zmagent::DeviceEventLine(kind, 5, device, adapter));
    EXPECT_EQ(kind, e.kind);
    EXPECT_TRUE(e.has_id);
    EXPECT_EQ(5, e.id);
    EXPECT_EQ(0, std::memcmp(&device, &e.device, sizeof device));
    EXPECT_EQ(0, std::memcmp(&adapter, &e.adapter, sizeof adapter));
  }

  scan_status status = {};
  status.state = SCAN_ENDED_FAILED;
  status.failure = SCAN_FAILURE_NO_IPV4;
  std::strcpy(status.detail, "zmeth0, zmeth1");
  status.found = 3;
  status.ms_left = 0;
  // Above 2147483647, the largest signed 32-bit number, but within 32 unsigned bits. A reader that
  // passed the count through an int would bring back something else.
  status.dropped = 4000000000ul;
  status.adapters = 2;
  status.lost = 1;
  // The three texts travel beside the status and are not part of the struct, so the memcmp does
  // not cover them and they are compared one by one. The last has a line feed inside, which
  // ReadBack requires to be escaped.
  e = ReadBack(zmagent::ScanEndEventLine(6, status, "no Ethernet adapter has an IPv4 address",
                                         "the capture dropped",
                                         "zmeth0: no link\nzmeth1: no link"));
  EXPECT_EQ(EventKind::kScanEnd, e.kind);
  EXPECT_EQ(0, std::memcmp(&status, &e.status, sizeof status));
  EXPECT_EQ("no Ethernet adapter has an IPv4 address", e.failure_text);
  EXPECT_EQ("the capture dropped", e.warning_text);
  EXPECT_EQ("zmeth0: no link\nzmeth1: no link", e.link_text);

  // Every adapter gone; and an agent of an earlier build, which does not
  // count lost adapters: none.
  status = scan_status();
  status.state = SCAN_ENDED_ADAPTERS_LOST;
  status.found = 4;
  status.adapters = 2;
  status.lost = 2;
  const std::string lost_line = zmagent::ScanEndEventLine(6, status, "", "", "");
  e = ReadBack(lost_line);
  EXPECT_EQ(0, std::memcmp(&status, &e.status, sizeof status));
  std::string earlier = lost_line;
  const size_t member = earlier.find(",\"lost\":2");
  // Must stop the test when it fails: erase at npos would throw, and the real cause, a changed
  // spelling of the member, would be harder to see.
  ASSERT_NE(std::string::npos, member) << lost_line;
  earlier.erase(member, std::strlen(",\"lost\":2"));
  e = ReadBack(earlier);
  EXPECT_EQ(EventKind::kScanEnd, e.kind);
  // The line still says that the adapters were lost, and the count alone falls back to 0. A
  // missing "lost" is no reason to refuse the event.
  EXPECT_EQ(0, e.status.lost);
  EXPECT_EQ(SCAN_ENDED_ADAPTERS_LOST, e.status.state);

  status = scan_status();
  status.state = SCAN_RUNNING;
  status.found = 2;
  status.ms_left = 4321;
  e = ReadBack(zmagent::ProgressEventLine(6, status));
  EXPECT_EQ(EventKind::kProgress, e.kind);
  EXPECT_EQ(SCAN_RUNNING, e.status.state);
  EXPECT_EQ(2, e.status.found);
  EXPECT_EQ(4321, e.status.ms_left);

  // Both the other device and the adapter are given, so the writer puts out full objects for them.
  // The bare check below covers the other case, in which neither is known.
  setup_check check = {};
  check.verdict = SETUP_CONFLICT;
  std::strcpy(check.message, "198.18.0.11 is used by TEMPO, serial 0012ABCE\nsecond line");
  check.other = device;
  check.adapter = adapter;
  e = ReadBack(zmagent::CheckEventLine(7, check));
  EXPECT_EQ(EventKind::kCheck, e.kind);
  EXPECT_EQ(0, std::memcmp(&check, &e.check, sizeof check));
  // Without another device or a known adapter, they come back zeroed.
  setup_check bare = {};
  bare.verdict = SETUP_REFUSED;
  std::strcpy(bare.message, "device unknown");
  e = ReadBack(zmagent::CheckEventLine(8, bare));
  EXPECT_EQ(0, std::memcmp(&bare, &e.check, sizeof bare));

  // The event has a device of its own next to the check. Of the check only the verdict and the
  // message are compared here, not the whole struct.
  e = ReadBack(zmagent::ConfiguredEventLine(9, device, check));
  EXPECT_EQ(EventKind::kConfigured, e.kind);
  EXPECT_EQ(0, std::memcmp(&device, &e.device, sizeof device));
  EXPECT_EQ(SETUP_CONFLICT, e.check.verdict);
  EXPECT_STREQ(check.message, e.check.message);

  // The last index a full batch can have, counted from 0. The table of unreadable lines refuses
  // 256, so the two tests hold the limit from both sides.
  e = ReadBack(zmagent::BatchCheckEventLine(14, 255, check));
  EXPECT_EQ(EventKind::kBatchCheck, e.kind);
  EXPECT_EQ(14, e.id);
  EXPECT_EQ(255, e.index);
  EXPECT_EQ(0, std::memcmp(&check, &e.check, sizeof check));
  // The unsent indexes are given out of order, {7, 3}, and must come back in that order and not
  // sorted. Here 254 sent and 2 unsent make up the 256 records.
  e = ReadBack(zmagent::BatchEndEventLine(14, SETUP_WARNING, 256, 254, {7, 3}));
  EXPECT_EQ(EventKind::kBatchEnd, e.kind);
  EXPECT_EQ(SETUP_WARNING, e.check.verdict);
  EXPECT_EQ(256, e.count);
  EXPECT_EQ(254, e.sent);
  EXPECT_EQ((std::vector<int>{7, 3}), e.unsent);
  // One record, none sent and none listed as unsent. The numbers need not add up to the count, so
  // a reader must not insist that they do.
  e = ReadBack(zmagent::BatchEndEventLine(15, SETUP_OK, 1, 0, {}));
  EXPECT_EQ(0, e.sent);
  EXPECT_TRUE(e.unsent.empty());

  e = ReadBack(zmagent::AdapterEventLine(10, adapter));
  EXPECT_EQ(EventKind::kAdapter, e.kind);
  EXPECT_EQ(0, std::memcmp(&adapter, &e.adapter, sizeof adapter));
  // One writer serves the events whose only content is a number. The count of 0 two lines on must
  // be read as a value and not as a missing member.
  e = ReadBack(zmagent::CountEventLine(EventKind::kAdaptersDone, 10, 7));
  EXPECT_EQ(EventKind::kAdaptersDone, e.kind);
  EXPECT_EQ(7, e.count);
  e = ReadBack(zmagent::CountEventLine(EventKind::kPolled, 11, 0));
  EXPECT_EQ(EventKind::kPolled, e.kind);
  e = ReadBack(zmagent::LogLevelEventLine(12, 2));
  EXPECT_EQ(EventKind::kLogLevel, e.kind);
  EXPECT_EQ(2, e.level);

  // The escape byte reaches the client as it was, since the event carries the text unchanged; only
  // the form on the wire is printable. The closing line feed is taken off, as the event line has
  // one of its own.
  e = ReadBack(zmagent::LogEventLine(-1, "Device \x1b[2J said\n"));
  EXPECT_EQ(EventKind::kLog, e.kind);
  EXPECT_EQ(-1, e.level);
  EXPECT_EQ("Device \x1b[2J said", e.text) << "one line end dropped, the bytes kept";

  RequestError error;
  error.request = "scan";
  error.has_id = true;
  error.id = 13;
  error.reason = "scan_running";
  error.message = "a scan runs";
  e = ReadBack(zmagent::ErrorEventLine(error));
  EXPECT_EQ(EventKind::kError, e.kind);
  EXPECT_EQ(13, e.id);
  EXPECT_EQ("scan", e.request);
  EXPECT_EQ("scan_running", e.reason);
  EXPECT_EQ("a scan runs", e.message);
  // An error from a line that could not be read has neither a name nor an id to give. Both must
  // come back as absent, so that the client does not tie the error to a request numbered 0.
  e = ReadBack(zmagent::ErrorEventLine(RequestError{"", false, 0, "bad_json", "not JSON"}));
  EXPECT_FALSE(e.has_id);
  EXPECT_EQ("", e.request);
}

TEST(EventLines, ThoseTheClientCannotReadAreInvalid) {
  // The rows cover unknown names, missing members, wrong types and values out of range. The
  // batch_end rows show the limits: with a count of 2, sent may not be 3, an index may not be
  // listed twice, and the valid indexes are 0 and 1, so [2] is refused. The product in the device
  // row has 17 bytes, one more than is taken.
  const char* const kLines[] = {
      "",
      "garbage",
      R"({"event":"bogus"})",
      R"({"event":"gone","id":1})",
      R"({"event":"polled","id":1})",
      R"({"event":"polled","id":-1,"count":1})",
      R"({"event":"polled","id":1,"count":"1"})",
      R"({"event":"log","level":0})",
      R"({"event":"adapter","id":1,"adapter":{"name":"zmeth0"}})",
      R"({"event":"check","id":1,"verdict":"maybe","message":"","other":null,"adapter":null})",
      R"({"event":"device","id":1,"device":{"product":"ABCDEFGHIJKLMNOPQ","serial":"0012ABCD",)"
      R"("mac":"02:00:5e:10:00:0a","dhcp":true,"ip":"1.2.3.4","netmask":"255.0.0.0",)"
      R"("broadcast":""},"adapter":{"name":"a","mac":"","has_ipv4":false,"ip":"","netmask":"",)"
      R"("prefix_len":0,"use":"used","detail":""}})",
      R"({"event":"error","id":null,"reason":"x","message":"y"})",
      // A link the client does not know, or one that is no text.
      R"({"event":"adapter","id":1,"adapter":{"name":"a","mac":"","has_ipv4":false,"ip":"",)"
      R"("netmask":"","prefix_len":0,"use":"used","detail":"","link":"flapping"}})",
      R"({"event":"adapter","id":1,"adapter":{"name":"a","mac":"","has_ipv4":false,"ip":"",)"
      R"("netmask":"","prefix_len":0,"use":"used","detail":"","link":1}})",
      R"({"event":"scan_end","id":1,"state":"quiet","failure":"none","detail":"",)"
      R"("failure_text":"","found":0,"ms_left":0,"dropped":0,"warning_text":"","adapters":1,)"
      R"("link_text":null})",
      R"({"event":"batch_check","id":1,"index":256,"verdict":"ok","message":"","other":null,)"
      R"("adapter":null})",
      R"({"event":"batch_end","id":1,"verdict":"ok","count":2,"sent":3,"unsent":[]})",
      R"({"event":"batch_end","id":1,"verdict":"ok","count":2,"sent":0,"unsent":[1,1]})",
      R"({"event":"batch_end","id":1,"verdict":"ok","count":2,"sent":0,"unsent":[2]})",
      R"({"event":"batch_end","id":1,"verdict":"ok","count":2,"sent":0})",
  };
  for (const char* line : kLines) {
    Event event;
    std::string error;
    EXPECT_FALSE(ParseEvent(line, &event, &error)) << line;
    // A refused line leaves the kind at kInvalid, so code that looks only at the event and not at
    // the return value still cannot take it for a real one.
    EXPECT_EQ(EventKind::kInvalid, event.kind) << line;
    EXPECT_FALSE(error.empty()) << line;
  }
  // Members it does not know are passed over.
  Event event;
  std::string error;
  // The request reader is strict about members it does not know and the event reader is not, so an
  // agent may add a member to an event without breaking older clients. The unknown value may even
  // be an array.
  EXPECT_TRUE(ParseEvent(R"({"event":"polled","id":1,"count":2,"later":[1]})", &event, &error))
      << error;
  EXPECT_EQ(2, event.count);
}

// An agent from before adapters had a link writes neither the link nor
// the scan's link_text: read as unknown and empty.
TEST(EventLines, LinkMembersMayBeMissing) {
  // Missing and wrong are treated differently: here the members are absent and get defaults, while
  // the table above refuses "link":"flapping", "link":1 and "link_text":null.
  Event event;
  std::string error;
  ASSERT_TRUE(ParseEvent(
      R"({"event":"adapter","id":1,"adapter":{"name":"zmeth0","mac":"","has_ipv4":false,)"
      R"("ip":"","netmask":"","prefix_len":0,"use":"used","detail":""}})",
      &event, &error))
      << error;
  EXPECT_EQ(ADAPTER_LINK_UNKNOWN, event.adapter.link);
  ASSERT_TRUE(ParseEvent(
      R"({"event":"scan_end","id":1,"state":"quiet","failure":"none","detail":"",)"
      R"("failure_text":"","found":0,"ms_left":0,"dropped":0,"warning_text":"","adapters":1})",
      &event, &error))
      << error;
  EXPECT_EQ("", event.link_text);
  // Each link value goes out as a name and must come back as the same number. Two values sharing a
  // name would fail here, and so would one whose name the reader does not know.
  for (int link : {ADAPTER_LINK_UNKNOWN, ADAPTER_LINK_UP, ADAPTER_LINK_DOWN, ADAPTER_LINK_NONE}) {
    adapter_info adapter = SampleAdapter();
    adapter.link = link;
    event = ReadBack(zmagent::AdapterEventLine(2, adapter));
    EXPECT_EQ(link, event.adapter.link);
  }
}

// The frequent events (device, late, progress, log) have a quicker reader
// for lines written exactly as the agent writes them; a blank before the
// line is valid JSON that only the JSON reader takes.  Both readers must
// agree on every line: accepted or not, and into which event.
void ExpectBothReadersAgree(const std::string& line) {
  // The two events are compared even when both readers refuse the line. A quick reader that gives
  // up half way must therefore not leave behind fields that the JSON reader would not have set.
  Event quick;
  Event json;
  std::string quick_error;
  std::string json_error;
  const bool quick_ok = ParseEvent(line, &quick, &quick_error);
  const bool json_ok = ParseEvent(" " + line, &json, &json_error);
  // An ASSERT ends only this function and not the test that called it. When the readers disagree
  // on one line, the comparisons below are skipped for it and the caller's loop goes on with the
  // next.
  ASSERT_EQ(json_ok, quick_ok) << line << "\n" << quick_error << json_error;
  EXPECT_EQ(json.kind, quick.kind) << line;
  EXPECT_EQ(json.has_id, quick.has_id) << line;
  EXPECT_EQ(json.id, quick.id) << line;
  EXPECT_EQ(0, std::memcmp(&json.device, &quick.device, sizeof json.device)) << line;
  EXPECT_EQ(0, std::memcmp(&json.adapter, &quick.adapter, sizeof json.adapter)) << line;
  EXPECT_EQ(json.status.state, quick.status.state) << line;
  EXPECT_EQ(json.status.found, quick.status.found) << line;
  EXPECT_EQ(json.status.ms_left, quick.status.ms_left) << line;
  EXPECT_EQ(json.level, quick.level) << line;
  EXPECT_EQ(json.text, quick.text) << line;
}

// A line with its first occurrence of from replaced by to.
std::string Replaced(std::string line, const std::string& from, const std::string& to) {
  // Only the first match is changed, which decides the field where a name occurs twice: in a
  // device line "ip" and "mac" stand in the device before they stand in the adapter.
  const size_t at = line.find(from);
  // A pattern that is no longer in the line would leave it unchanged and the case would test
  // nothing, so that counts as a failure. The test after it keeps replace from being called with
  // npos, which would throw.
  EXPECT_NE(std::string::npos, at) << from << " in " << line;
  if (at != std::string::npos) line.replace(at, from.size(), to);
  return line;
}

TEST(EventLines, TheQuickReaderAgreesWithTheJsonReader) {
  device_info device = SampleDevice();
  adapter_info adapter = SampleAdapter();
  // ParseEvent gets lines from LineReader without their feed, and the quick reader takes only the
  // exact form. The line is passed by value, so the caller's string is not touched.
  auto without_feed = [](std::string line) {
    line.pop_back();
    return line;
  };
  // The id is the largest one taken, so a replacement can push it just over, to 2147483648. The
  // patterns below search for the values of SampleDevice and SampleAdapter literally; a change
  // there has to be made here too, and Replaced reports it if it is forgotten.
  const std::string device_line =
      without_feed(zmagent::DeviceEventLine(EventKind::kDevice, 2147483647, device, adapter));
  scan_status status = {};
  // Numbers that the replacements look for as "found":10000 and "ms_left":4750.
  status.found = 10000;
  status.ms_left = 4750;
  const std::string progress_line = without_feed(zmagent::ProgressEventLine(3, status));
  // The word "product" in the text is the handle the replacements take hold of. Around it stand a
  // quote, a backslash, control bytes and bytes above 0x7f, so the untouched line already uses the
  // escapes.
  const std::string log_line =
      without_feed(zmagent::LogEventLine(-1, "  product: \"\\\x01\x7f\xe9 \xff\n"));
  // The list does not say which lines are good, only that both readers must judge them alike. Many
  // are near misses: 024 is not a JSON number at all, while 24.0 and 2e1 are numbers in another
  // form. Where a pattern ends in an opening quote, the new text is put in front of the old value:
  // "serial":"X makes X0012ABCD, nine characters where eight belong.
  std::vector<std::string> lines = {
      device_line,
      without_feed(zmagent::DeviceEventLine(EventKind::kLate, 0, device, adapter)),
      progress_line,
      log_line,
      without_feed(zmagent::LogEventLine(2, "Got Offer on zmeth0:")),
      without_feed(zmagent::LogEventLine(2147483647, "")),
      R"({"event":"log","level":-2147483648,"text":"a"})",
      // Escapes another writer may choose, code points up to 0xff.
      Replaced(log_line, R"(product)", R"(\u0070r\/\u00E9\u00e9\b\f\n\r\t)"),
      R"({"event":"log","level":0,"text":"nul \u0000 inside"})",
      // Fields of the largest size, and one byte more.
      Replaced(device_line, R"("product":")", R"("product":"ABCDEFGHIJKLMNOP)"),
      Replaced(device_line, R"("serial":")", R"("serial":"X)"),
      Replaced(device_line, R"("name":"zmeth0")", R"("name":")" + std::string(15, 'n') + "\""),
      Replaced(device_line, R"("name":"zmeth0")", R"("name":")" + std::string(300, 'n') + "\""),
      Replaced(device_line, R"("ip":"198.18.0.10")", R"("ip":"\u0000")"),
      // Numbers out of range or in other forms.
      Replaced(device_line, R"("prefix_len":24)", R"("prefix_len":32)"),
      Replaced(device_line, R"("prefix_len":24)", R"("prefix_len":33)"),
      Replaced(device_line, R"("prefix_len":24)", R"("prefix_len":-1)"),
      Replaced(device_line, R"("prefix_len":24)", R"("prefix_len":024)"),
      Replaced(device_line, R"("prefix_len":24)", R"("prefix_len":24.0)"),
      Replaced(device_line, R"("prefix_len":24)", R"("prefix_len":2e1)"),
      Replaced(device_line, R"("prefix_len":24)", R"("prefix_len":-0)"),
      Replaced(device_line, R"("id":2147483647)", R"("id":2147483648)"),
      Replaced(device_line, R"("id":2147483647)", R"("id":99999999999999999999999)"),
      Replaced(device_line, R"("id":2147483647)", R"("id":null)"),
      Replaced(progress_line, R"("found":10000)", R"("found":-1)"),
      Replaced(progress_line, R"("ms_left":4750)", R"("ms_left":"4750")"),
      Replaced(log_line, R"("level":-1)", R"("level":-2147483649)"),
      // Names and values the client does not know, members missing or more.
      Replaced(device_line, R"("use":"no_permission")", R"("use":"bogus")"),
      Replaced(device_line, R"("link":"down")", R"("link":"flapping")"),
      Replaced(device_line, R"(,"link":"down")", ""),
      Replaced(device_line, R"("dhcp":true)", R"("dhcp":1)"),
      Replaced(device_line, R"("dhcp":true)", R"("dhcp":false)"),
      Replaced(device_line, R"("has_ipv4":true)", R"("has_ipv4":tru)"),
      Replaced(device_line, R"(,"serial":"0012ABCD")", ""),
      Replaced(device_line, R"("dhcp":true,)", R"("dhcp":true,"later":1,)"),
      Replaced(progress_line, R"(,"ms_left":4750)", R"(,"ms_left":4750,"later":[1])"),
      Replaced(progress_line, R"("id":3,)", ""),
      Replaced(log_line, R"("level":-1,)", R"("level":-1,"level":0,)"),
      // Text the JSON reader refuses, or reads differently.
      Replaced(log_line, R"(product)", R"(\u0100)"),
      Replaced(log_line, R"(product)", "\xc3\xa9"),
      Replaced(log_line, R"(product)", "\x01"),
      Replaced(log_line, R"(product)", "\\x"),
      Replaced(log_line, R"(product)", "\\u00g0"),
      log_line + " ",
      log_line + "}",
      log_line.substr(0, log_line.size() - 1),
      progress_line.substr(0, progress_line.size() - 8),
      R"({"event":"progress","id":3,"found":1,"ms_left":1,})",
      R"({"event":"devices","id":3,"found":1,"ms_left":1})",
      R"({"event":"late","id":3,"found":1,"ms_left":1})",
  };
  for (const std::string& line : lines) ExpectBothReadersAgree(line);
  // And the lines the agent writes come through whole.
  Event event;
  std::string error;
  // Agreement alone would also hold if both readers made the same mistake, so the contents are
  // checked here against the structs the lines were written from.
  ASSERT_TRUE(ParseEvent(device_line, &event, &error)) << error;
  EXPECT_EQ(0, std::memcmp(&device, &event.device, sizeof device));
  EXPECT_EQ(0, std::memcmp(&adapter, &event.adapter, sizeof adapter));
  ASSERT_TRUE(ParseEvent(log_line, &event, &error)) << error;
  EXPECT_EQ("  product: \"\\\x01\x7f\xe9 \xff", event.text);
}

TEST(WireText, CarriesEveryByteValue) {
  std::string bytes;
  // Starts at 1 because a NUL ends a text in the fixed-size fields and is not carried. The other
  // 255 values are. On the wire a byte becomes the code point of the same number, so 0xE9 travels
  // as U+00E9, which is C3 A9 in UTF-8.
  for (int i = 1; i < 256; i++) bytes += static_cast<char>(i);
  std::string back;
  ASSERT_TRUE(zmagent::BytesFromWireText(zmagent::WireText(bytes), &back));
  EXPECT_EQ(bytes, back);
  // C4 80 decodes to 4 * 64 + 0 = 256, the first code point past a byte. The two lines after it
  // try one far above the limit, U+20AC, and a sequence cut off after its first byte.
  EXPECT_FALSE(zmagent::BytesFromWireText("\xc4\x80", &back)) << "U+0100 is no byte";
  EXPECT_FALSE(zmagent::BytesFromWireText("\xe2\x82\xac", &back));
  EXPECT_FALSE(zmagent::BytesFromWireText("\xc3", &back));
}

// The frequent events are written by hand; a JSON value of the same
// members, written with ensure_ascii, must give the very same bytes.
std::string ThroughJson(const nlohmann::ordered_json &line) {
  // An indent of -1 gives one line without blanks, and the last argument turns on ensure_ascii,
  // which writes anything outside ASCII as an escape. ordered_json keeps members in the order they
  // were set, where plain json would sort them by name, so the order can be compared too.
  return line.dump(-1, ' ', true) + "\n";
}

template <size_t N>
std::string Field(const char (&field)[N]) {
  // The size N comes from the array's type, and strnlen stops there if the field has no
  // terminator. A plain strlen would run on into the next member of the struct.
  return zmagent::WireText(std::string(field, strnlen(field, N)));
}

std::string DeviceThroughJson(EventKind kind, int64_t id, const device_info &d,
                              const adapter_info &a) {
  // The order of the assignments is the order of the members on the wire. Moving one of them
  // changes the expected bytes, so a new member goes in at the place where the writer puts it.
  nlohmann::ordered_json line;
  line["event"] = zmagent::EventName(kind);
  line["id"] = id;
  line["device"]["product"] = Field(d.product);
  line["device"]["serial"] = Field(d.serial);
  line["device"]["mac"] = Field(d.mac);
  // Any number but 0 is written as true, so the case with 24 expects the same text here as the one
  // with 1. has_ipv4 below follows the same rule, while prefix_len is written as the number it is.
  line["device"]["dhcp"] = d.dhcp != 0;
  line["device"]["ip"] = Field(d.ip);
  line["device"]["netmask"] = Field(d.netmask);
  line["device"]["broadcast"] = Field(d.broadcast);
  line["adapter"]["name"] = Field(a.name);
  line["adapter"]["mac"] = Field(a.mac);
  line["adapter"]["has_ipv4"] = a.has_ipv4 != 0;
  line["adapter"]["ip"] = Field(a.ip);
  line["adapter"]["netmask"] = Field(a.netmask);
  line["adapter"]["prefix_len"] = a.prefix_len;
  line["adapter"]["use"] = zmagent::AdapterUseName(a.use);
  line["adapter"]["detail"] = Field(a.detail);
  line["adapter"]["link"] = zmagent::AdapterLinkName(a.link);
  return ThroughJson(line);
}

template <size_t N>
void Fill(char (&field)[N], const std::string &text) {
  // Clears the field and then copies at most N - 1 bytes, so a terminator is always left. A text
  // too long for a field is cut without notice, which lets one text be used for fields of
  // different sizes.
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

TEST(EventLines, TheHandWrittenOnesAreWhatTheJsonWriterWrites) {
  // Every byte value but NUL, in pieces that fit the fields.
  std::string all;
  for (int i = 1; i < 256; i++) all += static_cast<char>(i);
  // A single text and a single number fill a whole device and adapter, which keeps a case to one
  // row.
  struct Case {
    EventKind kind;
    int64_t id;
    std::string text;  // for every text field
    int number;        // dhcp, has_ipv4, prefix_len, use, link
  };
  // The id 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so a writer that went
  // through floating point would be found out. The number 99 need not be a known use or link: the
  // test asks only that both writers put the same thing.
  std::vector<Case> cases = {
      {EventKind::kDevice, 7, "ONSET", 0},
      {EventKind::kLate, 9007199254740993LL, "FAR \"CHANT\"\\4", 1},
      {EventKind::kDevice, -3, "", 24},
      {EventKind::kDevice, 1, "a\tb\nc\rd\be\ff\x7f", 99},
  };
  // The 255 bytes are cut at 0, 15, 30 and so on up to 240, which gives 17 pieces of 15. The
  // product has room for a whole piece, so each byte value gets through the writer's escaping at
  // least once, even where a shorter field cuts the text.
  for (size_t start = 0; start < all.size(); start += 15)
    cases.push_back({EventKind::kDevice, static_cast<int64_t>(start), all.substr(start, 15),
                     static_cast<int>(start % 5)});
  for (const Case &c : cases) {
    device_info d;
    adapter_info a;
    std::memset(&d, 0, sizeof d);
    std::memset(&a, 0, sizeof a);
    Fill(d.product, c.text);
    Fill(d.serial, c.text);
    Fill(d.mac, c.text);
    Fill(d.ip, c.text);
    Fill(d.netmask, c.text);
    Fill(d.broadcast, c.text);
    Fill(a.name, c.text);
    Fill(a.mac, c.text);
    Fill(a.ip, c.text);
    Fill(a.netmask, c.text);
    // The text twice over, to give the detail more than the other fields get; Fill cuts it if it
    // does not fit.
    Fill(a.detail, c.text + c.text);
    d.dhcp = c.number;
    a.has_ipv4 = c.number;
    a.prefix_len = c.number;
    a.use = c.number;
    a.link = c.number;
    EXPECT_EQ(DeviceThroughJson(c.kind, c.id, d, a), zmagent::DeviceEventLine(c.kind, c.id, d, a))
        << "text " << testing::PrintToString(c.text);
  }
  // A field without its terminator is read no further than the field.
  device_info full;
  adapter_info a;
  // Fills the struct with the letter A from end to end, so that no text field has a terminator.
  // Both writers have to stop at the end of each field, and one that ran on would show the
  // following fields in the product as well.
  std::memset(&full, 'A', sizeof full);
  std::memset(&a, 0, sizeof a);
  EXPECT_EQ(DeviceThroughJson(EventKind::kDevice, 1, full, a),
            zmagent::DeviceEventLine(EventKind::kDevice, 1, full, a));

  // These settle what happens to the line feed at the end: "two\n\n" loses one and keeps the
  // other, "\n" becomes empty, and "" and a text without a feed stay as they are. The text of all
  // byte values has a feed in its middle too, which must stay.
  const std::vector<std::string> texts = {"Got Offer on zmeth0:\n", "", "\n", "two\n\n",
                                          "no line end", all, all + "\n"};
  for (int level : {-1, 0, 2, 5}) {
    for (const std::string &text : texts) {
      nlohmann::ordered_json line;
      line["event"] = "log";
      line["level"] = level;
      std::string message = text;
      // The test for an empty text has to come first, since back() on an empty string is
      // undefined.
      if (!message.empty() && message.back() == '\n') message.pop_back();
      line["text"] = zmagent::WireText(message);
      // The writer takes a C string and would stop at a NUL. The texts hold none, as the one with
      // all byte values starts at 1, so the whole of each is compared.
      EXPECT_EQ(ThroughJson(line), zmagent::LogEventLine(level, text.c_str()))
          << testing::PrintToString(text);
    }
  }
}

// ---- Lines --------------------------------------------------------------------------

std::vector<std::string> Drain(LineReader* reader) {
  std::vector<std::string> out;
  std::string line;
  LineReader::Result result;
  // kTooLong is a result like a line and does not end the loop; only kNone does. Its marker goes
  // into the list in its place, so the tests can also see where among the good lines the long one
  // was.
  while ((result = reader->Next(&line)) != LineReader::kNone)
    out.push_back(result == LineReader::kTooLong ? "<too long>" : line);
  return out;
}

TEST(LineReader, GivesTheSameLinesHoweverTheBytesArrive) {
  // With a limit of 10, "third line" and the ten x's fit exactly, and eleven y's are one too many.
  // The 25 z's are more than twice the limit and still give a single report. The empty line counts
  // as a line, and "last" has no feed behind it.
  const std::string stream = "first\n\nthird line\n" + std::string(10, 'x') + "\n" +
                             std::string(11, 'y') + "\nafter\n" + std::string(25, 'z') +
                             "\nlast";
  const std::vector<std::string> expected = {"first",  "",           "third line",
                                             std::string(10, 'x'), "<too long>", "after",
                                             "<too long>", "last"};
  // The stream is 77 bytes. Pieces of 1 put each line feed in a call of its own, and pieces of 64
  // bring several lines at once and break off inside the z's. The result must not depend on where
  // the cuts fall.
  for (size_t piece : {1u, 2u, 3u, 7u, 11u, 64u}) {
    LineReader reader(10);
    for (size_t at = 0; at < stream.size(); at += piece)
      reader.Feed(stream.data() + at, std::min(piece, stream.size() - at));
    // Without it "last" would not come out: no feed follows, and the reader cannot know that
    // nothing more will arrive.
    reader.Finish();
    EXPECT_EQ(expected, Drain(&reader)) << "pieces of " << piece;
  }
}

TEST(LineReader, ReportsALongLineAsSoonAsItPassesTheLimit) {
  LineReader reader(8);
  // Nine bytes against a limit of 8, and no line feed yet. The report must not wait for the end of
  // the line, as a sender might not end it.
  reader.Feed("123456789", 9);
  EXPECT_EQ(std::vector<std::string>{"<too long>"}, Drain(&reader));
  reader.Feed(std::string(100000, 'a').data(), 100000);  // still the same line: nothing kept
  EXPECT_TRUE(Drain(&reader).empty());
  // The "a" and its feed close the long line, which was reported before and gives nothing now. The
  // next line starts clean, so "ok" comes through as usual.
  reader.Feed("a\nok\n", 5);
  EXPECT_EQ(std::vector<std::string>{"ok"}, Drain(&reader));
}

}  // namespace
