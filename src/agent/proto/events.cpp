/*
 * events.cpp - the agent's events: written by the agent, read back by the
 * client.  The reader takes only the members it knows, each checked for
 * presence, type and range, and passes over the rest.
 */
#include "wire.h"

namespace zmagent {
namespace {

// Starts a line with event and id; the caller appends its own members after them. That order
// matters for a progress line: QuickEvent matches it text for text, and a line in any other order
// falls back to the slower JSON reader.
OrderedJson Head(EventKind kind, int64_t id) {
  OrderedJson line;
  line["event"] = EventName(kind);
  line["id"] = id;
  return line;
}

// Returns false whatever it is given, so that a caller can set the message and fail in one return
// statement.
bool Invalid(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

// The tests run from left to right and each guards the next: indexing a const Json object by a
// member it lacks is undefined. A string with a character above U+00FF fails in BytesFromWireText.
bool GetText(const Json& object, const char* member, std::string* text) {
  if (!object.is_object() || !object.contains(member) || !object[member].is_string()) return false;
  return BytesFromWireText(object[member].get_ref<const std::string&>(), text);
}

// N is deduced from the array itself, so the size SetField works with cannot drift from the
// record's declaration. A text that does not fit fails the read instead of being cut.
template <size_t N>
bool GetField(const Json& object, const char* member, char (&field)[N]) {
  std::string text;
  return GetText(object, member, &text) && SetField(field, text);
}

bool GetInteger(const Json& object, const char* member, int64_t min, int64_t max, int64_t* value) {
  return object.is_object() && object.contains(member) && IntegerIn(object[member], min, max, value);
}

// Reads into 64 bits and narrows only after the range check, so 3000000000 is refused rather than
// wrapped to a negative int. On failure *value is left alone.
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

// Turns a word back into its number. A word that the table lacks fails the read, and with it the
// whole event.
bool GetNamed(const Json& object, const char* member, const NameTable& table, int* value) {
  std::string name;
  return GetText(object, member, &name) && ValueOf(table, name, value);
}

// Driven by the same field table as the quick reader: each field in it must be present, so a field
// added there becomes required here too. After a failure the record may be half filled; ParseEvent
// then resets the whole event.
bool DeviceFromJson(const Json& record, device_info* device) {
  *device = device_info();
  for (const zmtools::DeviceField& field : zmtools::kDeviceFields) {
    if (field.kind == zmtools::FieldKind::kFlag) {
      bool on = false;
      if (!GetBool(record, field.name, &on)) return false;
      zmtools::SetFieldFlag(device, field, on);
      continue;
    }
    std::string text;
    if (!GetText(record, field.name, &text) || !zmtools::SetFieldString(device, field, text))
      return false;
  }
  return true;
}

bool AdapterFromJson(const Json& record, adapter_info* adapter) {
  *adapter = adapter_info();
  // A JSON boolean on the wire but an int in the record, hence the detour through a local.
  bool has_ipv4 = false;
  if (!GetField(record, "name", adapter->name) || !GetField(record, "mac", adapter->mac) ||
      !GetBool(record, "has_ipv4", &has_ipv4) || !GetField(record, "ip", adapter->ip) ||
      !GetField(record, "netmask", adapter->netmask) ||
      !GetInt(record, "prefix_len", 0, 32, &adapter->prefix_len) ||
      !GetNamed(record, "use", kUseNames, &adapter->use) ||
      !GetField(record, "detail", adapter->detail))
    return false;
  // The one member that may be absent; link then keeps the value from the reset above. If present,
  // it must still be a word of kLinkNames.
  if (record.contains("link") && !GetNamed(record, "link", kLinkNames, &adapter->link))
    return false;
  adapter->has_ipv4 = has_ipv4 ? 1 : 0;
  return true;
}

// A record member that may be null (check's other device and adapter).
bool OptionalRecord(const Json& line, const char* member, bool (*read)(const Json&, void*),
                    void* record) {
  // Absent and null differ: PutCheck writes null for an empty record, so a line without the member
  // at all is malformed.
  if (!line.contains(member)) return false;
  if (line[member].is_null()) return true;  // the record stays zeroed
  return read(line[member], record);
}

// Gives DeviceFromJson the signature OptionalRecord calls through. The cast holds only if the
// record passed along is a device_info, so reader and record must be paired correctly in
// CheckFromJson.
bool ReadDeviceRecord(const Json& j, void* record) {
  return DeviceFromJson(j, static_cast<device_info*>(record));
}

bool ReadAdapterRecord(const Json& j, void* record) {
  return AdapterFromJson(j, static_cast<adapter_info*>(record));
}

// With whole false, only found and ms_left are read, which is all a progress line carries; the
// caller sets the state itself. With whole true, the rest of a scan_end line is required as well.
bool StatusFromJson(const Json& line, bool whole, scan_status* status) {
  if (!GetInt(line, "found", 0, INT32_MAX, &status->found) ||
      !GetInt(line, "ms_left", 0, INT32_MAX, &status->ms_left))
    return false;
  if (!whole) return true;
  int64_t dropped = 0;
  if (!GetNamed(line, "state", kStateNames, &status->state) ||
      !GetNamed(line, "failure", kFailureNames, &status->failure) ||
      !GetField(line, "detail", status->detail) ||
      !GetInteger(line, "dropped", 0, INT64_MAX, &dropped) ||
      !GetInt(line, "adapters", 0, INT32_MAX, &status->adapters))
    return false;
  status->dropped = static_cast<unsigned long>(dropped);
  // An agent of an earlier build does not say: it lost none.
  status->lost = 0;
  // Absent is fine and leaves 0, but a lost that is present and negative, or not an integer, fails
  // the read.
  return !line.contains("lost") || GetInt(line, "lost", 0, INT32_MAX, &status->lost);
}

// The members PutCheck writes.
bool CheckFromJson(const Json& line, setup_check* check) {
  return GetNamed(line, "verdict", kVerdictNames, &check->verdict) &&
         GetField(line, "message", check->message) &&
         OptionalRecord(line, "other", ReadDeviceRecord, &check->other) &&
         OptionalRecord(line, "adapter", ReadAdapterRecord, &check->adapter);
}

// An array of distinct record indexes below count.
bool Indexes(const Json& line, const char* member, int count, std::vector<int>* indexes) {
  // More than count entries would have to repeat an index or leave the range, so they are refused
  // at once. This also bounds the pairwise comparison below. With count 0 only an empty array
  // passes.
  if (!line.contains(member) || !line[member].is_array() ||
      line[member].size() > static_cast<size_t>(count))
    return false;
  for (const Json& item : line[member]) {
    int64_t index = 0;
    if (!IntegerIn(item, 0, count - 1, &index)) return false;
    // Compares with the indexes kept so far, so the vector must come in empty. With count 3, [0,2]
    // passes, while [0,0] and [3] fail.
    for (int known : *indexes)
      if (known == index) return false;
    indexes->push_back(static_cast<int>(index));
  }
  return true;
}

// Expects a freshly reset event with its kind already set. It may fail after filling some members,
// so the caller must discard the event on false.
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
      // The line has no state member: a progress event implies a running scan. QuickEvent sets the
      // same value, so both readers give the same event.
      event->status.state = SCAN_RUNNING;
      return StatusFromJson(line, false, &event->status);
    case EventKind::kScanEnd:
      // The failure and warning texts must be present even when empty; link_text may be missing
      // and then stays empty.
      return StatusFromJson(line, true, &event->status) &&
             GetText(line, "failure_text", &event->failure_text) &&
             GetText(line, "warning_text", &event->warning_text) &&
             (!line.contains("link_text") || GetText(line, "link_text", &event->link_text));
    case EventKind::kPolled:
    case EventKind::kAdaptersDone:
      return GetInt(line, "count", 0, INT32_MAX, &event->count);
    case EventKind::kCheck:
      return CheckFromJson(line, &event->check);
    case EventKind::kConfigured:
      // Only the verdict and message of check are filled here; its other device and adapter stay
      // zeroed, as ConfiguredEventLine does not write them.
      return line.contains("device") && DeviceFromJson(line["device"], &event->device) &&
             GetNamed(line, "verdict", kVerdictNames,
                      &event->check.verdict) &&
             GetField(line, "message", event->check.message);
    case EventKind::kBatchCheck:
      return GetInt(line, "index", 0, kMaxBatchDevices - 1, &event->index) &&
             CheckFromJson(line, &event->check);
    case EventKind::kBatchEnd:
      // The count must be read first, since it is the bound for what follows: with count 5, sent
      // may be 0 to 5 and unsent may hold distinct indexes from 0 to 4.
      return GetNamed(line, "verdict", kVerdictNames, &event->check.verdict) &&
             GetInt(line, "count", 0, kMaxBatchDevices, &event->count) &&
             GetInt(line, "sent", 0, event->count, &event->sent) &&
             Indexes(line, "unsent", event->count, &event->unsent);
    case EventKind::kAdapter:
      return line.contains("adapter") && AdapterFromJson(line["adapter"], &event->adapter);
    case EventKind::kLogLevel:
      return GetInt(line, "level", kMinLogLevel, kMaxLogLevel, &event->level);
    case EventKind::kLog:
      return GetInt(line, "level", INT32_MIN, INT32_MAX, &event->level) &&
             GetText(line, "text", &event->text);
    case EventKind::kError:
      // The member is required but may be null, which leaves request empty, the reverse of what
      // ErrorEventLine writes.
      if (!line.contains("request")) return false;
      if (!line["request"].is_null() && !GetText(line, "request", &event->request)) return false;
      return GetText(line, "reason", &event->reason) && GetText(line, "message", &event->message);
    default:
      return false;
  }
}

}  // namespace

// Built without Head because this event has no id; ParseEvent accepts that and leaves has_id
// unset.
std::string ReadyEventLine(const char* version) {
  OrderedJson line;
  line["event"] = EventName(EventKind::kReady);
  line["protocol"] = kProtocolVersion;
  line["version"] = WireText(version);
  return Written(line);
}

// DeviceEventLine and LogEventLine: quickwrite.cpp.

std::string ProgressEventLine(int64_t id, const scan_status& status) {
  OrderedJson line = Head(EventKind::kProgress, id);
  line["found"] = status.found;
  line["ms_left"] = status.ms_left;
  return Written(line);
}

std::string ScanEndEventLine(int64_t id, const scan_status& status, const std::string& failure_text,
                             const std::string& warning_text, const std::string& link_text) {
  OrderedJson line = Head(EventKind::kScanEnd, id);
  line["state"] = ScanStateName(status.state);
  line["failure"] = ScanFailureName(status.failure);
  // WireText keeps the line valid UTF-8 even if the field holds bytes above 0x7f.
  line["detail"] = WireText(FieldText(status.detail));
  line["failure_text"] = WireText(failure_text);
  line["found"] = status.found;
  line["ms_left"] = status.ms_left;
  // The width of unsigned long depends on the platform; the cast gives the JSON value one fixed
  // type.
  line["dropped"] = static_cast<uint64_t>(status.dropped);
  line["warning_text"] = WireText(warning_text);
  line["adapters"] = status.adapters;
  line["lost"] = status.lost;
  line["link_text"] = WireText(link_text);
  return Written(line);
}

// Serves polled and adapters_done, the two kinds for which EventMembers reads a count and nothing
// else.
std::string CountEventLine(EventKind kind, int64_t id, int count) {
  OrderedJson line = Head(kind, id);
  line["count"] = count;
  return Written(line);
}

namespace {

// The members of a check: verdict, message, other device and adapter.
void PutCheck(const setup_check& check, OrderedJson* line) {
  (*line)["verdict"] = VerdictName(check.verdict);
  (*line)["message"] = WireText(FieldText(check.message));
  (*line)["other"] = check.other.serial[0] != '\0' ? DeviceJson(check.other) : OrderedJson();
  (*line)["adapter"] = check.adapter.name[0] != '\0' ? AdapterJson(check.adapter) : OrderedJson();
}

}  // namespace

std::string CheckEventLine(int64_t id, const setup_check& check) {
  OrderedJson line = Head(EventKind::kCheck, id);
  PutCheck(check, &line);
  return Written(line);
}

// Writes verdict and message itself instead of calling PutCheck, which would add the other and
// adapter members that this event does not have.
std::string ConfiguredEventLine(int64_t id, const device_info& device, const setup_check& check) {
  OrderedJson line = Head(EventKind::kConfigured, id);
  line["device"] = DeviceJson(device);
  line["verdict"] = VerdictName(check.verdict);
  line["message"] = WireText(FieldText(check.message));
  return Written(line);
}

std::string BatchCheckEventLine(int64_t id, int index, const setup_check& check) {
  OrderedJson line = Head(EventKind::kBatchCheck, id);
  line["index"] = index;
  PutCheck(check, &line);
  return Written(line);
}

// The arguments must agree or ParseEvent refuses the line: count at most kMaxBatchDevices, sent at
// most count, and each index in unsent below count and listed once.
std::string BatchEndEventLine(int64_t id, int verdict, int count, int sent,
                              const std::vector<int>& unsent) {
  OrderedJson line = Head(EventKind::kBatchEnd, id);
  line["verdict"] = VerdictName(verdict);
  line["count"] = count;
  line["sent"] = sent;
  line["unsent"] = unsent;
  return Written(line);
}

std::string AdapterEventLine(int64_t id, const adapter_info& adapter) {
  OrderedJson line = Head(EventKind::kAdapter, id);
  line["adapter"] = AdapterJson(adapter);
  return Written(line);
}

// The client refuses a level outside kMinLogLevel to kMaxLogLevel, whereas the level of a log
// event may be any int.
std::string LogLevelEventLine(int64_t id, int level) {
  OrderedJson line = Head(EventKind::kLogLevel, id);
  line["level"] = level;
  return Written(line);
}

std::string ErrorEventLine(const RequestError& error) {
  OrderedJson line;
  line["event"] = EventName(EventKind::kError);
  // A default OrderedJson is null, which ParseEvent reads as no id. Writing 0 instead would name a
  // valid id.
  line["id"] = error.has_id ? OrderedJson(error.id) : OrderedJson();
  line["request"] = error.request.empty() ? OrderedJson() : OrderedJson(error.request);
  line["reason"] = error.reason;
  line["message"] = WireText(error.message);
  return Written(line);
}

bool ParseEvent(const std::string& line, Event* event, std::string* error) {
  if (QuickEvent(line, event)) return true;
  *event = Event();
  event->kind = EventKind::kInvalid;
  // Checked before ParseWatched, so the JSON parser never works on a line above the limit.
  if (line.size() > kMaxEventLine) return Invalid(error, "an event line longer than the limit");
  ParseWatch watch;
  const Json parsed = ParseWatched(line, &watch);
  // A repeated member is refused because it would be unclear which of its values counts.
  if (parsed.is_discarded() || watch.too_deep || !watch.repeated.empty() || !parsed.is_object())
    return Invalid(error, "not an event: " + Shown(line));
  int kind = 0;
  std::string name;
  // The words invalid and gone are in the name table, so ValueOf finds them; they must be turned
  // away here, as no line may claim those kinds.
  if (!GetText(parsed, "event", &name) || !ValueOf(kEventNames, name, &kind) ||
      kind == static_cast<int>(EventKind::kInvalid) || kind == static_cast<int>(EventKind::kGone))
    return Invalid(error, "not an event the client knows: " + Shown(line));
  if (parsed.contains("id") && !parsed["id"].is_null()) {
    if (!GetInteger(parsed, "id", 0, kMaxRequestId, &event->id))
      return Invalid(error, std::string("a ") + name + " event with a bad id");
    event->has_id = true;
  }
  // Set only now, so the failures above leave the kind at kInvalid, and set before EventMembers,
  // which switches on it.
  event->kind = static_cast<EventKind>(kind);
  // A failed read may have filled some members, so the event is reset, id included.
  if (!EventMembers(parsed, event)) {
    *event = Event();
    event->kind = EventKind::kInvalid;
    return Invalid(error, std::string("a ") + name + " event with missing or bad members: " +
                              Shown(line));
  }
  return true;
}

}  // namespace zmagent
