/*
 * agentproto.h - the line protocol between zmifsetup-agent, which holds
 * the capture right, and the program that drives it (the window).
 *
 * Each side writes one JSON object per line.  The caller's lines are
 * requests: {"request":"scan","id":1,...}.  The agent's lines are events:
 * {"event":"device","id":1,...}.  The tables of both are in the agent's
 * manual page (src/agent/server/zmifsetup-agent.8); this file is
 * their one home in code: the agent reads requests and writes events with
 * it, the client (src/agent/client) writes requests and reads events with
 * it, and the fuzzer drives its readers.  One file per concern carries it
 * out: the names on the wire (names.cpp), the requests with their one
 * table (requests.cpp; see "The request table" below),
 * the events (events.cpp; the frequent ones read quickly by
 * quickevents.cpp) and the line reader (linereader.cpp), with what
 * the requests and events share in wire.h.
 *
 * The caller is not trusted.  ParseRequest takes only what the agent
 * offers, in the library's own forms, and refuses everything else with a
 * reason and a message; nothing it refuses reaches the library.
 *
 * Texts from the wire (a product name is whatever bytes a device sent)
 * travel as JSON strings in which each byte is the code point of the same
 * value (0x00..0xff), so that any bytes survive the trip and every line
 * is valid JSON in plain ASCII.
 */
#ifndef ZMAGENT_AGENTPROTO_H
#define ZMAGENT_AGENTPROTO_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "devlink.h"

namespace zmagent {

// ---- Limits -------------------------------------------------------------------

constexpr int kProtocolVersion = 1;
// Set-ups one batch request may carry (check_batch, configure_batch).
constexpr int kMaxBatchDevices = 256;
// A request line, without its line feed.  A batch of kMaxBatchDevices
// records as the client writes them (without product) is under 40 KiB;
// every other request under 1 KiB.
constexpr size_t kMaxRequestLine = 65536;
// An event line, without its line feed: a log message of 1023 bytes each
// written as \u00XX, or a check with two records, stay far below it.
constexpr size_t kMaxEventLine = 65536;
// Adapters one scan may name: the library's adapter table.
constexpr int kMaxInterfaces = 16;
// Quiet period of a scan, as zmifctl's --quiet-time takes it.
constexpr int kMinQuietMs = 1;
constexpr int kMaxQuietMs = 3600 * 1000;
// Request ids the caller may choose; 0 when it chooses none.
constexpr int64_t kMaxRequestId = 2147483647;
// Levels of library messages the agent may forward (see log_message):
// errors (-1) up to details (2); frame and wait traces never.
constexpr int kMinLogLevel = -1;
constexpr int kMaxLogLevel = 2;
constexpr int kDefaultLogLevel = 0;

// ---- Requests -----------------------------------------------------------------

enum class RequestKind {
  kScan,
  kCancel,
  kPoll,
  kCheck,
  kConfigure,
  kCheckBatch,
  kConfigureBatch,
  kAdapters,
  kLogLevel,
  kQuit
};


// One request, checked.  Only the fields of its kind are set.
struct Request {
  RequestKind kind = RequestKind::kQuit;
  int64_t id = 0;
  std::vector<std::string> interfaces;  // scan, adapters: empty means every usable one
  int quiet_ms = 0;                     // scan: 0 means the library's 5000
  device_info device = {};              // check, configure: in the library's forms
  std::vector<device_info> devices;     // check_batch, configure_batch: 1 to
                                        // kMaxBatchDevices records, the same forms
  bool force = false;                   // configure, configure_batch: despite a
                                        // conflict or a warning
  int log_level = kDefaultLogLevel;     // log_level
};

// Why a line was refused, for the error event.  request and id are set as
// far as the line could be read (request "" and has_id false otherwise).
struct RequestError {
  std::string request;  // the request's name, when it was one the agent knows
  bool has_id = false;
  int64_t id = 0;
  std::string reason;   // a token: "bad_json", "bad_request", "bad_field", ...
  std::string message;  // one line for people
};

// The name of a request kind on the wire ("scan", "log_level", ...).
const char* RequestName(RequestKind kind);

// ---- The request table --------------------------------------------------------
//
// Every kind of request is one row of one table (requests.cpp): its name,
// the members it takes, its reader and writer, and what the agent must
// know of it.  ParseRequest, RequestLine, the agent (which binds its
// handler to each row's kind) and the fuzzer all go by it, so that a new
// request is one row, its reader, its writer and its handler.

// A line's members as a reader sees them, and a line being written: the
// JSON of wire.h, internal to the protocol.
struct RequestMembers;
struct RequestWriting;

struct RequestType {
  RequestKind kind;
  const char* name;            // on the wire
  const char* const* members;  // the members it may carry besides request and id;
                               // ends with a null pointer
  // Reads the members into *request (its kind and id are set); false, with
  // *error filled in, when one is missing or not in its form.
  bool (*read)(const RequestMembers& line, Request* request, RequestError* error);
  // Writes the request's members after its request and id.
  void (*write)(const Request& request, RequestWriting* line);
  bool uses_network;         // sends frames or opens captures: the network rate
  bool refused_during_scan;  // needs the scan's end (scan_running)
  bool stops_work;           // only stops work: served beyond the rate of requests
};

// The table, in the order of RequestKind; *count gets its length.
const RequestType* RequestTypes(size_t* count);
// The row of kind.
const RequestType& TypeOf(RequestKind kind);
// Whether a request of type may carry member.
bool TakesMember(const RequestType& type, const char* member);

// Reads one request line (without its line feed).  Refuses, with *error
// filled in: a line that is no JSON object, nests deeper than a request
// can, or repeats a member; an unknown or missing "request"; a member the
// request does not take; a missing member; a value of the wrong type, out
// of range, or not in the library's form (serial "%08X", MAC lower case
// with colons, addresses as inet_pton writes them, adapter names as
// zmifctl's --interface takes them).
bool ParseRequest(const std::string& line, Request* request, RequestError* error);

// A request line as the client writes it, line feed included: the
// members of its kind only.
std::string RequestLine(const Request& request);
// The same for each kind.  A scan with quiet_ms 0 leaves the quiet period
// to the agent.
std::string ScanRequestLine(int64_t id, const std::vector<std::string>& interfaces, int quiet_ms);
std::string PlainRequestLine(RequestKind kind, int64_t id);  // cancel, poll, quit
std::string CheckRequestLine(int64_t id, const device_info& device);
std::string ConfigureRequestLine(int64_t id, const device_info& device, bool force);
// The batch requests; records are written without their product, which
// the agent does not use.
std::string CheckBatchRequestLine(int64_t id, const std::vector<device_info>& devices);
std::string ConfigureBatchRequestLine(int64_t id, const std::vector<device_info>& devices,
                                      bool force);
std::string AdaptersRequestLine(int64_t id, const std::vector<std::string>& interfaces);
std::string LogLevelRequestLine(int64_t id, int level);

// ---- Events -------------------------------------------------------------------

enum class EventKind {
  kReady,         // the agent serves: protocol, version
  kDevice,        // a scan found a device: device, adapter
  kProgress,      // a scan runs: status.found, status.ms_left
  kScanEnd,       // a scan ended: status, failure_text, warning_text, link_text
  kLate,          // a poll took a late answer: device, adapter
  kPolled,        // a poll is done: count
  kCheck,         // the checks' verdict on a request: check
  kConfigured,    // the set-up request left: device, check.verdict, check.message
  kBatchCheck,    // the checks' verdict on one record of a batch: index, check
  kBatchEnd,      // a batch is done: check.verdict (the batch's), count, sent, unsent
  kAdapter,       // one adapter of a list: adapter
  kAdaptersDone,  // the list is complete: count
  kLogLevel,      // the level now forwarded: level
  kLog,           // a library message: level, text
  kError,         // a request refused or failed: request, reason, message
  // Not written by the agent; the client's own:
  kInvalid,       // a line the client could not read: message
  kGone           // the agent ended: message
};

// The name of an event kind on the wire ("scan_end", ...); the client's
// own kinds are named "invalid" and "gone".
const char* EventName(EventKind kind);

// One event, read back.  Only the fields of its kind are set.
struct Event {
  EventKind kind = EventKind::kInvalid;
  bool has_id = false;
  int64_t id = 0;             // the request it answers (the scan's for kDevice, kProgress, kScanEnd)
  int protocol = 0;           // kReady
  std::string version;        // kReady
  device_info device = {};    // kDevice, kLate, kConfigured
  adapter_info adapter = {};  // kDevice, kLate (the adapter it answered on), kAdapter
  scan_status status = {};    // kProgress (found, ms_left), kScanEnd (all of it)
  std::string failure_text;   // kScanEnd: scan_failure_text, "" unless failed
  std::string warning_text;   // kScanEnd: scan_warning_text, "" unless frames were dropped
  std::string link_text;      // kScanEnd: scan_link_text, "" when no adapter lacks a link
  setup_check check = {};     // kCheck, kBatchCheck (all of it), kConfigured (verdict,
                              // message), kBatchEnd (verdict)
  int index = 0;              // kBatchCheck: the record's place in its batch, from 0
  int count = 0;              // kPolled, kAdaptersDone, kBatchEnd (records in the batch)
  int sent = 0;               // kBatchEnd: set-up requests that left
  std::vector<int> unsent;    // kBatchEnd: records of a sent batch whose frame could not
                              // be sent, by index
  int level = 0;              // kLog, kLogLevel
  std::string text;           // kLog
  std::string request;        // kError: the request's name, "" when unknown
  std::string reason;         // kError: its token
  std::string message;        // kError, kInvalid, kGone
};

// Event lines as the agent writes them, line feed included.
std::string ReadyEventLine(const char* version);
// kind kDevice or kLate.
std::string DeviceEventLine(EventKind kind, int64_t id, const device_info& device,
                            const adapter_info& adapter);
std::string ProgressEventLine(int64_t id, const scan_status& status);
std::string ScanEndEventLine(int64_t id, const scan_status& status, const std::string& failure_text,
                             const std::string& warning_text, const std::string& link_text);
std::string CountEventLine(EventKind kind, int64_t id, int count);  // kPolled, kAdaptersDone
std::string CheckEventLine(int64_t id, const setup_check& check);
std::string ConfiguredEventLine(int64_t id, const device_info& device, const setup_check& check);
std::string BatchCheckEventLine(int64_t id, int index, const setup_check& check);
// verdict: the batch's; sent: requests that left (0 for check_batch).
std::string BatchEndEventLine(int64_t id, int verdict, int count, int sent,
                              const std::vector<int>& unsent);
std::string AdapterEventLine(int64_t id, const adapter_info& adapter);
std::string LogLevelEventLine(int64_t id, int level);
std::string LogEventLine(int level, const char* text);
std::string ErrorEventLine(const RequestError& error);

// Reads one event line (without its line feed) into *event.  Members it
// does not know are passed over; a missing member, a wrong type, or a
// text longer than its record field makes the line invalid: false, with
// the reason in *error.  Two members, which agents before them did not
// write, may be missing: an adapter's link (then unknown) and the
// scan_end's link_text (then empty).
bool ParseEvent(const std::string& line, Event* event, std::string* error);

// ---- Words on the wire ----------------------------------------------------------

const char* VerdictName(int verdict);      // "ok", "warning", "conflict", "refused"
const char* ScanStateName(int state);      // "idle", "running", "quiet", "limit", "cancelled",
                                           // "failed", "adapters_lost"
const char* ScanFailureName(int failure);  // "none", "no_adapter", "no_ipv4", "no_permission", ...
const char* AdapterUseName(int use);       // "used", "loopback", "not_ethernet", ...
const char* AdapterLinkName(int link);     // "unknown", "up", "down", "none"

// Bytes as a JSON string's content: each byte the code point of its value.
std::string WireText(const std::string& bytes);
// Back to bytes; false when a code point is above 0xff.
bool BytesFromWireText(const std::string& text, std::string* bytes);

// ---- Lines ----------------------------------------------------------------------

// Cuts a byte stream into lines of at most max_line bytes (the line feed
// not counted), keeping no more than that in memory: the rest of a longer
// line is skipped up to its line feed, and the line reported once as too
// long, as soon as it passes the limit.
class LineReader {
 public:
  enum Result { kNone, kLine, kTooLong };

  explicit LineReader(size_t max_line) : max_line_(max_line) {}
  void Feed(const char* data, size_t size);
  // At the end of the stream: an unterminated last line becomes a line.
  void Finish();
  // The next line (without its line feed) or too-long report, in order;
  // kNone when there is none yet.
  Result Next(std::string* line);

 private:
  struct Item {
    Result result;
    std::string line;
  };
  size_t max_line_;
  std::string partial_;
  bool skipping_ = false;
  std::deque<Item> ready_;
};

}  // namespace zmagent

#endif  // ZMAGENT_AGENTPROTO_H
