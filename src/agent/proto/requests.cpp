/*
 * requests.cpp - the caller's requests: read and checked by the agent,
 * written by the client.
 *
 * Values take the forms the shared text forms accept (textforms.h), and
 * only the canonical spelling of each, since a program, not a person,
 * writes them.  Whatever is refused never reaches the library.
 */
#include <initializer_list>

#include "textforms.h"
#include "wire.h"

namespace zmagent {
namespace {

bool Refuse(RequestError* error, const char* reason, const std::string& message) {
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
  for (unsigned char c : s)
    if (c < 0x20 || c >= 0x7f) return false;
  *text = s;
  return true;
}

bool ReadInterfaces(const Json& line, std::vector<std::string>* interfaces, RequestError* error) {
  if (!line.contains("interfaces")) return true;
  const Json& list = line["interfaces"];
  if (!list.is_array()) return BadField(error, "interfaces", "not an array of adapter names");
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
// record names the record in messages ("device", "devices[3]").
bool ReadAddress(const Json& device, const std::string& record, const char* member,
                 bool may_be_empty, char (&field)[16], RequestError* error) {
  const std::string where = record + "." + member;
  if (!device.contains(member)) {
    if (may_be_empty) return true;
    return BadField(error, where, "missing");
  }
  std::string text;
  uint32_t address = 0;
  if (!AsciiString(device[member], &text) ||
      !((may_be_empty && text.empty()) || zmtools::ParseIpv4(text, &address)))
    return BadField(error, where,
                    "not an IPv4 address (four numbers 0 to 255 joined by dots, without "
                    "leading zeros)");
  SetField(field, text);
  return true;
}

// One device record; where names it in messages ("device", "devices[3]").
bool ReadRecord(const Json& record, const std::string& where, device_info* device,
                RequestError* error) {
  if (!record.is_object()) return BadField(error, where, "not an object");
  if (!OnlyMembers(record, {"product", "serial", "mac", "dhcp", "ip", "netmask", "broadcast"},
                   where, error))
    return false;
  *device = device_info();

  if (record.contains("product")) {
    std::string product;
    if (!record["product"].is_string() ||
        !BytesFromWireText(record["product"].get_ref<const std::string&>(), &product) ||
        !SetField(device->product, product))
      return BadField(error, where + ".product", "not a product name (at most 16 bytes, no NUL)");
  }
  std::string text;
  std::string canonical;
  if (!record.contains("serial")) return BadField(error, where + ".serial", "missing");
  if (!AsciiString(record["serial"], &text) || !zmtools::ParseSerial(text, &canonical) ||
      canonical != text)
    return BadField(error, where + ".serial",
                    "not a serial number (8 upper-case hexadecimal digits)");
  SetField(device->serial, text);
  if (!record.contains("mac")) return BadField(error, where + ".mac", "missing");
  if (!AsciiString(record["mac"], &text) || !zmtools::ParseMac(text, &canonical) ||
      canonical != text)
    return BadField(error, where + ".mac",
                    "not a MAC address (aa:bb:cc:dd:ee:ff, lower-case hexadecimal digits)");
  SetField(device->mac, text);
  if (!record.contains("dhcp")) return BadField(error, where + ".dhcp", "missing");
  if (!record["dhcp"].is_boolean()) return BadField(error, where + ".dhcp", "not true or false");
  device->dhcp = record["dhcp"].get<bool>() ? 1 : 0;
  return ReadAddress(record, where, "ip", false, device->ip, error) &&
         ReadAddress(record, where, "netmask", false, device->netmask, error) &&
         ReadAddress(record, where, "broadcast", true, device->broadcast, error);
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
  if (list.size() > static_cast<size_t>(kMaxBatchDevices))
    return BadField(error, "devices", "more than " + std::to_string(kMaxBatchDevices) + " records");
  devices->resize(list.size());
  for (size_t i = 0; i < list.size(); i++)
    if (!ReadRecord(list[i], "devices[" + std::to_string(i) + "]", &(*devices)[i], error)) {
      devices->clear();
      return false;
    }
  return true;
}

bool ReadForce(const Json& line, bool* force, RequestError* error) {
  if (!line.contains("force")) return true;
  if (!line["force"].is_boolean()) return BadField(error, "force", "not true or false");
  *force = line["force"].get<bool>();
  return true;
}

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
      return OnlyMembers(line, {"request", "id", "device", "force"}, "", error) &&
             ReadDevice(line, &request->device, error) && ReadForce(line, &request->force, error);
    case RequestKind::kCheckBatch:
      return OnlyMembers(line, {"request", "id", "devices"}, "", error) &&
             ReadDevices(line, &request->devices, error);
    case RequestKind::kConfigureBatch:
      return OnlyMembers(line, {"request", "id", "devices", "force"}, "", error) &&
             ReadDevices(line, &request->devices, error) && ReadForce(line, &request->force, error);
    case RequestKind::kLogLevel: {
      if (!OnlyMembers(line, {"request", "id", "level"}, "", error)) return false;
      int64_t level = 0;
      if (!line.contains("level")) return BadField(error, "level", "missing");
      if (!IntegerIn(line["level"], kMinLogLevel, kMaxLogLevel, &level))
        return BadField(error, "level", "not a whole number from -1 to 2");
      request->log_level = static_cast<int>(level);
      return true;
    }
    default:  // cancel, poll, quit
      return OnlyMembers(line, {"request", "id"}, "", error);
  }
}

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
  if (!interfaces.empty()) {
    line["interfaces"] = OrderedJson::array();
    for (const std::string& name : interfaces) line["interfaces"].push_back(WireText(name));
  }
  return line;
}

}  // namespace

bool ParseRequest(const std::string& line, Request* request, RequestError* error) {
  *request = Request();
  *error = RequestError();
  if (line.size() > kMaxRequestLine)
    return Refuse(error, "line_too_long",
                  "a request line holds at most " + std::to_string(kMaxRequestLine) + " bytes");
  // The JSON reader takes a NUL for the end of its input: what follows it
  // would go unread, and unchecked.
  if (line.find('\0') != std::string::npos)
    return Refuse(error, "bad_json", "a NUL byte in the line: no request holds one");
  ParseWatch watch;
  const Json parsed = ParseWatched(line, &watch);
  if (parsed.is_discarded()) return Refuse(error, "bad_json", "not a line of JSON");
  if (watch.too_deep) return Refuse(error, "bad_json", "nested deeper than any request");
  if (!watch.repeated.empty())
    return Refuse(error, "bad_json", "member \"" + Shown(watch.repeated) + "\" given twice");
  if (!parsed.is_object()) return Refuse(error, "bad_json", "not a JSON object");

  // The id first, so that every later refusal can name it.
  if (parsed.contains("id")) {
    if (!IntegerIn(parsed["id"], 0, kMaxRequestId, &request->id))
      return BadField(error, "id", "not a whole number from 0 to " + std::to_string(kMaxRequestId));
    error->has_id = true;
    error->id = request->id;
  }
  if (!parsed.contains("request")) return Refuse(error, "bad_request", "no \"request\" member");
  int kind = 0;
  if (!parsed["request"].is_string() ||
      !ValueOf(kRequestNames,
               parsed["request"].get_ref<const std::string&>(), &kind)) {
    const std::string shown =
        parsed["request"].is_string() ? Shown(parsed["request"].get_ref<const std::string&>()) : "";
    return Refuse(error, "bad_request",
                  "unknown request \"" + shown +
                      "\" (scan, cancel, poll, check, configure, check_batch, configure_batch, "
                      "adapters, log_level, quit)");
  }
  request->kind = static_cast<RequestKind>(kind);
  error->request = RequestName(request->kind);
  return ReadMembers(parsed, request, error);
}

std::string ScanRequestLine(int64_t id, const std::vector<std::string>& interfaces, int quiet_ms) {
  OrderedJson line = InterfacesRequest(RequestKind::kScan, id, interfaces);
  if (quiet_ms != 0) line["quiet_ms"] = quiet_ms;
  return Written(line);
}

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
  line["force"] = force;
  return Written(line);
}

namespace {

OrderedJson BatchRequest(RequestKind kind, int64_t id, const std::vector<device_info>& devices) {
  OrderedJson line;
  line["request"] = RequestName(kind);
  line["id"] = id;
  line["devices"] = OrderedJson::array();
  for (const device_info& device : devices) line["devices"].push_back(BatchRecordJson(device));
  return line;
}

}  // namespace

std::string CheckBatchRequestLine(int64_t id, const std::vector<device_info>& devices) {
  return Written(BatchRequest(RequestKind::kCheckBatch, id, devices));
}

std::string ConfigureBatchRequestLine(int64_t id, const std::vector<device_info>& devices,
                                      bool force) {
  OrderedJson line = BatchRequest(RequestKind::kConfigureBatch, id, devices);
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

}  // namespace zmagent
