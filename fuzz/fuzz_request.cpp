// libFuzzer target: one line from the caller through zmifsetup-agent's
// request reader (ParseRequest), as the agent reads it, and the same bytes
// through the client's event reader (ParseEvent) and the line cutter.
//
// Checked for every request taken: its members in range and in the
// library's forms (adapter names as zmifctl takes them, serial exactly 8
// upper-case hexadecimal digits, MAC lower case with colons, addresses as
// inet_pton writes them), every record text terminated inside its field
// with zeros behind (each record of a batch too, of which there are 1 to
// 256), and the request written again by the client's writer read back
// the same.  For every refusal: a reason the manual page names,
// a message of printable ASCII, and an error event that the client reads
// back with the same reason.  Every event line read the same by the quick
// reader of the frequent events and by the JSON reader.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>

#include "agentproto.h"
#include "textforms.h"
#include "devlink.h"
#include "fuzz_support.h"

namespace {

void check_address(const char *field, size_t size, bool may_be_empty)
{
    size_t len = check_text(field, size);
    uint32_t address = 0;
    check((may_be_empty && len == 0) || ipv4_from_text(field, &address) == 0);
}

void check_record(const struct device_info &d)
{
    check_record_identity(d);
    check_address(d.ip, sizeof d.ip, false);
    check_address(d.netmask, sizeof d.netmask, false);
    check_address(d.broadcast, sizeof d.broadcast, true);
}

// Written again as the client writes it, the request reads back the same.
void check_round_trip(const zmagent::Request &r)
{
    std::string line = zmagent::RequestLine(r);
    check(!line.empty() && line.back() == '\n');
    line.pop_back();
    zmagent::Request again;
    zmagent::RequestError error;
    check(zmagent::ParseRequest(line, &again, &error));
    check(again.kind == r.kind && again.id == r.id && again.interfaces == r.interfaces &&
          again.quiet_ms == r.quiet_ms && again.force == r.force &&
          again.log_level == r.log_level);
    check(memcmp(&again.device, &r.device, sizeof r.device) == 0);
    // A batch's records come back without their product, which the
    // client does not write.
    check(again.devices.size() == r.devices.size());
    for (size_t i = 0; i < r.devices.size(); i++) {
        struct device_info expected = r.devices[i];
        memset(expected.product, 0, sizeof expected.product);
        check(memcmp(&again.devices[i], &expected, sizeof expected) == 0);
    }
}

void check_request(const zmagent::Request &r)
{
    check(r.id >= 0 && r.id <= zmagent::kMaxRequestId);
    check(r.interfaces.size() <= (size_t)zmagent::kMaxInterfaces);
    std::set<std::string> names;
    for (const std::string &name : r.interfaces) {
        check(zmtools::ValidInterfaceName(name));
        check(names.insert(name).second);
    }
    check(r.quiet_ms == 0 || (r.quiet_ms >= zmagent::kMinQuietMs && r.quiet_ms <= zmagent::kMaxQuietMs));
    check(r.log_level >= zmagent::kMinLogLevel && r.log_level <= zmagent::kMaxLogLevel);
    // What the request table says its kind takes.
    const zmagent::RequestType &type = zmagent::TypeOf(r.kind);
    check(type.kind == r.kind);
    if (zmagent::TakesMember(type, "device"))
        check_record(r.device);
    const bool batch = zmagent::TakesMember(type, "devices");
    check(batch ? !r.devices.empty() && r.devices.size() <= (size_t)zmagent::kMaxBatchDevices
                : r.devices.empty());
    for (const struct device_info &d : r.devices)
        check_record(d);
    check_round_trip(r);
}

void check_refusal(const zmagent::RequestError &e)
{
    static const std::set<std::string> kReasons = {"bad_json", "bad_request", "bad_field",
                                                   "line_too_long"};
    check(kReasons.count(e.reason) == 1);
    check(!e.message.empty());
    for (unsigned char c : e.message)
        check(c >= 0x20 && c < 0x7f);
    // The error event as the agent writes it, read back by the client.
    std::string line = zmagent::ErrorEventLine(e);
    line.pop_back();
    zmagent::Event event;
    std::string problem;
    check(zmagent::ParseEvent(line, &event, &problem));
    check(event.kind == zmagent::EventKind::kError && event.reason == e.reason &&
          event.message == e.message && event.request == e.request && event.has_id == e.has_id);
}

void check_lines(const std::string &bytes)
{
    const size_t limit = 64;
    zmagent::LineReader reader(limit);
    reader.Feed(bytes.data(), bytes.size());
    reader.Finish();
    std::string line;
    zmagent::LineReader::Result result;
    while ((result = reader.Next(&line)) != zmagent::LineReader::kNone) {
        if (result == zmagent::LineReader::kLine) {
            check(line.size() <= limit);
            check(line.find('\n') == std::string::npos);
        }
    }
}

// The frequent events have a quicker reader, for lines as the agent
// writes them; a blank before the line leaves it to the JSON reader.  Both
// must read it alike.
void check_quick_reader(const std::string &line, const zmagent::Event &event)
{
    zmagent::Event json;
    std::string problem;
    const bool json_ok = zmagent::ParseEvent(" " + line, &json, &problem);
    check(json_ok == (event.kind != zmagent::EventKind::kInvalid));
    if (!json_ok)
        return;
    check(json.kind == event.kind && json.has_id == event.has_id && json.id == event.id);
    check(memcmp(&json.device, &event.device, sizeof json.device) == 0);
    check(memcmp(&json.adapter, &event.adapter, sizeof json.adapter) == 0);
    check(json.status.state == event.status.state && json.status.found == event.status.found &&
          json.status.ms_left == event.status.ms_left);
    check(json.level == event.level && json.text == event.text);
}

void discard_message(int, const char *) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    set_log_callback(discard_message);
    const std::string line(reinterpret_cast<const char *>(data), size);

    zmagent::Request request;
    zmagent::RequestError error;
    if (zmagent::ParseRequest(line, &request, &error))
        check_request(request);
    else
        check_refusal(error);

    zmagent::Event event;
    std::string problem;
    if (!zmagent::ParseEvent(line, &event, &problem))
        check(event.kind == zmagent::EventKind::kInvalid && !problem.empty());
    else
        check(event.kind != zmagent::EventKind::kInvalid && event.kind != zmagent::EventKind::kGone);
    check_quick_reader(line, event);

    check_lines(line);
    return 0;
}
