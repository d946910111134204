/*
 * wire.h - what the protocol's readers and writers of requests and events
 * share (internal to src/agent/proto): the names on the wire, a line read
 * as JSON with its faults watched, record fields, and the records written
 * as JSON.  Not for the agent, the client or anyone else: they use
 * agentproto.h.
 */
#ifndef ZMAGENT_WIRE_H
#define ZMAGENT_WIRE_H

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "agentproto.h"
#include "devicefields.h"
#include "textforms.h"

namespace zmagent {

using Json = nlohmann::json;
// Written members keep their order, so that "event" comes first.
using OrderedJson = nlohmann::ordered_json;

// ---- Names (names.cpp) ------------------------------------------------------------

struct Named {
  int value;
  const char* name;
};

// One table of the names a kind of value has on the wire.
struct NameTable {
  const Named* names;
  size_t count;
};

extern const NameTable kEventNames;    // EventKind
extern const NameTable kVerdictNames;  // enum setup_verdict
extern const NameTable kStateNames;    // enum scan_state
extern const NameTable kFailureNames;  // enum scan_failure
extern const NameTable kUseNames;      // enum adapter_use
extern const NameTable kLinkNames;     // enum adapter_link

// The name of value, or unknown when the table has none.
const char* NameOf(const NameTable& table, int value, const char* unknown);
// The value named name: false when the table has no such name.
bool ValueOf(const NameTable& table, const std::string& name, int* value);

// ---- Requests (requests.cpp) ------------------------------------------------------

struct RequestMembers {
  const Json& line;
};

struct RequestWriting {
  OrderedJson line;
};

// ---- The frequent events (quickevents.cpp) ----------------------------------------

// Reads a device, late, progress or log line written exactly as the agent
// writes it, into the event the JSON reader would make of it.  False (the
// event reset) for any other line, which is the JSON reader's to judge.
bool QuickEvent(const std::string& line, Event* event);

// ---- Lines as JSON (wire.cpp) -----------------------------------------------------

// What the parser's callback saw: nesting deeper than a line may have, or
// a member named twice in one object (nlohmann would keep the last).
struct ParseWatch {
  std::vector<std::set<std::string>> members;
  bool too_deep = false;
  std::string repeated;
  std::string member;       // the line's member being read
  bool in_records = false;  // inside the array of records of a batch
};

// Parses text as one JSON value; a discarded value when it is no JSON, or
// when *watch found a fault.
Json ParseWatched(const std::string& text, ParseWatch* watch);

// A member name or text from the other side, fit for a message.
std::string Shown(const std::string& text);

// An integer member within [min, max].
bool IntegerIn(const Json& value, int64_t min, int64_t max, int64_t* out);

using zmtools::FieldText;

// Copies text into a record field: false when it does not fit with its
// terminator or holds a NUL.  The bytes behind the text are zero.
template <size_t N>
bool SetField(char (&field)[N], const std::string& text) {
  if (text.size() >= N || text.find('\0') != std::string::npos) return false;
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), text.size());
  return true;
}

// The line as it goes out: ASCII, line feed included.
std::string Written(const OrderedJson& line);

// The records as requests and events carry them.
OrderedJson DeviceJson(const device_info& device);
// What comes before each field's value in a device record as DeviceJson
// writes it ("{\"product\":", ",\"serial\":", ... in the field table's
// order), for the fast reader and writer of device events.
const std::vector<std::string>& DeviceMembers();
// A record of a batch request: DeviceJson without the fields a batch
// does not carry (the product).
OrderedJson BatchRecordJson(const device_info& device);
OrderedJson AdapterJson(const adapter_info& adapter);

}  // namespace zmagent

#endif  // ZMAGENT_WIRE_H
