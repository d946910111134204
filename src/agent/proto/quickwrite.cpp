/*
 * quickwrite.cpp - the events a scan brings by the thousand (device, late,
 * log) written without building a JSON value.
 *
 * A scan of 10,000 devices with log level 2 writes some 90,000 such
 * lines; through a JSON value each cost the agent about as much as reading
 * the answer that brought it, ten times over.  These writers give the very
 * bytes the JSON writer gives (Written): members in the same order, no
 * whitespace, a record's text as its bytes taken for code points U+0000 to
 * U+00FF, and everything outside printable ASCII escaped as the JSON
 * writer escapes it (the agent tests compare the two).
 */
#include <cstdio>
#include <cstring>

#include "wire.h"

namespace zmagent {
namespace {

// The text as a JSON string with ensure_ascii's escapes.
void AppendString(std::string* out, const char* bytes, size_t length) {
  out->push_back('"');
  for (size_t i = 0; i < length; i++) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    switch (c) {
      case '"': out->append("\\\""); continue;
      case '\\': out->append("\\\\"); continue;
      case '\b': out->append("\\b"); continue;
      case '\f': out->append("\\f"); continue;
      case '\n': out->append("\\n"); continue;
      case '\r': out->append("\\r"); continue;
      case '\t': out->append("\\t"); continue;
      default: break;
    }
    if (c >= 0x20 && c < 0x7f) {
      out->push_back(static_cast<char>(c));
    } else {
      char escape[7];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out->append(escape, 6);
    }
  }
  out->push_back('"');
}

template <size_t N>
void AppendField(std::string* out, const char* name, const char (&field)[N]) {
  out->append(name);
  AppendString(out, field, strnlen(field, N));
}

void AppendInteger(std::string* out, const char* name, long long value) {
  char digits[24];
  const int length = std::snprintf(digits, sizeof digits, "%lld", value);
  out->append(name);
  out->append(digits, static_cast<size_t>(length));
}

void AppendBool(std::string* out, const char* name, bool value) {
  out->append(name);
  out->append(value ? "true" : "false");
}

void AppendName(std::string* out, const char* name, const char* value) {
  out->append(name);
  AppendString(out, value, std::strlen(value));
}

}  // namespace

std::string DeviceEventLine(EventKind kind, int64_t id, const device_info& device,
                            const adapter_info& adapter) {
  std::string line;
  line.reserve(400);
  AppendName(&line, "{\"event\":", EventName(kind));
  AppendInteger(&line, ",\"id\":", id);
  line.append(",\"device\":");
  const std::vector<std::string>& members = DeviceMembers();
  for (size_t i = 0; i < zmtools::kDeviceFields.size(); i++) {
    const zmtools::DeviceField& field = zmtools::kDeviceFields[i];
    line.append(members[i]);
    if (field.kind == zmtools::FieldKind::kFlag)
      line.append(zmtools::FieldFlag(device, field) ? "true" : "false");
    else
      AppendString(&line, zmtools::FieldChars(device, field), zmtools::FieldLength(device, field));
  }
  AppendField(&line, "},\"adapter\":{\"name\":", adapter.name);
  AppendField(&line, ",\"mac\":", adapter.mac);
  AppendBool(&line, ",\"has_ipv4\":", adapter.has_ipv4 != 0);
  AppendField(&line, ",\"ip\":", adapter.ip);
  AppendField(&line, ",\"netmask\":", adapter.netmask);
  AppendInteger(&line, ",\"prefix_len\":", adapter.prefix_len);
  AppendName(&line, ",\"use\":", AdapterUseName(adapter.use));
  AppendField(&line, ",\"detail\":", adapter.detail);
  AppendName(&line, ",\"link\":", AdapterLinkName(adapter.link));
  line.append("}}\n");
  return line;
}

std::string LogEventLine(int level, const char* text) {
  size_t length = text != nullptr ? std::strlen(text) : 0;
  if (length > 0 && text[length - 1] == '\n') length--;
  std::string line;
  line.reserve(length + 40);
  AppendName(&line, "{\"event\":", EventName(EventKind::kLog));
  AppendInteger(&line, ",\"level\":", level);
  line.append(",\"text\":");
  AppendString(&line, text != nullptr ? text : "", length);
  line.append("}\n");
  return line;
}

}  // namespace zmagent
