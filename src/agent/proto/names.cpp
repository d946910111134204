/*
 * names.cpp - the words on the wire: the names of events,
 * verdicts, scan states and failures, adapter uses and links, and the
 * texts of bytes from devices.  (A request's name is in its row of the
 * request table, requests.cpp.)
 */
#include "wire.h"

namespace zmagent {
namespace {

// Works on true arrays only; given a pointer it would yield a wrong count.
#define ZM_COUNT(table) (sizeof table / sizeof table[0])

// Used in both directions: EventName writes these words and ParseEvent looks them up. A kind
// without a row would be written as an empty name, which no reader accepts, so a new kind needs
// its row here.
const Named kEventNameList[] = {
    {static_cast<int>(EventKind::kReady), "ready"},
    {static_cast<int>(EventKind::kDevice), "device"},
    {static_cast<int>(EventKind::kProgress), "progress"},
    {static_cast<int>(EventKind::kScanEnd), "scan_end"},
    {static_cast<int>(EventKind::kLate), "late"},
    {static_cast<int>(EventKind::kPolled), "polled"},
    {static_cast<int>(EventKind::kCheck), "check"},
    {static_cast<int>(EventKind::kConfigured), "configured"},
    {static_cast<int>(EventKind::kBatchCheck), "batch_check"},
    {static_cast<int>(EventKind::kBatchEnd), "batch_end"},
    {static_cast<int>(EventKind::kAdapter), "adapter"},
    {static_cast<int>(EventKind::kAdaptersDone), "adapters_done"},
    {static_cast<int>(EventKind::kLogLevel), "log_level"},
    {static_cast<int>(EventKind::kLog), "log"},
    {static_cast<int>(EventKind::kError), "error"},
    {static_cast<int>(EventKind::kInvalid), "invalid"},
    {static_cast<int>(EventKind::kGone), "gone"},
};

const Named kVerdictNameList[] = {
    {SETUP_OK, "ok"},
    {SETUP_WARNING, "warning"},
    {SETUP_CONFLICT, "conflict"},
    {SETUP_REFUSED, "refused"},
};

const Named kStateNameList[] = {
    {SCAN_IDLE, "idle"},           {SCAN_RUNNING, "running"},
    {SCAN_ENDED_QUIET, "quiet"},   {SCAN_ENDED_LIMIT, "limit"},
    {SCAN_ENDED_CANCELLED, "cancelled"}, {SCAN_ENDED_FAILED, "failed"},
    {SCAN_ENDED_ADAPTERS_LOST, "adapters_lost"},
};

const Named kFailureNameList[] = {
    {SCAN_FAILURE_NONE, "none"},
    {SCAN_FAILURE_NO_ADAPTER, "no_adapter"},
    {SCAN_FAILURE_NO_IPV4, "no_ipv4"},
    {SCAN_FAILURE_NO_PERMISSION, "no_permission"},
    {SCAN_FAILURE_CAPTURE, "capture"},
    {SCAN_FAILURE_ENUMERATION, "enumeration"},
    {SCAN_FAILURE_WAIT, "wait"},
};

const Named kUseNameList[] = {
    {ADAPTER_USED, "used"},
    {ADAPTER_LOOPBACK, "loopback"},
    {ADAPTER_NOT_ETHERNET, "not_ethernet"},
    {ADAPTER_NOT_CHOSEN, "not_chosen"},
    {ADAPTER_NO_IPV4, "no_ipv4"},
    {ADAPTER_NO_PERMISSION, "no_permission"},
    {ADAPTER_CAPTURE_FAILED, "capture_failed"},
    {ADAPTER_TABLE_FULL, "table_full"},
};

const Named kLinkNameList[] = {
    {ADAPTER_LINK_UNKNOWN, "unknown"},
    {ADAPTER_LINK_UP, "up"},
    {ADAPTER_LINK_DOWN, "down"},
    {ADAPTER_LINK_NONE, "none"},
};

}  // namespace

const NameTable kEventNames = {kEventNameList, ZM_COUNT(kEventNameList)};
const NameTable kVerdictNames = {kVerdictNameList, ZM_COUNT(kVerdictNameList)};
const NameTable kStateNames = {kStateNameList, ZM_COUNT(kStateNameList)};
const NameTable kFailureNames = {kFailureNameList, ZM_COUNT(kFailureNameList)};
const NameTable kUseNames = {kUseNameList, ZM_COUNT(kUseNameList)};
const NameTable kLinkNames = {kLinkNameList, ZM_COUNT(kLinkNameList)};

// Returns a pointer to a string in the table or the caller's own fallback, so there is nothing to
// free.
const char* NameOf(const NameTable& table, int value, const char* unknown) {
  for (size_t i = 0; i < table.count; i++)
    if (table.names[i].value == value) return table.names[i].name;
  return unknown;
}

// The match is exact, including case. If the name is not found, *value is left as it was.
bool ValueOf(const NameTable& table, const std::string& name, int* value) {
  for (size_t i = 0; i < table.count; i++) {
    if (name == table.names[i].name) {
      *value = table.names[i].value;
      return true;
    }
  }
  return false;
}

const char* EventName(EventKind kind) {
  return NameOf(kEventNames, static_cast<int>(kind), "");
}

// The fallback word is not in the verdict table, so a line that carries it is refused when read
// back.
const char* VerdictName(int verdict) {
  return NameOf(kVerdictNames, verdict, "unknown");
}

const char* ScanStateName(int state) {
  return NameOf(kStateNames, state, "unknown");
}

const char* ScanFailureName(int failure) {
  return NameOf(kFailureNames, failure, "unknown");
}

const char* AdapterUseName(int use) {
  return NameOf(kUseNames, use, "unknown");
}

// Unlike the other tables, the link table has a row for "unknown", so a link value without a row
// still reads back, as ADAPTER_LINK_UNKNOWN.
const char* AdapterLinkName(int link) {
  return NameOf(kLinkNames, link, "unknown");
}

// Takes each byte as the code point of the same number and writes it in UTF-8, so any bytes give
// valid JSON text, at most twice as long. Byte 0xE9 becomes 0xC3 0xA9: 0xE9 >> 6 is 3, and its low
// six bits are 0x29. Input that is already UTF-8 is encoded once more, and BytesFromWireText
// undoes that exactly.
std::string WireText(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else {
      text += static_cast<char>(0xc0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return text;
}

// The inverse of WireText. It collects into a local, so *bytes changes only on success.
bool BytesFromWireText(const std::string& text, std::string* bytes) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    // Only the two-byte forms of U+0080..U+00FF.
    if ((c != 0xc2 && c != 0xc3) || i + 1 >= text.size()) return false;
    // Advances i past the second byte, so the loop does not meet it again as a first byte.
    const unsigned char next = static_cast<unsigned char>(text[++i]);
    if ((next & 0xc0) != 0x80) return false;
    // For 0xC3 0xA9, 3 shifted left by six is 0xC0, and with 0x29 that gives back 0xE9. Since the
    // first byte is 0xC2 or 0xC3, the result lies within 0x80 to 0xFF and fits one byte.
    out += static_cast<char>(((c & 0x1f) << 6) | (next & 0x3f));
  }
  *bytes = out;
  return true;
}

}  // namespace zmagent
