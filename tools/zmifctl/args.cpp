/*
 * args.cpp - zmifctl's command line.
 *
 * A small hand parser: the option set is fixed and small, and a table
 * that names each option's command keeps the checks in one place.
 * Options may stand before or after the command word; values follow their
 * option as the next word or after '='.
 */
#include "args.h"

#include <cctype>
#include <cstring>
#include <map>

#include "format.h"

namespace zmifctl {
namespace {

enum Scope { kAny, kScanOnly, kSetOnly, kScanOrSet };

struct OptionSpec {
  const char* name;   // long name without the dashes
  char short_name;    // 0: none
  bool takes_value;
  bool repeatable;
  Scope scope;
};

const OptionSpec kOptionSpecs[] = {
    {"help", 'h', false, true, kAny},
    {"version", 'V', false, true, kAny},
    {"verbose", 'v', false, true, kAny},
    {"interface", 'i', true, true, kAny},
    {"quiet-time", 0, true, false, kAny},
    {"json", 0, false, false, kScanOnly},
    {"csv", 0, false, false, kScanOnly},
    {"watch", 0, false, false, kScanOnly},
    {"product", 0, true, false, kScanOnly},
    {"serial", 0, true, false, kScanOrSet},
    {"mac", 0, true, false, kScanOrSet},
    {"dhcp", 0, false, false, kSetOnly},
    {"ip", 0, true, false, kSetOnly},
    {"mask", 0, true, false, kSetOnly},
    {"broadcast", 0, true, false, kSetOnly},
    {"settle", 0, true, false, kSetOnly},
};

#ifdef _WIN32
// Adapters are named as Npcap lists them (\Device\NPF_{GUID}); the
// library keeps names of up to 260 characters.
constexpr size_t kMaxInterfaceName = 260;
#else
// Longest interface name the kernel accepts (IFNAMSIZ less the NUL).
constexpr size_t kMaxInterfaceName = 15;
#endif
constexpr int kMaxSeconds = 3600;

const OptionSpec* FindLong(const std::string& name) {
  for (const OptionSpec& option : kOptionSpecs)
    if (name == option.name) return &option;
  return nullptr;
}

const OptionSpec* FindShort(char name) {
  for (const OptionSpec& option : kOptionSpecs)
    if (option.short_name != 0 && option.short_name == name) return &option;
  return nullptr;
}

bool InScope(Scope scope, Command command) {
  switch (scope) {
    case kAny: return true;
    case kScanOnly: return command == Command::kScan;
    case kSetOnly: return command == Command::kSet;
    case kScanOrSet: return command == Command::kScan || command == Command::kSet;
  }
  return false;
}

const char* CommandName(Command command) {
  return command == Command::kScan ? "scan" : command == Command::kSet ? "set" : "";
}

// "'value'" with anything unprintable replaced, for messages.
std::string Quoted(const std::string& value) { return "'" + SafeText(value) + "'"; }

bool Fail(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

#ifdef _WIN32
bool ValidInterfaceName(const std::string& name) {
  if (name.empty() || name.size() > kMaxInterfaceName) return false;
  for (unsigned char c : name)
    if (c <= ' ' || c >= 0x7f) return false;
  return true;
}
#else
bool ValidInterfaceName(const std::string& name) {
  if (name.empty() || name.size() > kMaxInterfaceName || name == "." || name == "..")
    return false;
  for (unsigned char c : name)
    if (c <= ' ' || c >= 0x7f || c == '/' || c == ':') return false;
  return true;
}
#endif

// The option words as given, in order, before their values are judged.
struct Seen {
  std::map<std::string, std::vector<std::string>> values;  // by long name
  std::vector<std::string> order;                          // long names
  bool Has(const char* name) const { return values.count(name) != 0; }
  const std::string& Value(const char* name) const { return values.at(name).back(); }
};

bool CollectWords(const std::vector<std::string>& args, Options* options, Seen* seen,
                  std::string* error) {
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& word = args[i];
    const OptionSpec* option = nullptr;
    std::string shown;  // the option as the user wrote it
    std::string value;
    bool has_inline_value = false;

    if (!options_ended && word == "--") {
      options_ended = true;
      continue;
    }
    if (!options_ended && word.size() > 2 && word.compare(0, 2, "--") == 0) {
      size_t equals = word.find('=');
      shown = word.substr(0, equals);
      option = FindLong(shown.substr(2));
      if (equals != std::string::npos) {
        has_inline_value = true;
        value = word.substr(equals + 1);
      }
    } else if (!options_ended && word.size() > 1 && word[0] == '-') {
      shown = word;
      option = word.size() == 2 ? FindShort(word[1]) : nullptr;
    } else {
      if (options->command != Command::kNone)
        return Fail(error, "unexpected word " + Quoted(word));
      if (word == "scan")
        options->command = Command::kScan;
      else if (word == "set")
        options->command = Command::kSet;
      else
        return Fail(error, "unknown command " + Quoted(word) + " (use scan or set)");
      continue;
    }

    if (option == nullptr) return Fail(error, "unknown option " + Quoted(shown));
    if (option->takes_value && !has_inline_value) {
      if (i + 1 >= args.size()) return Fail(error, "option " + shown + " needs a value");
      value = args[++i];
    } else if (!option->takes_value && has_inline_value) {
      return Fail(error, "option " + shown + " takes no value");
    }
    std::vector<std::string>& values = seen->values[option->name];
    if (!values.empty() && !option->repeatable)
      return Fail(error, "option --" + std::string(option->name) + " given twice");
    values.push_back(value);
    seen->order.push_back(option->name);
  }
  return true;
}

bool CheckScopes(const Seen& seen, Command command, std::string* error) {
  for (const std::string& name : seen.order) {
    const OptionSpec* option = FindLong(name);
    if (!InScope(option->scope, command))
      return Fail(error, "option --" + name + " does not apply to " + CommandName(command));
  }
  return true;
}

bool ReadCommonOptions(const Seen& seen, Options* options, std::string* error) {
  options->verbose = seen.Has("verbose");
  if (seen.Has("interface")) {
    for (const std::string& name : seen.values.at("interface")) {
      if (!ValidInterfaceName(name))
        return Fail(error, "--interface " + Quoted(name) + ": not an interface name");
      bool repeated = false;
      for (const std::string& known : options->interfaces) repeated |= known == name;
      if (!repeated) options->interfaces.push_back(name);
    }
  }
  if (seen.Has("quiet-time") &&
      !ParseSeconds(seen.Value("quiet-time"), 1, kMaxSeconds * 1000, &options->quiet_ms))
    return Fail(error, "--quiet-time " + Quoted(seen.Value("quiet-time")) +
                           ": not a number of seconds from 0.001 to 3600");
  return true;
}

bool ReadScanOptions(const Seen& seen, Options* options, std::string* error) {
  if (seen.Has("json") && seen.Has("csv")) return Fail(error, "--json and --csv exclude each other");
  if (seen.Has("json")) options->format = Format::kJson;
  if (seen.Has("csv")) options->format = Format::kCsv;
  options->watch = seen.Has("watch");
  // Filters are taken as written, like the window's filter fields.
  if (seen.Has("product")) options->filter.product = seen.Value("product");
  if (seen.Has("serial")) options->filter.serial = seen.Value("serial");
  if (seen.Has("mac")) options->filter.mac = seen.Value("mac");
  return true;
}

bool ReadAddress(const Seen& seen, const char* name, std::string* text, uint32_t* address,
                 std::string* error) {
  const std::string& value = seen.Value(name);
  if (!ParseIpv4(value, address))
    return Fail(error, "--" + std::string(name) + " " + Quoted(value) +
                           ": not an IPv4 address (four numbers 0 to 255 joined by dots)");
  *text = FormatIpv4(*address);
  return true;
}

bool ReadStaticAddress(const Seen& seen, Options* options, std::string* error) {
  uint32_t ip = 0;
  uint32_t mask = 0;
  uint32_t broadcast = 0;
  if (!seen.Has("mask")) return Fail(error, "--ip needs --mask");
  if (!ReadAddress(seen, "ip", &options->ip, &ip, error)) return false;
  if (ip == 0) return Fail(error, "--ip '0.0.0.0': not a device address");
  if (!ReadAddress(seen, "mask", &options->netmask, &mask, error)) return false;
  if (!IsNetmask(mask))
    return Fail(error, "--mask " + Quoted(seen.Value("mask")) +
                           ": not a network mask (contiguous one-bits, at least one)");
  if (seen.Has("broadcast")) {
    if (!ReadAddress(seen, "broadcast", &options->broadcast, &broadcast, error)) return false;
    // The library reads 0.0.0.0 as "derive it", which is not what was asked.
    if (broadcast == 0)
      return Fail(error, "--broadcast '0.0.0.0': not a broadcast address "
                         "(leave --broadcast out to derive it)");
  }
  return true;
}

bool ReadSetOptions(const Seen& seen, Options* options, std::string* error) {
  if (!seen.Has("serial")) return Fail(error, "set needs --serial");
  if (!ParseSerial(seen.Value("serial"), &options->serial))
    return Fail(error, "--serial " + Quoted(seen.Value("serial")) +
                           ": not a serial number (1 to 8 hexadecimal digits)");
  if (seen.Has("mac") && !ParseMac(seen.Value("mac"), &options->mac))
    return Fail(error, "--mac " + Quoted(seen.Value("mac")) +
                           ": not a MAC address (aa:bb:cc:dd:ee:ff)");
  if (seen.Has("settle") &&
      !ParseSeconds(seen.Value("settle"), 0, kMaxSeconds * 1000, &options->settle_ms))
    return Fail(error, "--settle " + Quoted(seen.Value("settle")) +
                           ": not a number of seconds from 0 to 3600");

  options->dhcp = seen.Has("dhcp");
  if (options->dhcp) {
    for (const char* name : {"ip", "mask", "broadcast"})
      if (seen.Has(name)) return Fail(error, "--dhcp and --" + std::string(name) + " exclude each other");
    return true;
  }
  if (!seen.Has("ip")) {
    for (const char* name : {"mask", "broadcast"})
      if (seen.Has(name)) return Fail(error, "--" + std::string(name) + " needs --ip");
    return Fail(error, "set needs --dhcp or --ip with --mask");
  }
  return ReadStaticAddress(seen, options, error);
}

// Digits only, at least one, at most max_digits; no sign, no blank.
bool ReadDigits(const char* text, size_t count, size_t max_digits, unsigned long* value) {
  if (count == 0 || count > max_digits) return false;
  unsigned long v = 0;
  for (size_t i = 0; i < count; i++) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    v = v * 10 + static_cast<unsigned long>(text[i] - '0');
  }
  *value = v;
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ParseArguments(const std::vector<std::string>& args, Options* options, std::string* error) {
  Seen seen;
  *options = Options();
  if (!CollectWords(args, options, &seen, error)) return false;
  options->help = seen.Has("help");
  options->version = seen.Has("version");
  if (options->help || options->version) return true;
  if (options->command == Command::kNone) return Fail(error, "no command given (use scan or set)");
  if (!CheckScopes(seen, options->command, error)) return false;
  if (!ReadCommonOptions(seen, options, error)) return false;
  if (options->command == Command::kScan) return ReadScanOptions(seen, options, error);
  return ReadSetOptions(seen, options, error);
}

bool ParseIpv4(const std::string& text, uint32_t* address) {
  uint32_t result = 0;
  size_t start = 0;
  for (int part = 0; part < 4; part++) {
    size_t end = part < 3 ? text.find('.', start) : text.size();
    if (end == std::string::npos) return false;
    unsigned long octet = 0;
    if (!ReadDigits(text.c_str() + start, end - start, 3, &octet) || octet > 255) return false;
    result = (result << 8) | static_cast<uint32_t>(octet);
    start = end + 1;
  }
  *address = result;
  return true;
}

std::string FormatIpv4(uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", (address >> 24) & 0xffu, (address >> 16) & 0xffu,
                (address >> 8) & 0xffu, address & 0xffu);
  return text;
}

bool IsNetmask(uint32_t mask) {
  // Contiguous from the top: the inverted mask plus one is a power of two.
  uint32_t host_bits = ~mask;
  return mask != 0 && (host_bits & (host_bits + 1)) == 0;
}

bool ParseSerial(const std::string& text, std::string* serial) {
  if (text.empty() || text.size() > 8) return false;
  uint32_t value = 0;
  for (char c : text) {
    int digit = HexValue(c);
    if (digit < 0) return false;
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  char formatted[9];
  std::snprintf(formatted, sizeof formatted, "%08X", value);
  *serial = formatted;
  return true;
}

bool ParseMac(const std::string& text, std::string* mac) {
  if (text.size() != 17) return false;
  std::string lower;
  for (size_t i = 0; i < text.size(); i++) {
    if (i % 3 == 2) {
      if (text[i] != ':') return false;
      lower += ':';
    } else {
      if (HexValue(text[i]) < 0) return false;
      lower += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    }
  }
  *mac = lower;
  return true;
}

bool ParseSeconds(const std::string& text, int min_ms, int max_ms, int* ms) {
  size_t dot = text.find('.');
  size_t whole_len = dot == std::string::npos ? text.size() : dot;
  unsigned long whole = 0;
  if (!ReadDigits(text.c_str(), whole_len, 6, &whole)) return false;
  unsigned long fraction = 0;
  if (dot != std::string::npos) {
    size_t fraction_len = text.size() - dot - 1;
    if (!ReadDigits(text.c_str() + dot + 1, fraction_len, 3, &fraction)) return false;
    for (size_t i = fraction_len; i < 3; i++) fraction *= 10;
  }
  unsigned long total = whole * 1000 + fraction;
  if (total < static_cast<unsigned long>(min_ms) || total > static_cast<unsigned long>(max_ms))
    return false;
  *ms = static_cast<int>(total);
  return true;
}

uint32_t DerivedBroadcast(uint32_t ip, uint32_t mask) { return (ip & mask) | ~mask; }

void PrintUsage(FILE* out) {
  std::fputs(
      "Usage: zmifctl [OPTION]... scan [--json | --csv] [--watch] [FILTER]...\n"
      "       zmifctl [OPTION]... set --serial S [--mac M]\n"
      "               (--dhcp | --ip A.B.C.D --mask A.B.C.D [--broadcast A.B.C.D])\n"
      "Finds ZELMOR devices on the Ethernet segments of this machine and sets\n"
      "their IP configuration, for scripts and shells.\n"
      "\n"
      "Commands:\n"
      "  scan                    list the devices that answer\n"
      "  set                     send one device new IP settings, then scan again\n"
      "                          and report whether it answers with them\n"
      "\n"
      "Options:\n"
      "  -i, --interface NAME    use only this adapter; repeat for more\n"
      "      --quiet-time SECS   end a scan after SECS seconds without an answer\n"
      "                          (default 5)\n"
      "  -v, --verbose           copy the library's messages to standard error,\n"
      "                          each with its level\n"
      "  -h, --help              show this help and exit\n"
      "  -V, --version           show the version and exit\n"
      "\n"
      "Scan options:\n"
      "      --json              one JSON array of objects (product, serial, mac,\n"
      "                          dhcp, ip, netmask, broadcast)\n"
      "      --csv               a header line, then one line per device\n"
      "      --watch             after the scan, keep listing devices that answer\n"
      "                          late, one line each, until interrupted\n"
      "  Filters match a whole field without regard to case:\n"
      "      --product NAME      e.g. ONSET (also written ZELMOR ONSET)\n"
      "      --serial S          e.g. 0012ABCD\n"
      "      --mac M             e.g. 02:00:5e:10:00:0a\n"
      "\n"
      "Set options:\n"
      "      --serial S          the device's serial number (1 to 8 hex digits)\n"
      "      --mac M             its MAC address, needed when two devices share S\n"
      "      --dhcp              have the device use DHCP\n"
      "      --ip A.B.C.D        a static address, with --mask\n"
      "      --mask A.B.C.D      the network mask\n"
      "      --broadcast A.B.C.D the broadcast address (default: derived)\n"
      "      --settle SECS       pause before the confirming scan (default 5)\n"
      "\n"
      "Exit status: 0 success (for set: applied and confirmed); 1 error (bad\n"
      "arguments, no usable adapter, no capture permission); 2 set: no such\n"
      "device; 3 set: request sent but not confirmed.\n"
      "Capturing needs root, or the capture rights: sudo zmifsetup-capture-rights grant\n",
      out);
}

}  // namespace zmifctl
