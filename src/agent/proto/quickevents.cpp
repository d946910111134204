/*
 * quickevents.cpp - the events a scan brings by the thousand (device,
 * late, progress, log) read without building a JSON value.
 *
 * A scan of 10,000 devices writes some 100,000 such lines, and the JSON
 * parser costs the client about 25,000 instructions a line.  This reader
 * takes a line only when it is written exactly as the agent writes it:
 * its members in the agent's order, no whitespace, integers without sign
 * or fraction (a log level may be negative), strings of printable ASCII
 * and the escapes the agent writes.  Whatever else it meets, it leaves the
 * line to the JSON reader, which then accepts or refuses it as before; so
 * every line it accepts is one the JSON reader accepts too, read into the
 * same event (the agent tests compare the two on lines of every kind).
 */
#include <climits>
#include <cstring>

#include "wire.h"

namespace zmagent {
namespace {

// The unread rest of a line.
struct Cursor {
  const char* at;
  const char* end;
};

bool Literal(Cursor* c, const char* text) {
  const size_t length = std::strlen(text);
  if (static_cast<size_t>(c->end - c->at) < length || std::memcmp(c->at, text, length) != 0)
    return false;
  c->at += length;
  return true;
}

int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

// One byte of a string's content: a printable ASCII character or an
// escape of a code point up to 0xff.  False at the closing quote, or at
// anything this reader leaves to the JSON reader.
bool NextByte(Cursor* c, char* byte) {
  if (c->at >= c->end) return false;
  const char first = *c->at;
  if (first == '"') return false;
  if (first != '\\') {
    if (first < 0x20 || first > 0x7e) return false;
    *byte = first;
    c->at++;
    return true;
  }
  if (c->end - c->at < 2) return false;
  const char kind = c->at[1];
  const char* simple = std::strchr("\"\\/bfnrt", kind);
  if (simple != nullptr && kind != '\0') {
    static const char kBytes[] = "\"\\/\b\f\n\r\t";
    *byte = kBytes[simple - "\"\\/bfnrt"];
    c->at += 2;
    return true;
  }
  if (kind != 'u' || c->end - c->at < 6) return false;
  int value = 0;
  for (int i = 2; i < 6; i++) {
    const int digit = HexValue(c->at[i]);
    if (digit < 0) return false;
    value = value * 16 + digit;
  }
  if (value > 0xff) return false;
  *byte = static_cast<char>(value);
  c->at += 6;
  return true;
}

// A string into *bytes; false unless it ends with its quote.
bool Text(Cursor* c, std::string* bytes) {
  if (!Literal(c, "\"")) return false;
  bytes->clear();
  char byte;
  while (NextByte(c, &byte)) bytes->push_back(byte);
  return Literal(c, "\"");
}

// A string into a record field of size bytes: as SetField takes it, no
// NUL and room for the terminator; the field was zero before.
bool Field(Cursor* c, const char* member, char* field, size_t size) {
  if (!Literal(c, member) || !Literal(c, "\"")) return false;
  size_t length = 0;
  char byte;
  while (NextByte(c, &byte)) {
    if (byte == '\0' || length + 1 >= size) return false;
    field[length++] = byte;
  }
  return Literal(c, "\"");
}

template <size_t N>
bool Field(Cursor* c, const char* member, char (&field)[N]) {
  return Field(c, member, field, N);
}

bool Bool(Cursor* c, const char* member, int* value) {
  if (!Literal(c, member)) return false;
  if (Literal(c, "true")) {
    *value = 1;
    return true;
  }
  *value = 0;
  return Literal(c, "false");
}

// An integer within [min, max], min at most 0: an optional minus and
// digits without a leading zero, no fraction or exponent after them.
bool Integer(Cursor* c, const char* member, int64_t min, int64_t max, int64_t* value) {
  if (!Literal(c, member)) return false;
  const bool negative = Literal(c, "-");
  const char* first = c->at;
  int64_t magnitude = 0;
  while (c->at < c->end && *c->at >= '0' && *c->at <= '9' && c->at - first < 18)
    magnitude = magnitude * 10 + (*c->at++ - '0');
  const size_t digits = static_cast<size_t>(c->at - first);
  if (digits == 0 || (digits > 1 && *first == '0') || (negative && magnitude == 0)) return false;
  if (c->at < c->end &&
      ((*c->at >= '0' && *c->at <= '9') || *c->at == '.' || *c->at == 'e' || *c->at == 'E'))
    return false;
  const int64_t signed_value = negative ? -magnitude : magnitude;
  if (signed_value < min || signed_value > max) return false;
  *value = signed_value;
  return true;
}

bool Int(Cursor* c, const char* member, int min, int max, int* value) {
  int64_t wide = 0;
  if (!Integer(c, member, min, max, &wide)) return false;
  *value = static_cast<int>(wide);
  return true;
}

bool Named(Cursor* c, const char* member, const NameTable& table, int* value) {
  std::string name;
  return Literal(c, member) && Text(c, &name) && ValueOf(table, name, value);
}

bool Id(Cursor* c, Event* event) {
  if (!Integer(c, ",\"id\":", 0, kMaxRequestId, &event->id)) return false;
  event->has_id = true;
  return true;
}

// The records as DeviceJson and AdapterJson write them.
bool Device(Cursor* c, device_info* device) {
  const std::vector<std::string>& members = DeviceMembers();
  for (size_t i = 0; i < zmtools::kDeviceFields.size(); i++) {
    const zmtools::DeviceField& field = zmtools::kDeviceFields[i];
    const char* member = members[i].c_str();
    if (field.kind == zmtools::FieldKind::kFlag) {
      int on = 0;
      if (!Bool(c, member, &on)) return false;
      zmtools::SetFieldFlag(device, field, on != 0);
    } else if (!Field(c, member, reinterpret_cast<char*>(device) + field.offset, field.size)) {
      return false;
    }
  }
  return Literal(c, "}");
}

bool Adapter(Cursor* c, adapter_info* adapter) {
  return Field(c, "{\"name\":", adapter->name) && Field(c, ",\"mac\":", adapter->mac) &&
         Bool(c, ",\"has_ipv4\":", &adapter->has_ipv4) && Field(c, ",\"ip\":", adapter->ip) &&
         Field(c, ",\"netmask\":", adapter->netmask) &&
         Int(c, ",\"prefix_len\":", 0, 32, &adapter->prefix_len) &&
         Named(c, ",\"use\":", kUseNames, &adapter->use) &&
         Field(c, ",\"detail\":", adapter->detail) &&
         Named(c, ",\"link\":", kLinkNames, &adapter->link) && Literal(c, "}");
}

bool Members(Cursor* c, Event* event) {
  if (Literal(c, "device\"")) event->kind = EventKind::kDevice;
  if (event->kind == EventKind::kInvalid && Literal(c, "late\"")) event->kind = EventKind::kLate;
  if (event->kind == EventKind::kDevice || event->kind == EventKind::kLate) {
    return Id(c, event) && Literal(c, ",\"device\":") && Device(c, &event->device) &&
           Literal(c, ",\"adapter\":") && Adapter(c, &event->adapter);
  }
  if (Literal(c, "progress\"")) {
    event->kind = EventKind::kProgress;
    event->status.state = SCAN_RUNNING;
    return Id(c, event) && Int(c, ",\"found\":", 0, INT32_MAX, &event->status.found) &&
           Int(c, ",\"ms_left\":", 0, INT32_MAX, &event->status.ms_left);
  }
  if (Literal(c, "log\"")) {
    event->kind = EventKind::kLog;
    return Int(c, ",\"level\":", INT32_MIN, INT32_MAX, &event->level) && Literal(c, ",\"text\":") &&
           Text(c, &event->text);
  }
  return false;
}

}  // namespace

bool QuickEvent(const std::string& line, Event* event) {
  Cursor c = {line.data(), line.data() + line.size()};
  *event = Event();
  if (Literal(&c, "{\"event\":\"") && Members(&c, event) && Literal(&c, "}") && c.at == c.end)
    return true;
  *event = Event();
  return false;
}

}  // namespace zmagent
