/*
 * requests.cpp - the caller's requests: read and checked by the agent,
 * written by the client, each kind one row of the request table
 * (kRequestTable, below) with its reader and writer.
 *
 * Values take the forms the shared text forms accept (textforms.h), and
 * only the canonical spelling of each, since a program, not a person,
 * writes them.  Whatever is refused never reaches the library.
 */
#include <cstring>
#include <initializer_list>

#include "textforms.h"
#include "wire.h"

namespace zmagent {
namespace {

// Returns false whatever it is given, so a reader can refuse and leave in one return statement. It
// sets reason and message alone: the id and request name that ParseRequest stored in the error
// earlier stay there.
bool Refuse(RequestError* error, const char* reason, const std::string& message) {
  error->reason = reason;
  error->message = message;
  return false;
}

bool BadField(RequestError* error, const std::string& member, const std::string& what) {
  return Refuse(error, "bad_field", member + ": " + what);
}

// A string member in ASCII, as every request text is.
bool AsciiString(const Json& value, std::string* text) {
  // The type is tested before get_ref, which throws when the value is not a string. An empty
  // string passes, and *text is written only once every byte has been accepted.
  if (!value.is_string()) return false;
  const std::string& s = value.get_ref<const std::string&>();
  for (unsigned char c : s)
    if (c < 0x20 || c >= 0x7f) return false;
  *text = s;
  return true;
}

// The member may be absent, and an empty array is accepted too: both leave the list as it was.
// Names are appended as they pass, so after a refusal the list may hold the ones before the bad
// item.
bool ReadInterfaces(const Json& line, std::vector<std::string>* interfaces, RequestError* error) {
  // Json's const operator[] is undefined for a missing key, so contains has to come first. The
  // other readers here keep the same order.
  if (!line.contains("interfaces")) return true;
  const Json& list = line["interfaces"];
  if (!list.is_array()) return BadField(error, "interfaces", "not an array of adapter names");
  // The count is checked before the loop, which bounds the comparison of each name with those
  // already taken.
  if (list.size() > static_cast<size_t>(kMaxInterfaces))
    return BadField(error, "interfaces",
                    "more than " + std::to_string(kMaxInterfaces) + " adapters named");
  for (const Json& item : list) {
    std::string name;
    if (!AsciiString(item, &name) || !zmtools::ValidInterfaceName(name))
      return BadField(error, "interfaces",
                      "not an adapter name (1 to 15 printable characters without blank, / or :)");
    // By now the name has passed AsciiString and ValidInterfaceName, so the message can quote it
    // without Shown.
    for (const std::string& known : *interfaces)
      if (known == name) return BadField(error, "interfaces", "\"" + name + "\" named twice");
    interfaces->push_back(name);
  }
  return true;
}

bool ReadQuietMs(const Json& line, int* quiet_ms, RequestError* error) {
  if (!line.contains("quiet_ms")) return true;
  int64_t ms = 0;
  // IntegerIn wants a JSON integer: 1000.0 is a floating-point number to the parser and is
  // refused, although its value is whole. The range check also comes before the narrowing to int.
  if (!IntegerIn(line["quiet_ms"], kMinQuietMs, kMaxQuietMs, &ms))
    return BadField(error, "quiet_ms",
                    "not a whole number of milliseconds from 1 to " + std::to_string(kMaxQuietMs));
  *quiet_ms = static_cast<int>(ms);
  return true;
}

// Whether the object has no member that is not a field of the record.
bool OnlyFields(const Json& object, const std::string& where, RequestError* error) {
  // Json keeps an object's members sorted by name, so of several unknown members the message names
  // the first in that order, not the first in the line.
  for (auto it = object.begin(); it != object.end(); ++it)
    if (zmtools::FindDeviceField(it.key()) == nullptr)
      return Refuse(error, "bad_field",
                    "unknown member \"" + Shown(it.key()) + "\"" +
                        (where.empty() ? "" : " in " + where));
  return true;
}

// Whether a record without the field is refused. A field that BatchRecordJson leaves out must have
// one of the two optional rules, or ReadRecord would refuse each record of a batch as missing it.
bool Required(zmtools::FieldRule rule) {
  return rule != zmtools::FieldRule::kAnyText && rule != zmtools::FieldRule::kAddressOrEmpty;
}

// A text of the wire that fits the field (any bytes, no NUL).
bool ReadAnyText(const Json& value, const zmtools::DeviceField& field, device_info* device) {
  std::string bytes;
  // This is the one text rule that does not go through AsciiString: bytes above 0x7f are allowed
  // in such a field and travel as code points up to U+00FF. The && order matters, since get_ref
  // needs a string.
  return value.is_string() &&
         BytesFromWireText(value.get_ref<const std::string&>(), &bytes) &&
         zmtools::SetFieldString(device, field, bytes);
}

// ASCII text that is its own canonical form under read (ParseSerial, ParseMac).
bool ReadCanonical(const Json& value, bool (*read)(const std::string&, std::string*),
                   const zmtools::DeviceField& field, device_info* device) {
  std::string text;
  std::string canonical;
  // Comparing with the canonical form refuses spellings that read itself may tolerate. If read
  // turns AA:BB:CC:DD:EE:FF into lower case, for instance, the two texts differ and the value is
  // refused.
  return AsciiString(value, &text) && read(text, &canonical) && canonical == text &&
         zmtools::SetFieldString(device, field, text);
}

// An address in inet_pton's spelling; "" too when may_be_empty.
bool ReadAddress(const Json& value, bool may_be_empty, const zmtools::DeviceField& field,
                 device_info* device) {
  std::string text;
  uint32_t address = 0;
  // The parsed number is dropped; the parse serves as the check and the text itself is stored. For
  // an empty text with may_be_empty set, ParseIpv4 is not called at all.
  return AsciiString(value, &text) &&
         ((may_be_empty && text.empty()) || zmtools::ParseIpv4(text, &address)) &&
         zmtools::SetFieldString(device, field, text);
}

// One field of a record, present in it; false when it breaks the field's rule.
bool ReadField(const Json& value, const zmtools::DeviceField& field, device_info* device) {
  // The switch has no default, so a compiler that warns about unhandled enum values can point out
  // a new rule. FieldFault needs a case for the same rule.
  switch (field.rule) {
    case zmtools::FieldRule::kAnyText: return ReadAnyText(value, field, device);
    case zmtools::FieldRule::kSerial: return ReadCanonical(value, zmtools::ParseSerial, field, device);
    case zmtools::FieldRule::kMac: return ReadCanonical(value, zmtools::ParseMac, field, device);
    case zmtools::FieldRule::kFlag:
      // Only JSON true and false pass; 1 or "true" is refused. The test also guards get<bool>,
      // which throws on another type.
      if (!value.is_boolean()) return false;
      zmtools::SetFieldFlag(device, field, value.get<bool>());
      return true;
    case zmtools::FieldRule::kAddress: return ReadAddress(value, false, field, device);
    case zmtools::FieldRule::kAddressOrEmpty: return ReadAddress(value, true, field, device);
  }
  // Reached for a rule without a case above: the field is then refused, and FieldFault words it as
  // "not readable".
  return false;
}

// What a field's value must be, for the refusal of one that is not.
std::string FieldFault(const zmtools::DeviceField& field) {
  switch (field.rule) {
    case zmtools::FieldRule::kAnyText:
      // One byte of the field is kept for the terminator, so a field of 16 bytes is announced as
      // holding at most 15.
      return std::string("not ") + field.noun + " (at most " + std::to_string(field.size - 1) +
             " bytes, no NUL)";
    case zmtools::FieldRule::kSerial:
      return "not a serial number (8 upper-case hexadecimal digits)";
    case zmtools::FieldRule::kMac:
      return "not a MAC address (aa:bb:cc:dd:ee:ff, lower-case hexadecimal digits)";
    case zmtools::FieldRule::kFlag: return "not true or false";
    case zmtools::FieldRule::kAddress:
    case zmtools::FieldRule::kAddressOrEmpty:
      return "not an IPv4 address (four numbers 0 to 255 joined by dots, without leading zeros)";
  }
  return "not readable";
}

// One device record; where names it in messages ("device", "devices[3]").
bool ReadRecord(const Json& record, const std::string& where, device_info* device,
                RequestError* error) {
  // OnlyFields asks its iterator for key(), which throws on anything but an object, so this test
  // must come first.
  if (!record.is_object()) return BadField(error, where, "not an object");
  if (!OnlyFields(record, where, error)) return false;
  *device = device_info();
  // The walk follows the field table, not the record, so with several bad fields the first in
  // table order is reported. The member is named with its place, such as "devices[3].serial".
  for (const zmtools::DeviceField& field : zmtools::kDeviceFields) {
    const std::string member = where + "." + field.name;
    if (!record.contains(field.name)) {
      // An optional field that is absent keeps the value device_info() gave it above, so nothing
      // from an earlier use of *device remains.
      if (Required(field.rule)) return BadField(error, member, "missing");
      continue;
    }
    if (!ReadField(record[field.name], field, device))
      return BadField(error, member, FieldFault(field));
  }
  return true;
}

bool ReadDevice(const Json& line, device_info* device, RequestError* error) {
  if (!line.contains("device")) return BadField(error, "device", "missing");
  return ReadRecord(line["device"], "device", device, error);
}

// The records of a batch: any one that cannot be read refuses the whole line.
bool ReadDevices(const Json& line, std::vector<device_info>* devices, RequestError* error) {
  if (!line.contains("devices")) return BadField(error, "devices", "missing");
  const Json& list = line["devices"];
  if (!list.is_array()) return BadField(error, "devices", "not an array of device records");
  if (list.empty()) return BadField(error, "devices", "empty");
  // Checked before the resize below, so the memory taken for records is bounded by
  // kMaxBatchDevices.
  if (list.size() > static_cast<size_t>(kMaxBatchDevices))
    return BadField(error, "devices", "more than " + std::to_string(kMaxBatchDevices) + " records");
  // Every slot exists before reading starts, so each record is filled in place and keeps its index
  // from the line. Messages count from 0: "devices[3]" is the fourth record.
  devices->resize(list.size());
  for (size_t i = 0; i < list.size(); i++)
    if (!ReadRecord(list[i], "devices[" + std::to_string(i) + "]", &(*devices)[i], error)) {
      // Drops the records already read, so a refused batch leaves no partial list behind.
      devices->clear();
      return false;
    }
  return true;
}

// Without the member *force keeps the value it had, which for ParseRequest is the one a fresh
// Request starts with.
bool ReadForce(const Json& line, bool* force, RequestError* error) {
  if (!line.contains("force")) return true;
  if (!line["force"].is_boolean()) return BadField(error, "force", "not true or false");
  *force = line["force"].get<bool>();
  return true;
}

// ---- Each kind's reader and writer -------------------------------------------------

bool ReadNothing(const RequestMembers&, Request*, RequestError*) { return true; }

// The && stops at the first refusal, so the error describes one fault: with both members bad, the
// interfaces are reported and quiet_ms is not looked at.
bool ReadScan(const RequestMembers& m, Request* request, RequestError* error) {
  return ReadInterfaces(m.line, &request->interfaces, error) &&
         ReadQuietMs(m.line, &request->quiet_ms, error);
}

bool ReadAdapters(const RequestMembers& m, Request* request, RequestError* error) {
  return ReadInterfaces(m.line, &request->interfaces, error);
}

bool ReadCheck(const RequestMembers& m, Request* request, RequestError* error) {
  return ReadDevice(m.line, &request->device, error);
}

bool ReadConfigure(const RequestMembers& m, Request* request, RequestError* error) {
  return ReadDevice(m.line, &request->device, error) && ReadForce(m.line, &request->force, error);
}

bool ReadCheckBatch(const RequestMembers& m, Request* request, RequestError* error) {
  return ReadDevices(m.line, &request->devices, error);
}

bool ReadConfigureBatch(const RequestMembers& m, Request* request, RequestError* error) {
  // force is read only when the whole batch has been accepted, and it holds for all its records.
  return ReadDevices(m.line, &request->devices, error) &&
         ReadForce(m.line, &request->force, error);
}

bool ReadLogLevel(const RequestMembers& m, Request* request, RequestError* error) {
  int64_t level = 0;
  // Unlike quiet_ms and force, level has no fallback: a log_level line without it is refused.
  if (!m.line.contains("level")) return BadField(error, "level", "missing");
  // The message spells the range out as digits, so it has to be changed together with kMinLogLevel
  // and kMaxLogLevel.
  if (!IntegerIn(m.line["level"], kMinLogLevel, kMaxLogLevel, &level))
    return BadField(error, "level", "not a whole number from -1 to 2");
  request->log_level = static_cast<int>(level);
  return true;
}

// For kinds without members of their own: the line then holds just the request and id that
// RequestLine has put in.
void WriteNothing(const Request&, RequestWriting*) {}

void WriteInterfaces(const Request& request, RequestWriting* w) {
  // An empty list is written as no member at all, which ReadInterfaces takes as the same thing.
  if (request.interfaces.empty()) return;
  w->line["interfaces"] = OrderedJson::array();
  for (const std::string& name : request.interfaces) w->line["interfaces"].push_back(WireText(name));
}

void WriteScan(const Request& request, RequestWriting* w) {
  WriteInterfaces(request, w);
  // 0 means that no time was given and is left out. Written as a number it would fall below the 1
  // that ReadQuietMs names as its lowest value.
  if (request.quiet_ms != 0) w->line["quiet_ms"] = request.quiet_ms;
}

void WriteCheck(const Request& request, RequestWriting* w) {
  w->line["device"] = DeviceJson(request.device);
}

void WriteConfigure(const Request& request, RequestWriting* w) {
  WriteCheck(request, w);
  // Written even when false, so the line states the choice instead of leaving it to the reader's
  // fallback.
  w->line["force"] = request.force;
}

// A batch's records are written without their product, which the agent
// does not use.
void WriteCheckBatch(const Request& request, RequestWriting* w) {
  // With no devices the line still carries "devices":[], which ReadDevices refuses as empty.
  w->line["devices"] = OrderedJson::array();
  for (const device_info& device : request.devices)
    w->line["devices"].push_back(BatchRecordJson(device));
}

void WriteConfigureBatch(const Request& request, RequestWriting* w) {
  WriteCheckBatch(request, w);
  w->line["force"] = request.force;
}

void WriteLogLevel(const Request& request, RequestWriting* w) {
  w->line["level"] = request.log_level;
}

// ---- The table ------------------------------------------------------------------------

const char* const kNoMembers[] = {nullptr};
// Each list must end in nullptr, where TakesMember stops. It must also agree with the kind's
// reader: a member missing here is refused before the reader runs, and one listed but not read
// would be accepted and ignored.
const char* const kScanMembers[] = {"interfaces", "quiet_ms", nullptr};
const char* const kAdaptersMembers[] = {"interfaces", nullptr};
const char* const kCheckMembers[] = {"device", nullptr};
const char* const kConfigureMembers[] = {"device", "force", nullptr};
const char* const kCheckBatchMembers[] = {"devices", nullptr};
const char* const kConfigureBatchMembers[] = {"devices", "force", nullptr};
const char* const kLogLevelMembers[] = {"level", nullptr};

// In the order of RequestKind.  Network: scan, configure, configure_batch
// and adapters send frames or open captures.  During a scan only cancel,
// adapters, log_level and quit are served; cancel and quit only stop work.
const RequestType kRequestTable[] = {
    // kind, name, members, read, write, network, refused during a scan, stops work
    {RequestKind::kScan, "scan", kScanMembers, ReadScan, WriteScan, true, true, false},
    {RequestKind::kCancel, "cancel", kNoMembers, ReadNothing, WriteNothing, false, false, true},
    {RequestKind::kPoll, "poll", kNoMembers, ReadNothing, WriteNothing, false, true, false},
    {RequestKind::kCheck, "check", kCheckMembers, ReadCheck, WriteCheck, false, true, false},
    {RequestKind::kConfigure, "configure", kConfigureMembers, ReadConfigure, WriteConfigure, true,
     true, false},
    {RequestKind::kCheckBatch, "check_batch", kCheckBatchMembers, ReadCheckBatch, WriteCheckBatch,
     false, true, false},
    {RequestKind::kConfigureBatch, "configure_batch", kConfigureBatchMembers, ReadConfigureBatch,
     WriteConfigureBatch, true, true, false},
    {RequestKind::kAdapters, "adapters", kAdaptersMembers, ReadAdapters, WriteInterfaces, true,
     false, false},
    {RequestKind::kLogLevel, "log_level", kLogLevelMembers, ReadLogLevel, WriteLogLevel, false,
     false, false},
    {RequestKind::kQuit, "quit", kNoMembers, ReadNothing, WriteNothing, false, false, true},
};

// Taken from the array itself, so a new row is counted without a change here.
constexpr size_t kRequestTypeCount = sizeof kRequestTable / sizeof kRequestTable[0];

// The line's members are request, id and the type's own.
bool OnlyTypeMembers(const Json& line, const RequestType& type, RequestError* error) {
  for (auto it = line.begin(); it != line.end(); ++it) {
    // request and id stand in no row's member list, so they are let through here by name. The rest
    // depends on the kind: quiet_ms passes for scan but is refused for adapters.
    if (it.key() == "request" || it.key() == "id" || TakesMember(type, it.key().c_str())) continue;
    return Refuse(error, "bad_field", "unknown member \"" + Shown(it.key()) + "\"");
  }
  return true;
}

// "scan, cancel, ..., quit": the names the agent knows, for a refusal.
std::string KnownNames() {
  std::string names;
  for (const RequestType& type : kRequestTable) names += (names.empty() ? "" : ", ") + std::string(type.name);
  return names;
}

// The match is exact and case-sensitive, so "Scan" finds nothing and gives nullptr. The pointer
// leads into the static table and stays valid.
const RequestType* TypeNamed(const std::string& name) {
  for (const RequestType& type : kRequestTable)
    if (name == type.name) return &type;
  return nullptr;
}

}  // namespace

// Checks run from the raw text to the parsed value, then the id, the kind, the member names and
// last the values. On false *request may be partly filled, so the caller should rely on *error
// alone.
bool ParseRequest(const std::string& line, Request* request, RequestError* error) {
  *request = Request();
  *error = RequestError();
  // Comes before the parser, so an overlong line costs no parsing.
  if (line.size() > kMaxRequestLine)
    return Refuse(error, "line_too_long",
                  "a request line holds at most " + std::to_string(kMaxRequestLine) + " bytes");
  // The JSON reader takes a NUL for the end of its input: what follows it
  // would go unread, and unchecked.
  if (line.find('\0') != std::string::npos)
    return Refuse(error, "bad_json", "a NUL byte in the line: no request holds one");
  ParseWatch watch;
  // A fault seen by the watch does not stop the parse or discard its value; it is only noted in
  // watch. The two tests of watch below are therefore what refuses such a line.
  const Json parsed = ParseWatched(line, &watch);
  if (parsed.is_discarded()) return Refuse(error, "bad_json", "not a line of JSON");
  // The line's object has depth 0 and its device record depth 1, so {"device":{"a":{}}} reaches
  // depth 2 and is refused. Objects at depth 2 are allowed only inside the "devices" array.
  if (watch.too_deep) return Refuse(error, "bad_json", "nested deeper than any request");
  // Without this test {"request":"quit","request":"scan"} would run as a scan, because the parser
  // keeps the last value.
  if (!watch.repeated.empty())
    return Refuse(error, "bad_json", "member \"" + Shown(watch.repeated) + "\" given twice");
  // A line such as 7 or [] is valid JSON and gets this far.
  if (!parsed.is_object()) return Refuse(error, "bad_json", "not a JSON object");

  // The id first, so that every later refusal can name it.
  if (parsed.contains("id")) {
    // request->id is written only when the value is in range, so a bad id is refused without
    // has_id being set here.
    if (!IntegerIn(parsed["id"], 0, kMaxRequestId, &request->id))
      return BadField(error, "id", "not a whole number from 0 to " + std::to_string(kMaxRequestId));
    error->has_id = true;
    error->id = request->id;
  }
  if (!parsed.contains("request")) return Refuse(error, "bad_request", "no \"request\" member");
  const RequestType* type =
      parsed["request"].is_string() ? TypeNamed(parsed["request"].get_ref<const std::string&>())
                                    : nullptr;
  if (type == nullptr) {
    // A request that is not a string, such as 5, is shown as empty quotes; get_ref is called only
    // for a string.
    const std::string shown =
        parsed["request"].is_string() ? Shown(parsed["request"].get_ref<const std::string&>()) : "";
    return Refuse(error, "bad_request", "unknown request \"" + shown + "\" (" + KnownNames() + ")");
  }
  request->kind = type->kind;
  // From here on a refusal also carries the kind's name, as the static text of the table row.
  error->request = type->name;
  // Member names are checked before values, so a line with both faults is refused for the unknown
  // member. RequestMembers only refers to parsed, which ends with this call, so a reader must copy
  // what it keeps.
  return OnlyTypeMembers(parsed, *type, error) && type->read(RequestMembers{parsed}, request, error);
}

const RequestType* RequestTypes(size_t* count) {
  *count = kRequestTypeCount;
  return kRequestTable;
}

// Searches by kind instead of indexing, so the lookup does not depend on the order of the rows. It
// returns a reference, so callers have no null to test.
const RequestType& TypeOf(RequestKind kind) {
  for (const RequestType& type : kRequestTable)
    if (type.kind == kind) return type;
  return kRequestTable[kRequestTypeCount - 1];  // cannot be: every kind has its row (a test checks)
}

bool TakesMember(const RequestType& type, const char* member) {
  // Ends at the list's nullptr; for kNoMembers that is the first entry, so the answer is false at
  // once.
  for (const char* const* name = type.members; *name != nullptr; name++)
    if (std::strcmp(*name, member) == 0) return true;
  return false;
}

const char* RequestName(RequestKind kind) { return TypeOf(kind).name; }

// Nothing is checked here: a value out of range is written as it stands and refused by
// ParseRequest at the other end. Members go out as request, id, then the kind's own, so a quit
// with id 7 becomes {"request":"quit","id":7} and a line feed.
std::string RequestLine(const Request& request) {
  const RequestType& type = TypeOf(request.kind);
  RequestWriting writing;
  writing.line["request"] = type.name;
  writing.line["id"] = request.id;
  type.write(request, &writing);
  return Written(writing.line);
}

// Both choices can be left open: id 1 with no interfaces and a quiet_ms of 0 gives
// {"request":"scan","id":1}, while 500 adds "quiet_ms":500.
std::string ScanRequestLine(int64_t id, const std::vector<std::string>& interfaces, int quiet_ms) {
  Request request;
  request.kind = RequestKind::kScan;
  request.id = id;
  request.interfaces = interfaces;
  request.quiet_ms = quiet_ms;
  return RequestLine(request);
}

// Suits cancel, poll and quit, whose writer adds nothing. A check_batch made this way would carry
// an empty devices array and be refused.
std::string PlainRequestLine(RequestKind kind, int64_t id) {
  Request request;
  request.kind = kind;
  request.id = id;
  return RequestLine(request);
}

// The record is written by DeviceJson with every field of the table, including those a batch
// leaves out.
std::string CheckRequestLine(int64_t id, const device_info& device) {
  Request request;
  request.kind = RequestKind::kCheck;
  request.id = id;
  request.device = device;
  return RequestLine(request);
}

std::string ConfigureRequestLine(int64_t id, const device_info& device, bool force) {
  Request request;
  request.kind = RequestKind::kConfigure;
  request.id = id;
  request.device = device;
  request.force = force;
  return RequestLine(request);
}

// The number of devices is not checked here. The reader refuses an empty list or one above
// kMaxBatchDevices as a whole, so the caller has to split a longer list.
std::string CheckBatchRequestLine(int64_t id, const std::vector<device_info>& devices) {
  Request request;
  request.kind = RequestKind::kCheckBatch;
  request.id = id;
  request.devices = devices;
  return RequestLine(request);
}

std::string ConfigureBatchRequestLine(int64_t id, const std::vector<device_info>& devices,
                                      bool force) {
  Request request;
  request.kind = RequestKind::kConfigureBatch;
  request.id = id;
  request.devices = devices;
  request.force = force;
  return RequestLine(request);
}

// Shares its writer for the names with scan: id 3 and eth0 give
// {"request":"adapters","id":3,"interfaces":["eth0"]}.
std::string AdaptersRequestLine(int64_t id, const std::vector<std::string>& interfaces) {
  Request request;
  request.kind = RequestKind::kAdapters;
  request.id = id;
  request.interfaces = interfaces;
  return RequestLine(request);
}

// The level is written whatever its value, 0 included, since ReadLogLevel insists on the member:
// id 4 and level 0 give {"request":"log_level","id":4,"level":0}.
std::string LogLevelRequestLine(int64_t id, int level) {
  Request request;
  request.kind = RequestKind::kLogLevel;
  request.id = id;
  request.log_level = level;
  return RequestLine(request);
}

}  // namespace zmagent
