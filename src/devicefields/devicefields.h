/*
 * devicefields.h - the fields of the library's device record (device_info)
 * as one table: for each field its name (the JSON member of the agent's
 * lines and of zmifctl's --json, the CSV column), its heading in listings,
 * where it lies in the record, how lists compare it and which of the
 * library's filters reads it.
 *
 * Every writer and reader of device records goes through this table: the
 * agent's events and requests (also the fast ones), the list forms (CSV,
 * JSON), zmifctl's table and plan reader, the window's columns, order and
 * filters.  A new field of the record is a new row here; the forms it
 * travels in follow.  The adapter a device answered on is no field of the
 * record: the listings add it as their last column themselves.
 */
#ifndef ZMTOOLS_DEVICEFIELDS_H
#define ZMTOOLS_DEVICEFIELDS_H

#include <cstddef>
#include <string>

#include "devlink.h"

namespace zmtools {

// How a field is held in device_info.
enum class FieldKind {
  kText,  // char[size], NUL-terminated, zero behind the text
  kFlag,  // int32_t, 0 or 1
};

// How a list orders devices by the field.  A text that reads as no number
// (kHexNumber, kAddress) sorts before every one that does.
enum class FieldOrder {
  kText,       // as text, without regard to case
  kHexNumber,  // its hexadecimal digits as one number, separators passed over
  kAddress,    // an IPv4 address by its number
  kFlag,       // off before on
};

// What the agent's strict reader of a request's record asks of the field.
enum class FieldRule {
  kAnyText,         // optional; any bytes that fit, no NUL
  kSerial,          // required; 8 upper-case hexadecimal digits
  kMac,             // required; aa:bb:cc:dd:ee:ff in lower case
  kFlag,            // required; true or false
  kAddress,         // required; an IPv4 address as inet_pton reads it
  kAddressOrEmpty,  // optional; an IPv4 address or ""
};

struct DeviceField {
  const char* name;     // JSON member, CSV column: "serial"
  const char* heading;  // in a listing's heading: "Serial"
  size_t width;         // the longest text a listing shows of it
  FieldKind kind;
  size_t offset;  // in device_info
  size_t size;    // kText: the array's size, terminator included
  FieldOrder order;
  int filter;      // the device_filter_field that reads it; -1: none
  FieldRule rule;  // in a request
  const char* noun;  // kAnyText: what it is, for a refusal ("a product name")
  bool in_batch;     // a batch request's records carry it (the product: no)
  bool in_plan;      // zmifctl apply reads it from a plan; it passes over the others
  int window_width;     // its column in the window's list, in pixels; 0: none
  const char* typical;  // a typical text, which the window's column fits
};

// The table's rows, for range-for and by index.
struct DeviceFieldList {
  const DeviceField* first;
  const DeviceField* last;
  const DeviceField* begin() const { return first; }
  const DeviceField* end() const { return last; }
  size_t size() const { return static_cast<size_t>(last - first); }
  const DeviceField& operator[](size_t i) const { return first[i]; }
};

// The fields in the order every form writes them.
extern const DeviceFieldList kDeviceFields;

// The field of that name; null when none has it.
const DeviceField* FindDeviceField(const std::string& name);

// A text field's bytes (not past the field when it lacks its terminator).
const char* FieldChars(const device_info& device, const DeviceField& field);
size_t FieldLength(const device_info& device, const DeviceField& field);
std::string FieldString(const device_info& device, const DeviceField& field);
// A flag field.
bool FieldFlag(const device_info& device, const DeviceField& field);

// The field as a listing shows it: a text as it is, a flag as yes or no.
std::string FieldShown(const device_info& device, const DeviceField& field, const char* yes,
                       const char* no);

// Sets a text field: false (the field untouched) when text does not fit
// with its terminator or holds a NUL.  The bytes behind the text become zero.
bool SetFieldString(device_info* device, const DeviceField& field, const std::string& text);
bool SetFieldChars(device_info* device, const DeviceField& field, const char* text, size_t length);
void SetFieldFlag(device_info* device, const DeviceField& field, bool on);

// Points the library's filter that reads the field (DeviceField::filter)
// at text, which must outlive *filter; false (nothing set) when no filter
// reads it.
bool SetFieldFilter(device_filter* filter, const DeviceField& field, const char* text);

// The sort key of a field: a number when the text reads as one (kHexNumber:
// 1 to 16 hexadecimal digits with ':', '-' or '.' among them; kAddress:
// ipv4_from_text; kFlag always), else none.
bool FieldNumber(const device_info& device, const DeviceField& field, unsigned long long* number);

}  // namespace zmtools

#endif  // ZMTOOLS_DEVICEFIELDS_H
