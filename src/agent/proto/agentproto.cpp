/*
 * agentproto.cpp - requests and events of the agent's line protocol.
 *
 * Lines are read with nlohmann's JSON parser, without exceptions: a
 * callback watches nesting and repeated members while it reads, and every
 * member is then checked for presence, type and range before it is used.
 * Values take the forms the tools' readers accept (textforms.h), and only the
 * canonical spelling of each, since a program, not a person, writes them.
 */
#include "agentproto.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <initializer_list>
#include <set>

#include "textforms.h"

namespace zmagent {
namespace {

using Json = nlohmann::json;
// Written members keep their order, so that "event" comes first.
using OrderedJson = nlohmann::ordered_json;

// Requests and events nest one level: a record inside the line's object,
// or the adapter names' array.
constexpr int kMaxNesting = 1;
// How much of an unknown name a message repeats.
constexpr size_t kShownNameLength = 32;

// ---- Names -------------------------------------------------------------------

struct Named {
  // A plain int, so that the same two lookups serve the protocol's enum classes, which are cast in
  // their tables, and the unscoped constants of the device records.
  int value;
  const char* name;
};

// The result is a string literal from a table or the caller's unknown text, so nobody has to free
// it.
const char* NameOf(const Named* table, size_t count, int value, const char* unknown) {
  for (size_t i = 0; i < count; i++)
    if (table[i].value == value) return table[i].name;
  return unknown;
}

// The match is exact, case included. *value is left alone when the name is not in the table.
bool ValueOf(const Named* table, size_t count, const std::string& name, int* value) {
  for (size_t i = 0; i < count; i++) {
    if (name == table[i].name) {
      *value = table[i].value;
      return true;
    }
  }
  return false;
}

// Works on true arrays only: for a pointer, as a table becomes when passed to a function, the
// division would give a wrong count. Hence the lookups take the count as a parameter.
#define ZM_COUNT(table) (sizeof table / sizeof table[0])

// Used both ways: RequestName writes from it and ParseRequest reads through it. A kind without a
// row here would be written as "" and could not be read back. The order of rows does not matter.
const Named kRequestNames[] = {
    {static_cast<int>(RequestKind::kScan), "scan"},
    {static_cast<int>(RequestKind::kCancel), "cancel"},
    {static_cast<int>(RequestKind::kPoll), "poll"},
    {static_cast<int>(RequestKind::kCheck), "check"},
    {static_cast<int>(RequestKind::kConfigure), "configure"},
    {static_cast<int>(RequestKind::kAdapters), "adapters"},
    {static_cast<int>(RequestKind::kLogLevel), "log_level"},
    {static_cast<int>(RequestKind::kQuit), "quit"},
};

// The last two rows serve EventName alone. ParseEvent refuses "invalid" and "gone" on the wire, so
// an agent cannot send what stands for a bad line or an ended connection.
const Named kEventNames[] = {
    {static_cast<int>(EventKind::kReady), "ready"},
    {static_cast<int>(EventKind::kDevice), "device"},
    {static_cast<int>(EventKind::kProgress), "progress"},
    {static_cast<int>(EventKind::kScanEnd), "scan_end"},
    {static_cast<int>(EventKind::kLate), "late"},
    {static_cast<int>(EventKind::kPolled), "polled"},
    {static_cast<int>(EventKind::kCheck), "check"},
    {static_cast<int>(EventKind::kConfigured), "configured"},
    {static_cast<int>(EventKind::kAdapter), "adapter"},
    {static_cast<int>(EventKind::kAdaptersDone), "adapters_done"},
    {static_cast<int>(EventKind::kLogLevel), "log_level"},
    {static_cast<int>(EventKind::kLog), "log"},
    {static_cast<int>(EventKind::kError), "error"},
    {static_cast<int>(EventKind::kInvalid), "invalid"},
    {static_cast<int>(EventKind::kGone), "gone"},
};

const Named kVerdictNames[] = {
    {SETUP_OK, "ok"},
    {SETUP_WARNING, "warning"},
    {SETUP_CONFLICT, "conflict"},
    {SETUP_REFUSED, "refused"},
};

// A value without a row is written as "unknown", which is no row's name either, so the reading
// side rejects the event instead of guessing a state. The tables of verdicts, failures and adapter
// uses behave the same way.
const Named kStateNames[] = {
    {SCAN_IDLE, "idle"},           {SCAN_RUNNING, "running"},
    {SCAN_ENDED_QUIET, "quiet"},   {SCAN_ENDED_LIMIT, "limit"},
    {SCAN_ENDED_CANCELLED, "cancelled"}, {SCAN_ENDED_FAILED, "failed"},
};

const Named kFailureNames[] = {
    {SCAN_FAILURE_NONE, "none"},
    {SCAN_FAILURE_NO_ADAPTER, "no_adapter"},
    {SCAN_FAILURE_NO_IPV4, "no_ipv4"},
    {SCAN_FAILURE_NO_PERMISSION, "no_permission"},
    {SCAN_FAILURE_CAPTURE, "capture"},
    {SCAN_FAILURE_ENUMERATION, "enumeration"},
    {SCAN_FAILURE_WAIT, "wait"},
};

const Named kUseNames[] = {
    {ADAPTER_USED, "used"},
    {ADAPTER_LOOPBACK, "loopback"},
    {ADAPTER_NOT_ETHERNET, "not_ethernet"},
    {ADAPTER_NOT_CHOSEN, "not_chosen"},
    {ADAPTER_NO_IPV4, "no_ipv4"},
    {ADAPTER_NO_PERMISSION, "no_permission"},
    {ADAPTER_CAPTURE_FAILED, "capture_failed"},
    {ADAPTER_TABLE_FULL, "table_full"},
};

// ---- Reading lines -------------------------------------------------------------

// What the parser's callback saw: nesting deeper than a line may have, or
// a member named twice in one object (nlohmann would keep the last).
struct ParseWatch {
  // A stack with one set of names for each object now open, the innermost last. The "ip" of a
  // device and the "ip" of an adapter in one line thus fall into different sets and are no
  // repetition.
  std::vector<std::set<std::string>> members;
  bool too_deep = false;
  // The first repeated name only; later ones do not overwrite it.
  std::string repeated;
};

// Parses text as one JSON value; a discarded value when it is no JSON, or
// when *watch found a fault.
Json ParseWatched(const std::string& text, ParseWatch* watch) {
  // The callback only takes notes. It returns true throughout, so the parser keeps every value and
  // a fault shows in *watch alone.
  auto callback = [watch](int depth, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        watch->members.emplace_back();
        // The line's own object starts at depth 0 and a record inside it at 1, which is the limit.
        // In {"a":{"b":{}}} the innermost object starts at depth 2 and sets the mark.
        if (depth > kMaxNesting) watch->too_deep = true;
        break;
      case Json::parse_event_t::array_start:
        if (depth > kMaxNesting) watch->too_deep = true;
        break;
      case Json::parse_event_t::object_end:
        // Objects end in the reverse order of their start, so the last set belongs to the object
        // that closes here.
        if (!watch->members.empty()) watch->members.pop_back();
        break;
      case Json::parse_event_t::key:
        // insert reports false in .second when the name was there already: for {"id":1,"id":2} the
        // second "id" is recorded as repeated.
        if (!watch->members.empty() && parsed.is_string() &&
            !watch->members.back().insert(parsed.get_ref<const std::string&>()).second &&
            watch->repeated.empty())
          watch->repeated = parsed.get_ref<const std::string&>();
        break;
      default:
        break;
    }
    return true;
  };
  // The last argument turns exceptions off, so a syntax error comes back as a discarded value. Too
  // deep nesting or a repeated member does not discard it; callers have to look at *watch as well.
  return Json::parse(text, callback, false);
}

// A member name or text from the other side, fit for a message.
std::string Shown(const std::string& text) {
  // Cutting before cleaning bounds the work for a huge name. A name of 40 bytes is shown as its
  // first 32, cleaned, and "...".
  std::string shown = zmtools::SafeText(text.substr(0, kShownNameLength));
  return text.size() > kShownNameLength ? shown + "..." : shown;
}

// The text of a record field, read no further than the field.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  // strnlen stops at the field's size, so a field filled to its last byte without a terminator is
  // still read within its bounds.
  return std::string(field, strnlen(field, N));
}

// Copies text into a record field: false when it does not fit with its
// terminator or holds a NUL.  The bytes behind the text are zero.
template <size_t N>
bool SetField(char (&field)[N], const std::string& text) {
  if (text.size() >= N || text.find('\0') != std::string::npos) return false;
  // This also supplies the terminator: the copy below brings none, and the length check left at
  // least one byte free behind the text.
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), text.size());
  return true;
}

// Both limits are inclusive. A number written with a fraction or an exponent, such as 5.0, is a
// floating value to the parser and is refused even when it is whole.
bool IntegerIn(const Json& value, int64_t min, int64_t max, int64_t* out) {
  if (!value.is_number_integer()) return false;
  // The parser stores numbers without a minus sign as unsigned, and those beyond INT64_MAX must
  // not be read as signed: 18446744073709551615 would turn into -1 and pass a lower limit of -1.
  // The comparison is therefore made in unsigned, with a negative max ruled out before its cast.
  if (value.is_number_unsigned()) {
    const uint64_t v = value.get<uint64_t>();
    if (max < 0 || v > static_cast<uint64_t>(max) || (min > 0 && v < static_cast<uint64_t>(min)))
      return false;
    *out = static_cast<int64_t>(v);
    return true;
  }
  const int64_t v = value.get<int64_t>();
  if (v < min || v > max) return false;
  *out = v;
  return true;
}

// ---- Requests ------------------------------------------------------------------

bool Refuse(RequestError* error, const char* reason, const std::string& message) {
  // The result is false every time, so a reader can refuse and return in one statement. Only
  // reason and message are set: the id and request name that ParseRequest stored earlier stay and
  // go out with the refusal.
  error->reason = reason;
  error->message = message;
  return false;
}

bool BadField(RequestError* error, const std::string& member, const std::string& what) {
  return Refuse(error, "bad_field", member + ": " + what);
}

// Every member of object is one of allowed.
bool OnlyMembers(const Json& object, std::initializer_list<const char*> allowed,
                 const std::string& where, RequestError* error) {
  // Refusing unknown names keeps a misspelt optional member from being ignored: "quite_ms" for
  // "quiet_ms" would otherwise start a scan with the default period. The cost is that a new member
  // must be added to the allowed list before a client may send it.
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool known = false;
    for (const char* name : allowed) known = known || it.key() == name;
    if (!known)
      return Refuse(error, "bad_field",
                    "unknown member \"" + Shown(it.key()) + "\"" +
                        (where.empty() ? "" : " in " + where));
  }
  return true;
}

// A string member in ASCII, as every request text is.
bool AsciiString(const Json& value, std::string* text) {
  if (!value.is_string()) return false;
  const std::string& s = value.get_ref<const std::string&>();
  // Read as unsigned char so that bytes from 0x80 up compare as large numbers and not as negative
  // ones. Control characters and DEL are refused too, and *text is set only when the whole string
  // passes.
  for (unsigned char c : s)
    if (c < 0x20 || c >= 0x7f) return false;
  *text = s;
  return true;
}

// A missing member and an empty array both leave the list empty. InterfacesRequest relies on this
// when it leaves the member out for an empty list.
bool ReadInterfaces(const Json& line, std::vector<std::string>* interfaces, RequestError* error) {
  if (!line.contains("interfaces")) return true;
  const Json& list = line["interfaces"];
  if (!list.is_array()) return BadField(error, "interfaces", "not an array of adapter names");
  // Checked before the loop, since each name is compared with all names before it and the limit
  // keeps that search short.
  if (list.size() > static_cast<size_t>(kMaxInterfaces))
    return BadField(error, "interfaces",
                    "more than " + std::to_string(kMaxInterfaces) + " adapters named");
  for (const Json& item : list) {
    std::string name;
    if (!AsciiString(item, &name) || !zmtools::ValidInterfaceName(name))
      return BadField(error, "interfaces",
                      "not an adapter name (1 to 15 printable characters without blank, / or :)");
    for (const std::string& known : *interfaces)
      if (known == name) return BadField(error, "interfaces", "\"" + name + "\" named twice");
    interfaces->push_back(name);
  }
  return true;
}

// When the member is missing, *quiet_ms keeps the value it had in a fresh Request. An explicit 0
// is below the range and refused, which is why ScanRequestLine omits it.
bool ReadQuietMs(const Json& line, int* quiet_ms, RequestError* error) {
  if (!line.contains("quiet_ms")) return true;
  int64_t ms = 0;
  if (!IntegerIn(line["quiet_ms"], kMinQuietMs, kMaxQuietMs, &ms))
    return BadField(error, "quiet_ms",
                    "not a whole number of milliseconds from 1 to " + std::to_string(kMaxQuietMs));
  *quiet_ms = static_cast<int>(ms);
  return true;
}

// An address member in inet_pton's spelling; "" allowed when may_be_empty.
bool ReadAddress(const Json& device, const char* member, bool may_be_empty, char (&field)[16],
                 RequestError* error) {
  const std::string where = std::string("device.") + member;
  // A missing member that may be empty leaves the field as ReadDevice zeroed it, so leaving it out
  // and sending "" come to the same.
  if (!device.contains(member)) {
    if (may_be_empty) return true;
    return BadField(error, where, "missing");
  }
  std::string text;
  uint32_t address = 0;
  // ParseIpv4 serves as a check of the spelling only: the number it yields is not used, and the
  // text itself goes into the record.
  if (!AsciiString(device[member], &text) ||
      !((may_be_empty && text.empty()) || zmtools::ParseIpv4(text, &address)))
    return BadField(error, where,
                    "not an IPv4 address (four numbers 0 to 255 joined by dots, without "
                    "leading zeros)");
  // The result needs no check: the longest text that passes has 15 bytes and fits the 16 of the
  // field with its terminator.
  SetField(field, text);
  return true;
}

// The strict reader, for what a client asks to have done: each value must have its proper form.
// DeviceFromJson, for events, asks only that the types are right and the texts fit. Product and
// broadcast may be missing here, the other members may not.
bool ReadDevice(const Json& line, device_info* device, RequestError* error) {
  if (!line.contains("device")) return BadField(error, "device", "missing");
  const Json& record = line["device"];
  if (!record.is_object()) return BadField(error, "device", "not an object");
  if (!OnlyMembers(record, {"product", "serial", "mac", "dhcp", "ip", "netmask", "broadcast"},
                   "device", error))
    return false;
  *device = device_info();

  if (record.contains("product")) {
    std::string product;
    if (!record["product"].is_string() ||
        !BytesFromWireText(record["product"].get_ref<const std::string&>(), &product) ||
        !SetField(device->product, product))
      return BadField(error, "device.product", "not a product name (at most 16 bytes, no NUL)");
  }
  std::string text;
  std::string canonical;
  if (!record.contains("serial")) return BadField(error, "device.serial", "missing");
  // ParseSerial may accept looser spellings and gives the canonical one back; comparing it with
  // the input admits that spelling alone. The MAC address below is held to its form in the same
  // way.
  if (!AsciiString(record["serial"], &text) || !zmtools::ParseSerial(text, &canonical) ||
      canonical != text)
    return BadField(error, "device.serial", "not a serial number (8 upper-case hexadecimal digits)");
  SetField(device->serial, text);
  if (!record.contains("mac")) return BadField(error, "device.mac", "missing");
  if (!AsciiString(record["mac"], &text) || !zmtools::ParseMac(text, &canonical) ||
      canonical != text)
    return BadField(error, "device.mac",
                    "not a MAC address (aa:bb:cc:dd:ee:ff, lower-case hexadecimal digits)");
  SetField(device->mac, text);
  if (!record.contains("dhcp")) return BadField(error, "device.dhcp", "missing");
  if (!record["dhcp"].is_boolean()) return BadField(error, "device.dhcp", "not true or false");
  device->dhcp = record["dhcp"].get<bool>() ? 1 : 0;
  // The chain stops at the first bad address, so the error names that one. Only broadcast is
  // allowed to be empty.
  return ReadAddress(record, "ip", false, device->ip, error) &&
         ReadAddress(record, "netmask", false, device->netmask, error) &&
         ReadAddress(record, "broadcast", true, device->broadcast, error);
}

// Needs request->kind set by ParseRequest. Each case checks the names of the members before it
// reads a value, so an unknown member is reported ahead of a bad value.
bool ReadMembers(const Json& line, Request* request, RequestError* error) {
  switch (request->kind) {
    case RequestKind::kScan:
      return OnlyMembers(line, {"request", "id", "interfaces", "quiet_ms"}, "", error) &&
             ReadInterfaces(line, &request->interfaces, error) &&
             ReadQuietMs(line, &request->quiet_ms, error);
    case RequestKind::kAdapters:
      return OnlyMembers(line, {"request", "id", "interfaces"}, "", error) &&
             ReadInterfaces(line, &request->interfaces, error);
    case RequestKind::kCheck:
      return OnlyMembers(line, {"request", "id", "device"}, "", error) &&
             ReadDevice(line, &request->device, error);
    case RequestKind::kConfigure:
      if (!OnlyMembers(line, {"request", "id", "device", "force"}, "", error) ||
          !ReadDevice(line, &request->device, error))
        return false;
      // Without the member, force keeps the value of a fresh Request. A number or a string is not
      // taken for a truth value.
      if (line.contains("force")) {
        if (!line["force"].is_boolean()) return BadField(error, "force", "not true or false");
        request->force = line["force"].get<bool>();
      }
      return true;
    case RequestKind::kLogLevel: {
      if (!OnlyMembers(line, {"request", "id", "level"}, "", error)) return false;
      int64_t level = 0;
      if (!line.contains("level")) return BadField(error, "level", "missing");
      // IntegerIn has held the value to the two log level limits, so the narrowing to int further
      // down loses nothing.
      if (!IntegerIn(line["level"], kMinLogLevel, kMaxLogLevel, &level))
        return BadField(error, "level", "not a whole number from -1 to 2");
      request->log_level = static_cast<int>(level);
      return true;
    }
    default:  // cancel, poll, quit
      return OnlyMembers(line, {"request", "id"}, "", error);
  }
}

// ---- Writing -------------------------------------------------------------------

std::string Written(const OrderedJson& line) {
  // ensure_ascii: everything above 0x7f as \u00XX, so the line is ASCII.
  return line.dump(-1, ' ', true) + "\n";
}

// Starts the events that answer a request. Ready and log events carry no id, and an error's id may
// be null, so their writers build the line themselves.
OrderedJson Head(EventKind kind, int64_t id) {
  OrderedJson line;
  line["event"] = EventName(kind);
  line["id"] = id;
  return line;
}

// Writes all seven members, the empty ones included, because DeviceFromJson rejects a record in
// which one is missing. Each text passes through WireText, since dump throws on bytes that are not
// valid UTF-8.
OrderedJson DeviceJson(const device_info& device) {
  OrderedJson record;
  record["product"] = WireText(FieldText(device.product));
  record["serial"] = WireText(FieldText(device.serial));
  record["mac"] = WireText(FieldText(device.mac));
  record["dhcp"] = device.dhcp != 0;
  record["ip"] = WireText(FieldText(device.ip));
  record["netmask"] = WireText(FieldText(device.netmask));
  record["broadcast"] = WireText(FieldText(device.broadcast));
  return record;
}

// AdapterFromJson needs every one of these members and takes prefix_len from 0 to 32 only, so a
// record outside these rules makes the whole event invalid at the reading end.
OrderedJson AdapterJson(const adapter_info& adapter) {
  OrderedJson record;
  record["name"] = WireText(FieldText(adapter.name));
  record["mac"] = WireText(FieldText(adapter.mac));
  record["has_ipv4"] = adapter.has_ipv4 != 0;
  record["ip"] = WireText(FieldText(adapter.ip));
  record["netmask"] = WireText(FieldText(adapter.netmask));
  record["prefix_len"] = adapter.prefix_len;
  record["use"] = AdapterUseName(adapter.use);
  record["detail"] = WireText(FieldText(adapter.detail));
  return record;
}

// Returns the object and not the finished line, so that ConfigureRequestLine can still add "force"
// behind the record.
OrderedJson DeviceRequest(RequestKind kind, int64_t id, const device_info& device) {
  OrderedJson line;
  line["request"] = RequestName(kind);
  line["id"] = id;
  line["device"] = DeviceJson(device);
  return line;
}

OrderedJson InterfacesRequest(RequestKind kind, int64_t id,
                              const std::vector<std::string>& interfaces) {
  OrderedJson line;
  line["request"] = RequestName(kind);
  line["id"] = id;
  // An empty list is expressed by leaving the member out; ReadInterfaces gives back an empty list
  // for that.
  if (!interfaces.empty()) {
    line["interfaces"] = OrderedJson::array();
    for (const std::string& name : interfaces) line["interfaces"].push_back(WireText(name));
  }
  return line;
}

// ---- Reading events ------------------------------------------------------------

bool Invalid(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

// The order of the tests matters. object comes from the wire and may be null or an array, and the
// const operator[] may be used only on an object that has the member; contains must therefore come
// before it.
bool GetText(const Json& object, const char* member, std::string* text) {
  if (!object.is_object() || !object.contains(member) || !object[member].is_string()) return false;
  return BytesFromWireText(object[member].get_ref<const std::string&>(), text);
}

template <size_t N>
bool GetField(const Json& object, const char* member, char (&field)[N]) {
  // A text too long for the field fails the whole record. It is not cut short, so a caller does
  // not mistake part of a value for the value.
  std::string text;
  return GetText(object, member, &text) && SetField(field, text);
}

bool GetInteger(const Json& object, const char* member, int64_t min, int64_t max, int64_t* value) {
  return object.is_object() && object.contains(member) && IntegerIn(object[member], min, max, value);
}

// The limits are ints themselves, so whatever GetInteger lets through fits an int and the cast is
// exact.
bool GetInt(const Json& object, const char* member, int min, int max, int* value) {
  int64_t wide = 0;
  if (!GetInteger(object, member, min, max, &wide)) return false;
  *value = static_cast<int>(wide);
  return true;
}

bool GetBool(const Json& object, const char* member, bool* value) {
  if (!object.is_object() || !object.contains(member) || !object[member].is_boolean()) return false;
  *value = object[member].get<bool>();
  return true;
}

// Fails alike for a missing member, one that is no string and a name without a row, so *value only
// receives values the table holds.
bool GetNamed(const Json& object, const char* member, const Named* table, size_t count,
              int* value) {
  std::string name;
  return GetText(object, member, &name) && ValueOf(table, count, name, value);
}

// The record is zeroed first, then filled member by member. A failure midway leaves it half
// filled; ParseEvent deals with that by throwing the whole event away.
bool DeviceFromJson(const Json& record, device_info* device) {
  *device = device_info();
  bool dhcp = false;
  if (!GetField(record, "product", device->product) || !GetField(record, "serial", device->serial) ||
      !GetField(record, "mac", device->mac) || !GetBool(record, "dhcp", &dhcp) ||
      !GetField(record, "ip", device->ip) || !GetField(record, "netmask", device->netmask) ||
      !GetField(record, "broadcast", device->broadcast))
    return false;
  device->dhcp = dhcp ? 1 : 0;
  return true;
}

bool AdapterFromJson(const Json& record, adapter_info* adapter) {
  *adapter = adapter_info();
  bool has_ipv4 = false;
  if (!GetField(record, "name", adapter->name) || !GetField(record, "mac", adapter->mac) ||
      !GetBool(record, "has_ipv4", &has_ipv4) || !GetField(record, "ip", adapter->ip) ||
      !GetField(record, "netmask", adapter->netmask) ||
      !GetInt(record, "prefix_len", 0, 32, &adapter->prefix_len) ||
      !GetNamed(record, "use", kUseNames, ZM_COUNT(kUseNames), &adapter->use) ||
      !GetField(record, "detail", adapter->detail))
    return false;
  adapter->has_ipv4 = has_ipv4 ? 1 : 0;
  return true;
}

// A record member that may be null (check's other device and adapter).
bool OptionalRecord(const Json& line, const char* member, bool (*read)(const Json&, void*),
                    void* record) {
  // Missing and null differ: the agent has to write the member, and null is how it says that there
  // is no such record. CheckEventLine writes null in that case.
  if (!line.contains(member)) return false;
  if (line[member].is_null()) return true;  // the record stays zeroed
  return read(line[member], record);
}

// Gives DeviceFromJson the signature OptionalRecord expects. The cast is right only if record
// points to a device_info, so in EventMembers reader and target must be changed together.
bool ReadDeviceRecord(const Json& j, void* record) {
  return DeviceFromJson(j, static_cast<device_info*>(record));
}

// The same for adapters: record must point to an adapter_info.
bool ReadAdapterRecord(const Json& j, void* record) {
  return AdapterFromJson(j, static_cast<adapter_info*>(record));
}

// With whole false only the two counts of a progress event are read, and the other fields stay as
// the caller set them. A scan's end must bring them all.
bool StatusFromJson(const Json& line, bool whole, scan_status* status) {
  if (!GetInt(line, "found", 0, INT32_MAX, &status->found) ||
      !GetInt(line, "ms_left", 0, INT32_MAX, &status->ms_left))
    return false;
  if (!whole) return true;
  int64_t dropped = 0;
  if (!GetNamed(line, "state", kStateNames, ZM_COUNT(kStateNames), &status->state) ||
      !GetNamed(line, "failure", kFailureNames, ZM_COUNT(kFailureNames), &status->failure) ||
      !GetField(line, "detail", status->detail) ||
      !GetInteger(line, "dropped", 0, INT64_MAX, &dropped) ||
      !GetInt(line, "adapters", 0, INT32_MAX, &status->adapters))
    return false;
  status->dropped = static_cast<unsigned long>(dropped);
  return true;
}

// Reads what each kind must have and passes over members it does not know, where requests are
// refused for them. An agent can thus add a member to an event without making it invalid for this
// reader.
bool EventMembers(const Json& line, Event* event) {
  switch (event->kind) {
    case EventKind::kReady:
      return GetInt(line, "protocol", 0, INT32_MAX, &event->protocol) &&
             GetText(line, "version", &event->version);
    case EventKind::kDevice:
    case EventKind::kLate:
      return line.contains("device") && DeviceFromJson(line["device"], &event->device) &&
             line.contains("adapter") && AdapterFromJson(line["adapter"], &event->adapter);
    case EventKind::kProgress:
      // A progress line carries no state, since it is sent while a scan runs; the state is filled
      // in here so that a caller can read status alike for progress and end.
      event->status.state = SCAN_RUNNING;
      return StatusFromJson(line, false, &event->status);
    case EventKind::kScanEnd:
      return StatusFromJson(line, true, &event->status) &&
             GetText(line, "failure_text", &event->failure_text) &&
             GetText(line, "warning_text", &event->warning_text);
    case EventKind::kPolled:
    case EventKind::kAdaptersDone:
      return GetInt(line, "count", 0, INT32_MAX, &event->count);
    case EventKind::kCheck:
      // check.other and check.adapter stay zeroed when the line has null for them, so an empty
      // serial or name is the caller's sign that none was reported.
      return GetNamed(line, "verdict", kVerdictNames, ZM_COUNT(kVerdictNames),
                      &event->check.verdict) &&
             GetField(line, "message", event->check.message) &&
             OptionalRecord(line, "other", ReadDeviceRecord, &event->check.other) &&
             OptionalRecord(line, "adapter", ReadAdapterRecord, &event->check.adapter);
    // The device goes to event->device and not into the check. Of the check only verdict and
    // message are filled, as ConfiguredEventLine sends no more of it.
    case EventKind::kConfigured:
      return line.contains("device") && DeviceFromJson(line["device"], &event->device) &&
             GetNamed(line, "verdict", kVerdictNames, ZM_COUNT(kVerdictNames),
                      &event->check.verdict) &&
             GetField(line, "message", event->check.message);
    case EventKind::kAdapter:
      return line.contains("adapter") && AdapterFromJson(line["adapter"], &event->adapter);
    case EventKind::kLogLevel:
      return GetInt(line, "level", kMinLogLevel, kMaxLogLevel, &event->level);
    case EventKind::kLog:
      // A log line's level may be any int, while the log_level event above is held to the range
      // that can be set.
      return GetInt(line, "level", INT32_MIN, INT32_MAX, &event->level) &&
             GetText(line, "text", &event->text);
    case EventKind::kError:
      // The member must be there but may be null, as for a line whose request could not be made
      // out. event->request then stays empty.
      if (!line.contains("request")) return false;
      if (!line["request"].is_null() && !GetText(line, "request", &event->request)) return false;
      return GetText(line, "reason", &event->reason) && GetText(line, "message", &event->message);
    // Reached for the kinds without a line of their own, invalid and gone, which ParseEvent turns
    // away before it calls this.
    default:
      return false;
  }
}

}  // namespace

const char* RequestName(RequestKind kind) {
  return NameOf(kRequestNames, ZM_COUNT(kRequestNames), static_cast<int>(kind), "");
}

const char* EventName(EventKind kind) {
  return NameOf(kEventNames, ZM_COUNT(kEventNames), static_cast<int>(kind), "");
}

const char* VerdictName(int verdict) {
  return NameOf(kVerdictNames, ZM_COUNT(kVerdictNames), verdict, "unknown");
}

const char* ScanStateName(int state) {
  return NameOf(kStateNames, ZM_COUNT(kStateNames), state, "unknown");
}

const char* ScanFailureName(int failure) {
  return NameOf(kFailureNames, ZM_COUNT(kFailureNames), failure, "unknown");
}

const char* AdapterUseName(int use) {
  return NameOf(kUseNames, ZM_COUNT(kUseNames), use, "unknown");
}

std::string WireText(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else {
      text += static_cast<char>(0xc0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return text;
}

// The reverse of WireText: 0xc3 0xa9 gives (3 << 6) | 0x29 = 0xe9. A character above U+00FF has no
// single byte and makes the whole text fail; *bytes is set only on success.
bool BytesFromWireText(const std::string& text, std::string* bytes) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    // Only the two-byte forms of U+0080..U+00FF.
    if ((c != 0xc2 && c != 0xc3) || i + 1 >= text.size()) return false;
    // Moves i on to the second byte, so the loop goes on behind the pair. The bound was checked
    // just before.
    const unsigned char next = static_cast<unsigned char>(text[++i]);
    // A continuation byte has 10 as its top two bits; anything else means the pair is broken.
    if ((next & 0xc0) != 0x80) return false;
    out += static_cast<char>(((c & 0x1f) << 6) | (next & 0x3f));
  }
  *bytes = out;
  return true;
}

// Checks go from the outside in: length, JSON, id, request name, members. Each stage leaves in
// *error what is known so far, so a refusal tells as much about the request as could be read. Both
// results are reset first, so nothing of an earlier line stays in them.
bool ParseRequest(const std::string& line, Request* request, RequestError* error) {
  *request = Request();
  *error = RequestError();
  // Before the parser runs, so an overlong line costs no parsing. The id is not known yet, and the
  // refusal goes out without one.
  if (line.size() > kMaxRequestLine)
    return Refuse(error, "line_too_long",
                  "a request line holds at most " + std::to_string(kMaxRequestLine) + " bytes");
  ParseWatch watch;
  const Json parsed = ParseWatched(line, &watch);
  // Syntax first: after a syntax error the notes in watch cover only part of the line.
  if (parsed.is_discarded()) return Refuse(error, "bad_json", "not a line of JSON");
  if (watch.too_deep) return Refuse(error, "bad_json", "nested deeper than any request");
  if (!watch.repeated.empty())
    return Refuse(error, "bad_json", "member \"" + Shown(watch.repeated) + "\" given twice");
  if (!parsed.is_object()) return Refuse(error, "bad_json", "not a JSON object");

  // The id first, so that every later refusal can name it.
  if (parsed.contains("id")) {
    // A bad id leaves has_id false, and ErrorEventLine then writes null instead of a number the
    // client never sent. A missing id is no error here.
    if (!IntegerIn(parsed["id"], 0, kMaxRequestId, &request->id))
      return BadField(error, "id", "not a whole number from 0 to " + std::to_string(kMaxRequestId));
    error->has_id = true;
    error->id = request->id;
  }
  if (!parsed.contains("request")) return Refuse(error, "bad_request", "no \"request\" member");
  int kind = 0;
  if (!parsed["request"].is_string() ||
      !ValueOf(kRequestNames, ZM_COUNT(kRequestNames),
               parsed["request"].get_ref<const std::string&>(), &kind)) {
    // The type is asked again because the condition above also holds for a number or an object, on
    // which get_ref would throw. Such a value is shown as an empty name.
    const std::string shown =
        parsed["request"].is_string() ? Shown(parsed["request"].get_ref<const std::string&>()) : "";
    return Refuse(error, "bad_request",
                  "unknown request \"" + shown +
                      "\" (scan, cancel, poll, check, configure, adapters, log_level, quit)");
  }
  // The cast is sound because kind came out of kRequestNames.
  request->kind = static_cast<RequestKind>(kind);
  // From here on a refusal names the request as well. The name and the id stay in *error also when
  // the request is accepted.
  error->request = RequestName(request->kind);
  return ReadMembers(parsed, request, error);
}

std::string ScanRequestLine(int64_t id, const std::vector<std::string>& interfaces, int quiet_ms) {
  OrderedJson line = InterfacesRequest(RequestKind::kScan, id, interfaces);
  // 0 stands for the default and is left out, because ReadQuietMs refuses an explicit 0.
  if (quiet_ms != 0) line["quiet_ms"] = quiet_ms;
  return Written(line);
}

// For the kinds without further members: cancel, poll and quit. Check, configure and log_level
// need more than this, and the agent's reader would refuse them as incomplete.
std::string PlainRequestLine(RequestKind kind, int64_t id) {
  OrderedJson line;
  line["request"] = RequestName(kind);
  line["id"] = id;
  return Written(line);
}

std::string CheckRequestLine(int64_t id, const device_info& device) {
  return Written(DeviceRequest(RequestKind::kCheck, id, device));
}

std::string ConfigureRequestLine(int64_t id, const device_info& device, bool force) {
  OrderedJson line = DeviceRequest(RequestKind::kConfigure, id, device);
  // Written when false too, so the line does not depend on what the reader assumes for a missing
  // member.
  line["force"] = force;
  return Written(line);
}

std::string AdaptersRequestLine(int64_t id, const std::vector<std::string>& interfaces) {
  return Written(InterfacesRequest(RequestKind::kAdapters, id, interfaces));
}

std::string LogLevelRequestLine(int64_t id, int level) {
  OrderedJson line;
  line["request"] = RequestName(RequestKind::kLogLevel);
  line["id"] = id;
  line["level"] = level;
  return Written(line);
}

// Has no id, since it answers no request: ParseEvent leaves has_id false for it. The protocol
// number lets the client compare versions before it sends anything.
std::string ReadyEventLine(const char* version) {
  OrderedJson line;
  line["event"] = EventName(EventKind::kReady);
  line["protocol"] = kProtocolVersion;
  line["version"] = WireText(version);
  return Written(line);
}

// kind is to be kDevice or kLate: EventMembers expects a device and an adapter together for these
// two only.
std::string DeviceEventLine(EventKind kind, int64_t id, const device_info& device,
                            const adapter_info& adapter) {
  OrderedJson line = Head(kind, id);
  line["device"] = DeviceJson(device);
  line["adapter"] = AdapterJson(adapter);
  return Written(line);
}

// Sends the two counts only; the reader adds the running state itself.
std::string ProgressEventLine(int64_t id, const scan_status& status) {
  OrderedJson line = Head(EventKind::kProgress, id);
  line["found"] = status.found;
  line["ms_left"] = status.ms_left;
  return Written(line);
}

// Every member is written whatever the outcome, with empty texts and the name "none" where nothing
// failed, because StatusFromJson and EventMembers take a missing one as a bad event.
std::string ScanEndEventLine(int64_t id, const scan_status& status, const std::string& failure_text,
                             const std::string& warning_text) {
  OrderedJson line = Head(EventKind::kScanEnd, id);
  line["state"] = ScanStateName(status.state);
  line["failure"] = ScanFailureName(status.failure);
  line["detail"] = WireText(FieldText(status.detail));
  line["failure_text"] = WireText(failure_text);
  line["found"] = status.found;
  line["ms_left"] = status.ms_left;
  line["dropped"] = static_cast<uint64_t>(status.dropped);
  line["warning_text"] = WireText(warning_text);
  line["adapters"] = status.adapters;
  return Written(line);
}

// Meant for kPolled and kAdaptersDone, the two kinds read with a count alone.
std::string CountEventLine(EventKind kind, int64_t id, int count) {
  OrderedJson line = Head(kind, id);
  line["count"] = count;
  return Written(line);
}

std::string CheckEventLine(int64_t id, const setup_check& check) {
  OrderedJson line = Head(EventKind::kCheck, id);
  line["verdict"] = VerdictName(check.verdict);
  line["message"] = WireText(FieldText(check.message));
  // A default-constructed value is JSON null. A record counts as absent when its key text is
  // empty: the serial for a device, the name for an adapter. OptionalRecord turns the null back
  // into a zeroed record.
  line["other"] = check.other.serial[0] != '\0' ? DeviceJson(check.other) : OrderedJson();
  line["adapter"] = check.adapter.name[0] != '\0' ? AdapterJson(check.adapter) : OrderedJson();
  return Written(line);
}

// Passes on verdict and message only; the other device and the adapter of the check are not part
// of this event.
std::string ConfiguredEventLine(int64_t id, const device_info& device, const setup_check& check) {
  OrderedJson line = Head(EventKind::kConfigured, id);
  line["device"] = DeviceJson(device);
  line["verdict"] = VerdictName(check.verdict);
  line["message"] = WireText(FieldText(check.message));
  return Written(line);
}

std::string AdapterEventLine(int64_t id, const adapter_info& adapter) {
  OrderedJson line = Head(EventKind::kAdapter, id);
  line["adapter"] = AdapterJson(adapter);
  return Written(line);
}

std::string LogLevelEventLine(int64_t id, int level) {
  OrderedJson line = Head(EventKind::kLogLevel, id);
  line["level"] = level;
  return Written(line);
}

std::string LogEventLine(int level, const char* text) {
  // A null pointer becomes an empty text, as a std::string must not be built from one.
  std::string message = text != nullptr ? text : "";
  // Takes off one line end at most. Any other in the text is escaped by dump as \n, so the event
  // still fills exactly one line.
  if (!message.empty() && message.back() == '\n') message.pop_back();
  OrderedJson line;
  line["event"] = EventName(EventKind::kLog);
  line["level"] = level;
  line["text"] = WireText(message);
  return Written(line);
}

std::string ErrorEventLine(const RequestError& error) {
  OrderedJson line;
  line["event"] = EventName(EventKind::kError);
  // null stands for an id or a request name that could not be read. ParseEvent accepts both,
  // leaving has_id false and the name empty.
  line["id"] = error.has_id ? OrderedJson(error.id) : OrderedJson();
  line["request"] = error.request.empty() ? OrderedJson() : OrderedJson(error.request);
  line["reason"] = error.reason;
  line["message"] = WireText(error.message);
  return Written(line);
}

// The kind is kInvalid from the start and becomes a real one only after name and id have passed,
// so each early return hands back an invalid event. On false, *error holds one line with at most
// the first 32 bytes of what came.
bool ParseEvent(const std::string& line, Event* event, std::string* error) {
  *event = Event();
  event->kind = EventKind::kInvalid;
  if (line.size() > kMaxEventLine) return Invalid(error, "an event line longer than the limit");
  ParseWatch watch;
  const Json parsed = ParseWatched(line, &watch);
  // All faults of form share one message here, unlike in ParseRequest, which answers a client with
  // the exact reason.
  if (parsed.is_discarded() || watch.too_deep || !watch.repeated.empty() || !parsed.is_object())
    return Invalid(error, "not an event: " + Shown(line));
  int kind = 0;
  std::string name;
  if (!GetText(parsed, "event", &name) || !ValueOf(kEventNames, ZM_COUNT(kEventNames), name, &kind) ||
      kind == static_cast<int>(EventKind::kInvalid) || kind == static_cast<int>(EventKind::kGone))
    return Invalid(error, "not an event the client knows: " + Shown(line));
  // null counts as no id, as an error event has when the faulty request could not be identified.
  if (parsed.contains("id") && !parsed["id"].is_null()) {
    if (!GetInteger(parsed, "id", 0, kMaxRequestId, &event->id))
      return Invalid(error, std::string("a ") + name + " event with a bad id");
    event->has_id = true;
  }
  event->kind = static_cast<EventKind>(kind);
  // A record may have been filled in part when a later member fails. Starting over with an empty
  // event keeps such a half-read device from the caller; the id is dropped with it.
  if (!EventMembers(parsed, event)) {
    *event = Event();
    event->kind = EventKind::kInvalid;
    return Invalid(error, std::string("a ") + name + " event with missing or bad members: " +
                              Shown(line));
  }
  return true;
}

// Takes the bytes in whatever pieces they arrive and queues a line once its end is seen. Feeding
// "ab" and then "c\nde" queues "abc" and keeps "de" in partial_ for the next call. No more than
// max_line_ bytes of an unfinished line are held.
void LineReader::Feed(const char* data, size_t size) {
  size_t start = 0;
  while (start < size) {
    const char* end = static_cast<const char*>(std::memchr(data + start, '\n', size - start));
    // The length up to the line end, or to the end of the data without one. For "ab\ncd" the first
    // round gives 2 - 0 = 2; the second starts at 3, finds no end and gives 5 - 3 = 2.
    const size_t length = (end != nullptr ? static_cast<size_t>(end - data) : size) - start;
    if (!skipping_) {
      // Cannot wrap below zero: bytes are added only when they fit, so partial_ never grows past
      // max_line_. A line of exactly max_line_ bytes is accepted, its line end not counted.
      const size_t room = max_line_ - partial_.size();
      if (length > room) {
        // The line is reported as soon as it grows too long, not at its end, and once only: with
        // skipping_ set, its remaining bytes pass without being stored.
        partial_.clear();
        skipping_ = true;
        ready_.push_back({kTooLong, std::string()});
      } else {
        partial_.append(data + start, length);
      }
    }
    if (end == nullptr) break;
    // An empty line is queued as well. For a skipped line nothing is added, as its kTooLong entry
    // is already in the queue at its proper place.
    if (!skipping_) ready_.push_back({kLine, partial_});
    partial_.clear();
    // The line end closes the overlong line too, so reading resumes cleanly with the line after
    // it.
    skipping_ = false;
    start += length + 1;
  }
}

// For the end of the input: a last line without a line end is still delivered. Input that ended
// with one leaves partial_ empty and adds no extra empty line, and a skipped line has been
// reported before. Lines already queued stay for Next.
void LineReader::Finish() {
  if (!skipping_ && !partial_.empty()) ready_.push_back({kLine, partial_});
  partial_.clear();
  skipping_ = false;
}

// Gives lines and kTooLong marks in the order they came in. With kTooLong the text is empty; with
// kNone *line is not touched.
LineReader::Result LineReader::Next(std::string* line) {
  if (ready_.empty()) return kNone;
  Item item = std::move(ready_.front());
  ready_.pop_front();
  *line = std::move(item.line);
  return item.result;
}

}  // namespace zmagent
