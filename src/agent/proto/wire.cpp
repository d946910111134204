/*
 * wire.cpp - lines as JSON, for the readers and writers of requests and
 * events alike.
 *
 * Lines are read with nlohmann's JSON parser, without exceptions: a
 * callback watches nesting and repeated members while it reads, and every
 * member is then checked for presence, type and range before it is used.
 */
#include "wire.h"

#include "textforms.h"

namespace zmagent {
namespace {

// Requests and events nest one level: a record inside the line's object,
// or the adapter names' array; the records of a batch two: objects in the
// array of the line's "devices" member, and nowhere else.
constexpr int kMaxNesting = 1;
constexpr char kRecordsMember[] = "devices";
// How much of an unknown name a message repeats.
constexpr size_t kShownNameLength = 32;

}  // namespace

Json ParseWatched(const std::string& text, ParseWatch* watch) {
  auto callback = [watch](int depth, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        watch->members.emplace_back();
        if (depth > kMaxNesting && !(depth == kMaxNesting + 1 && watch->in_records))
          watch->too_deep = true;
        break;
      case Json::parse_event_t::array_start:
        if (depth > kMaxNesting) watch->too_deep = true;
        if (depth == kMaxNesting && watch->member == kRecordsMember) watch->in_records = true;
        break;
      case Json::parse_event_t::array_end:
        if (depth == kMaxNesting) watch->in_records = false;
        break;
      case Json::parse_event_t::object_end:
        if (!watch->members.empty()) watch->members.pop_back();
        break;
      case Json::parse_event_t::key:
        if (depth == kMaxNesting && parsed.is_string())
          watch->member = parsed.get_ref<const std::string&>();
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
  return Json::parse(text, callback, false);
}

std::string Shown(const std::string& text) {
  std::string shown = zmtools::SafeText(text.substr(0, kShownNameLength));
  return text.size() > kShownNameLength ? shown + "..." : shown;
}

bool IntegerIn(const Json& value, int64_t min, int64_t max, int64_t* out) {
  if (!value.is_number_integer()) return false;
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

std::string Written(const OrderedJson& line) {
  // ensure_ascii: everything above 0x7f as \u00XX, so the line is ASCII.
  return line.dump(-1, ' ', true) + "\n";
}

const std::vector<std::string>& DeviceMembers() {
  static const std::vector<std::string> members = [] {
    std::vector<std::string> written;
    for (const zmtools::DeviceField& field : zmtools::kDeviceFields)
      written.push_back((written.empty() ? "{\"" : ",\"") + std::string(field.name) + "\":");
    return written;
  }();
  return members;
}

OrderedJson DeviceJson(const device_info& device) {
  OrderedJson record;
  for (const zmtools::DeviceField& field : zmtools::kDeviceFields) {
    if (field.kind == zmtools::FieldKind::kFlag)
      record[field.name] = zmtools::FieldFlag(device, field);
    else
      record[field.name] = WireText(zmtools::FieldString(device, field));
  }
  return record;
}

OrderedJson BatchRecordJson(const device_info& device) {
  OrderedJson record = DeviceJson(device);
  for (const zmtools::DeviceField& field : zmtools::kDeviceFields)
    if (!field.in_batch) record.erase(field.name);
  return record;
}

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
  record["link"] = AdapterLinkName(adapter.link);
  return record;
}

}  // namespace zmagent
