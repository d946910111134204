/*
 * devicefields.cpp - the table of the device record's fields.
 */
#include "devicefields.h"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace zmtools {

namespace {

// Reads and writes the members of a device record through table rows instead of by name. A row
// carries a byte offset and a size; FieldChars turns the offset into a pointer, the text, flag and
// sort-key readers build on it, and the setters write at the same offset. A caller takes a row
// from kDeviceFields or FindDeviceField and passes it along with a record. The flag functions
// expect a kFlag row, and a row's rule is stored here but not applied.
#define ZM_TEXT(member) FieldKind::kText, offsetof(device_info, member), sizeof(device_info::member)
#define ZM_FLAG(member) FieldKind::kFlag, offsetof(device_info, member), sizeof(device_info::member)

// name, heading, width, kind/offset/size, order, filter, rule, noun, in_batch, in_plan,
// window width and typical text.
const DeviceField kFieldRows[] = {
    {"product", "Product", 16, ZM_TEXT(product), FieldOrder::kText, FILTER_PRODUCT,
     FieldRule::kAnyText, "a product name", false, false, 100, "FAR CHANT4"},
    {"serial", "Serial", 8, ZM_TEXT(serial), FieldOrder::kHexNumber, FILTER_SERIAL,
     FieldRule::kSerial, "a serial number", true, true, 70, "0E000318"},
    {"mac", "MAC", 17, ZM_TEXT(mac), FieldOrder::kHexNumber, FILTER_MAC, FieldRule::kMac,
     "a MAC address", true, true, 110, "02:00:5e:10:00:00"},
    {"dhcp", "DHCP", 4, ZM_FLAG(dhcp), FieldOrder::kFlag, -1, FieldRule::kFlag, "DHCP", true, true,
     50, "DHCP"},
    {"ip", "IPv4", 15, ZM_TEXT(ip), FieldOrder::kAddress, FILTER_IP, FieldRule::kAddress,
     "an IPv4 address", true, true, 100, "198.168.100.100"},
    {"netmask", "Mask", 15, ZM_TEXT(netmask), FieldOrder::kAddress, -1, FieldRule::kAddress,
     "a network mask", true, true, 100, "255.255.255.0"},
    {"broadcast", "Broadcast", 15, ZM_TEXT(broadcast), FieldOrder::kAddress, -1,
     FieldRule::kAddressOrEmpty, "a broadcast address", true, true, 0, ""},
};

#undef ZM_TEXT
#undef ZM_FLAG

}  // namespace

// The end is worked out from the array's size, so an added row is included without another edit.
const DeviceFieldList kDeviceFields = {kFieldRows,
                                       kFieldRows + sizeof kFieldRows / sizeof kFieldRows[0]};

const DeviceField* FindDeviceField(const std::string& name) {
  for (const DeviceField& field : kDeviceFields)
    if (name == field.name) return &field;
  return nullptr;
}

// Points into the record itself, so the result is good only while the record lives.
const char* FieldChars(const device_info& device, const DeviceField& field) {
  return reinterpret_cast<const char*>(&device) + field.offset;
}

size_t FieldLength(const device_info& device, const DeviceField& field) {
  return strnlen(FieldChars(device, field), field.size);
}

std::string FieldString(const device_info& device, const DeviceField& field) {
  return std::string(FieldChars(device, field), FieldLength(device, field));
}

bool FieldFlag(const device_info& device, const DeviceField& field) {
  int32_t value = 0;
  // Copied out because a char pointer may not be read as an int32_t directly; any value but 0
  // counts as on.
  std::memcpy(&value, FieldChars(device, field), sizeof value);
  return value != 0;
}

std::string FieldShown(const device_info& device, const DeviceField& field, const char* yes,
                       const char* no) {
  if (field.kind == FieldKind::kFlag) return FieldFlag(device, field) ? yes : no;
  return FieldString(device, field);
}

bool SetFieldChars(device_info* device, const DeviceField& field, const char* text,
                   size_t length) {
  // The length must stay below the size to leave room for the NUL: an array of 9 takes at most 8
  // characters. Everything is checked before the first write.
  if (field.kind != FieldKind::kText || length >= field.size ||
      std::memchr(text, '\0', length) != nullptr)
    return false;
  char* bytes = reinterpret_cast<char*>(device) + field.offset;
  // Clearing the whole array supplies the terminator and removes the rest of a longer old text. It
  // also means that text must not point into this same field.
  std::memset(bytes, 0, field.size);
  std::memcpy(bytes, text, length);
  return true;
}

bool SetFieldString(device_info* device, const DeviceField& field, const std::string& text) {
  return SetFieldChars(device, field, text.data(), text.size());
}

void SetFieldFlag(device_info* device, const DeviceField& field, bool on) {
  const int32_t value = on ? 1 : 0;
  std::memcpy(reinterpret_cast<char*>(device) + field.offset, &value, sizeof value);
}

bool SetFieldFilter(device_filter* filter, const DeviceField& field, const char* text) {
  switch (field.filter) {
    case FILTER_PRODUCT: filter->product = text; return true;
    case FILTER_SERIAL: filter->serial = text; return true;
    case FILTER_MAC: filter->mac = text; return true;
    case FILTER_IP: filter->ip = text; return true;
    // Rows with filter -1, such as dhcp and netmask, end here.
    default: return false;
  }
}

namespace {

// The hexadecimal digits of a text as one number (a serial, or a MAC with
// its separators); false when there are none or too many, or another
// character than a separator is among them.
bool HexNumber(const char* text, size_t length, unsigned long long* number) {
  unsigned long long value = 0;
  int digits = 0;
  for (size_t i = 0; i < length; i++) {
    // The ctype functions are undefined for negative values, which a plain char may hold.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ':' || c == '-' || c == '.') continue;
    // Sixteen digits of 4 bits fill 64 bits, so the value cannot overflow.
    if (!std::isxdigit(c) || ++digits > 16) return false;
    // "1F" gives 1, then 1 * 16 + 15 = 31.
    value = value * 16 + (std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
  }
  *number = value;
  // An empty text or one of separators alone has no digits, so it is no number, although *number
  // was set to 0.
  return digits > 0;
}

}  // namespace

bool FieldNumber(const device_info& device, const DeviceField& field, unsigned long long* number) {
  switch (field.order) {
    case FieldOrder::kFlag:
      *number = FieldFlag(device, field) ? 1 : 0;
      return true;
    case FieldOrder::kHexNumber:
      return HexNumber(FieldChars(device, field), FieldLength(device, field), number);
    case FieldOrder::kAddress: {
      // The copy is terminated even when the field's array is full.
      const std::string text = FieldString(device, field);
      uint32_t address = 0;
      if (ipv4_from_text(text.c_str(), &address) != 0) return false;
      *number = address;
      return true;
    }
    case FieldOrder::kText:
      break;
  }
  return false;
}

}  // namespace zmtools
