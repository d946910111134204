/*
 * config.cpp - zmifsim's command line.
 */
#include "config.h"

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "frames.h"

namespace zmifsim {

namespace {

// Turns zmifsim's arguments into an Options value and prints the help. ParseCommandLine walks the
// arguments with getopt_long and hands each --device text to ParseDevice, whose result ExpandCount
// turns into one entry per simulated device. Small parsers below them check one value each and
// return false on a bad one; those that take an error string also write the message. Results are
// collected in local values and copied to the caller only when everything was accepted, so a
// failed parse leaves the caller's Options or DeviceConfig as it was.
constexpr int kMaxMilliseconds = 3600 * 1000;
// The error messages and the help spell limits out as digits, so a changed limit has to be changed
// in those texts too.
constexpr int kMaxRepeat = 1000;
constexpr int kMaxCount = 100000;

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

// Accepts plain decimal digits only. The test of the first character refuses what strtol would let
// through, a sign or leading blanks, and the test of *end refuses trailing text such as "12x". A
// leading zero does not mean octal: "010" is 10. The limits must lie within int, since the value
// is narrowed after the range check; *out is written only on success.
bool ParseInt(const std::string& text, long min, long max, int* out) {
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  // strtol sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would look like a failure.
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < min || value > max) return false;
  *out = static_cast<int>(value);
  return true;
}

// Exactly eight digits: a device writes its serial in full.
bool ParseSerial(const std::string& text, uint32_t* out) {
  // The length is checked here, so a shortened serial is refused whatever the shared parser would
  // accept. The qualified name selects that parser rather than this function.
  return text.size() == 8 && zmtools::ParseSerial(text, out);
}

// Upper and lower case are equal, so "Yes" and "NO" are accepted. The cast to unsigned char is
// needed because tolower is undefined for negative char values.
bool ParseDhcp(const std::string& text, bool* out) {
  std::string lower;
  for (char c : text) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (lower == "yes" || lower == "1") {
    *out = true;
    return true;
  }
  if (lower == "no" || lower == "0") {
    *out = false;
    return true;
  }
  return false;
}

// Reads two digits for each byte, in wire order: "01000080" gives 01, 00, 00, 80. All characters
// are checked first because strtoul on its own would also take blanks, a sign or an 0x prefix.
bool ParseFlags(const std::string& text, std::array<uint8_t, 4>* out) {
  if (text.size() != 8) return false;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  for (size_t i = 0; i < 4; i++) {
    (*out)[i] = static_cast<uint8_t>(std::strtoul(text.substr(2 * i, 2).c_str(), nullptr, 16));
  }
  return true;
}

// Keeps empty fields and returns at least one field, even for empty text. A comma at the end
// yields a last empty field, which is how a device text leaves BCAST empty. There is no escape for
// a comma, hence none can occur in a product name.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    // After a comma at the very end, start equals text.size(); substr allows that position and
    // returns an empty string.
    fields.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

// Handles one KEY=VALUE field, split at its first equals sign. The has_value tests make a key in
// the wrong form, such as "late" alone or "ignore-stup=1", fall through to the unknown-option
// message, while "late=" reaches the number check and fails there.
bool ParseDeviceOption(const std::string& field, DeviceConfig* device, std::string* error) {
  size_t eq = field.find('=');
  std::string key = field.substr(0, eq);
  std::string value = eq == std::string::npos ? "" : field.substr(eq + 1);
  bool has_value = eq != std::string::npos;
  if (key == "ignore-stup" && !has_value) {
    device->ignore_stup = true;
    return true;
  }
  if (key == "late" && has_value) {
    if (ParseInt(value, 0, kMaxMilliseconds, &device->late_ms)) return true;
    *error = "late " + Quote(value) + " is not a number of milliseconds (0 to 3600000)";
    return false;
  }
  if (key == "repeat" && has_value) {
    // The minimum is 1 because 0 in DeviceConfig::repeat means that the device follows --repeat.
    if (ParseInt(value, 1, kMaxRepeat, &device->repeat)) return true;
    *error = "repeat " + Quote(value) + " is not a count from 1 to 1000";
    return false;
  }
  if (key == "every" && has_value) {
    if (ParseInt(value, 0, kMaxMilliseconds, &device->every_ms)) return true;
    *error = "every " + Quote(value) + " is not a number of milliseconds (0 to 3600000)";
    return false;
  }
  if (key == "count" && has_value) {
    if (ParseInt(value, 1, kMaxCount, &device->count)) return true;
    *error = "count " + Quote(value) + " is not a count from 1 to 100000";
    return false;
  }
  if (key == "size" && has_value) {
    int size = 0;
    // ParseInt writes an int, so the length goes through a local before it becomes a size_t. The
    // lower limit also keeps 0 free for its meaning of natural length.
    if (ParseInt(value, kOfferFrameLen, kMaxFrameLen, &size)) {
      device->size = static_cast<size_t>(size);
      return true;
    }
    *error = "size " + Quote(value) + " is not a frame length from 98 to 1514";
    return false;
  }
  if (key == "dst" && has_value) {
    // The two words are tried before the address, and dst_mac counts only with kFixed. A device
    // without this option keeps kDefault, which stays distinct from an explicit "requester".
    if (value == "requester") {
      device->dst = OfferDst::kRequester;
    } else if (value == "broadcast") {
      device->dst = OfferDst::kBroadcast;
    } else if (ParseMac(value, &device->dst_mac)) {
      device->dst = OfferDst::kFixed;
    } else {
      *error = "dst " + Quote(value) + " is not requester, broadcast or a MAC address";
      return false;
    }
    return true;
  }
  if (key == "flags" && has_value) {
    // Replaces all four bytes, including the DHCP bit that ParseDevice has already set: DHCP "yes"
    // with flags=00000000 ends with the bit clear.
    if (ParseFlags(value, &device->flags)) return true;
    *error = "flags " + Quote(value) + " is not 8 hexadecimal digits (the 4 wire bytes)";
    return false;
  }
  *error = "unknown device option " + Quote(field) +
           " (late=MS, repeat=N, every=MS, count=N, size=BYTES, dst=WHERE, flags=HEX8, "
           "ignore-stup)";
  return false;
}

// The minimum is a parameter because 0 is a valid --delay, whereas --padi-every needs at least 1.
bool ParseMilliseconds(const char* option, const char* text, int min, int* out,
                       std::string* error) {
  if (ParseInt(text, min, kMaxMilliseconds, out)) return true;
  *error = std::string(option) + ": " + Quote(text) + " is not a number of milliseconds (" +
           std::to_string(min) + " to 3600000)";
  return false;
}

// Appends to the list, so several --junk options add up in the order given and duplicates stay:
// "all,runt" holds runt twice. An unknown or empty name fails after the names before it were
// added; ParseCommandLine then drops its whole local Options.
bool ParseJunkList(const std::string& text, std::vector<size_t>* out, std::string* error) {
  for (const std::string& name : SplitCommas(text)) {
    if (name == "all") {
      for (size_t i = 0; i < JunkKindCount(); i++) out->push_back(i);
      continue;
    }
    int index = FindJunkKind(name);
    if (index < 0) {
      *error = "--junk: unknown kind " + Quote(name) + " (see --help)";
      return false;
    }
    out->push_back(static_cast<size_t>(index));
  }
  return true;
}

}  // namespace

// The first seven fields go by position and are required; what follows are options in any order.
// Work is done on the local d, so *device changes only when the whole text is valid.
bool ParseDevice(const std::string& text, DeviceConfig* device, std::string* error) {
  std::vector<std::string> f = SplitCommas(text);
  DeviceConfig d;
  if (f.size() < 7) {
    *error = "expected PRODUCT,SERIAL,MAC,DHCP,IP,MASK,BCAST but found " +
             std::to_string(f.size()) + " field(s)";
    return false;
  }
  if (f[0].size() > 16) {
    *error = "product " + Quote(f[0]) + " is longer than 16 characters";
    return false;
  }
  for (char c : f[0]) {
    // Where char is signed, bytes from 0x80 up are negative and fail the first comparison; where
    // it is unsigned they fail the second. UTF-8 letters are thus refused on both.
    if (c < 0x20 || c > 0x7e) {
      *error = "product " + Quote(f[0]) + " holds a character that is not printable ASCII";
      return false;
    }
  }
  d.product = f[0];
  if (!ParseSerial(f[1], &d.serial)) {
    *error = "serial " + Quote(f[1]) + " is not 8 hexadecimal digits";
    return false;
  }
  if (!ParseMac(f[2], &d.mac)) {
    *error = "MAC " + Quote(f[2]) + " is not of the form 02:00:5e:10:00:01";
    return false;
  }
  bool dhcp = false;
  if (!ParseDhcp(f[3], &dhcp)) {
    *error = "DHCP " + Quote(f[3]) + " is not yes, no, 1 or 0";
    return false;
  }
  // This must come before the option loop, so that a flags= option can override it.
  d.flags = {static_cast<uint8_t>(dhcp ? 1 : 0), 0, 0, 0};
  if (!ParseIpv4(f[4], &d.ip)) {
    *error = "IP " + Quote(f[4]) + " is not a dotted IPv4 address";
    return false;
  }
  if (!ParseIpv4(f[5], &d.netmask)) {
    *error = "MASK " + Quote(f[5]) + " is not a dotted IPv4 address";
    return false;
  }
  if (f[6].empty()) {
    d.broadcast = (d.ip & d.netmask) | ~d.netmask;
  } else if (!ParseIpv4(f[6], &d.broadcast)) {
    *error = "BCAST " + Quote(f[6]) + " is not a dotted IPv4 address";
    return false;
  }
  // When a key is repeated the last value wins. A comma after BCAST with nothing behind it makes
  // an empty eighth field, which is refused as an unknown option.
  for (size_t i = 7; i < f.size(); i++) {
    if (!ParseDeviceOption(f[i], &d, error)) return false;
  }
  *device = d;
  return true;
}

// Each copy is stored before the counting step, so the first equals the given device. Only serial,
// IP and MAC advance; the broadcast address is not derived again, even when the IP addresses run
// past the subnet. The count must be at least 1, which ParseDeviceOption ensures.
std::vector<DeviceConfig> ExpandCount(const DeviceConfig& device) {
  std::vector<DeviceConfig> devices;
  devices.reserve(static_cast<size_t>(device.count));
  DeviceConfig next = device;
  next.count = 1;
  for (int k = 0; k < device.count; k++) {
    devices.push_back(next);
    next.serial++;
    next.ip++;
    // Runs from the last byte to the first; testing before the decrement lets the unsigned index
    // stop at 0. After 02:00:5e:10:00:ff the last byte becomes 0 and the loop goes on to give
    // 02:00:5e:10:01:00.
    for (size_t i = next.mac.size(); i-- > 0;) {
      if (++next.mac[i] != 0) break;  // carry into the byte before
    }
  }
  return devices;
}

ParseResult ParseCommandLine(int argc, char** argv, Options* options, std::string* error) {
  // Starting at 256 keeps the codes of options without a short form apart from the characters
  // getopt_long returns, among them ':' and '?'.
  enum {
    kOptDelay = 256,
    kOptRepeat,
    kOptBroadcastOffer,
    kOptOfferSrc,
    kOptIgnoreStup,
    kOptJunk,
    kOptPadiEvery,
    kOptAllowAnyNetns,
    kOptTimestamps,
  };
  static const struct option kLongOptions[] = {
      {"interface", required_argument, nullptr, 'i'},
      {"device", required_argument, nullptr, 'd'},
      {"delay", required_argument, nullptr, kOptDelay},
      {"repeat", required_argument, nullptr, kOptRepeat},
      {"broadcast-offer", no_argument, nullptr, kOptBroadcastOffer},
      {"offer-src", required_argument, nullptr, kOptOfferSrc},
      {"ignore-stup", no_argument, nullptr, kOptIgnoreStup},
      {"junk", required_argument, nullptr, kOptJunk},
      {"padi-every", required_argument, nullptr, kOptPadiEvery},
      {"allow-any-netns", no_argument, nullptr, kOptAllowAnyNetns},
      {"timestamps", no_argument, nullptr, kOptTimestamps},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };

  Options o;
  bool help = false;
  bool version = false;
  opterr = 0;  // our own messages name the bad argument
  // getopt_long keeps its position in this global, so it is set back to the first argument in case
  // an earlier call moved it.
  optind = 1;
  for (;;) {
    int index = 0;
    // The leading colon makes a missing value come back as ':' instead of '?', so that it gets its
    // own message. GNU getopt_long by default also moves non-option arguments to the end, where
    // the optind test after the loop finds them.
    int c = getopt_long(argc, argv, ":i:d:hV", kLongOptions, &index);
    if (c == -1) break;
    switch (c) {
      case 'i':
        o.interface = optarg;
        break;
      case 'd': {
        // A fresh DeviceConfig for each --device, so options of one device do not carry over to
        // the next.
        DeviceConfig device;
        std::string why;
        if (!ParseDevice(optarg, &device, &why)) {
          *error = "--device " + Quote(optarg) + ": " + why;
          return ParseResult::kError;
        }
        for (const DeviceConfig& one : ExpandCount(device)) o.devices.push_back(one);
        break;
      }
      case kOptDelay:
        if (!ParseMilliseconds("--delay", optarg, 0, &o.delay_ms, error)) return ParseResult::kError;
        break;
      case kOptRepeat:
        if (!ParseInt(optarg, 1, kMaxRepeat, &o.repeat)) {
          *error = "--repeat: " + Quote(optarg) + " is not a count from 1 to 1000";
          return ParseResult::kError;
        }
        break;
      case kOptBroadcastOffer:
        o.broadcast_offer = true;
        break;
      case kOptOfferSrc:
        // Both words assign the flag, so with several --offer-src options the last one decides.
        if (std::string(optarg) == "adapter") {
          o.offer_src_adapter = true;
        } else if (std::string(optarg) == "device") {
          o.offer_src_adapter = false;
        } else {
          *error = "--offer-src: " + Quote(optarg) + " is neither device nor adapter";
          return ParseResult::kError;
        }
        break;
      case kOptIgnoreStup:
        o.ignore_stup = true;
        break;
      case kOptJunk:
        if (!ParseJunkList(optarg, &o.junk, error)) return ParseResult::kError;
        break;
      case kOptPadiEvery:
        // 0 is the default and means no PADI at all, as the test for "nothing to do" relies on;
        // hence the minimum of 1.
        if (!ParseMilliseconds("--padi-every", optarg, 1, &o.padi_every_ms, error))
          return ParseResult::kError;
        break;
      case kOptAllowAnyNetns:
        o.allow_any_netns = true;
        break;
      case kOptTimestamps:
        o.timestamps = true;
        break;
      case 'h':
        help = true;
        break;
      case 'V':
        version = true;
        break;
      case ':':
        *error = "option " + Quote(argv[optind - 1]) + " needs a value";
        return ParseResult::kError;
      default:
        *error = "unknown option " + Quote(argv[optind - 1]);
        return ParseResult::kError;
    }
  }
  // Tested before the required options, so --help works without an interface. A bad option
  // anywhere still wins, because the loop returns at once on an error.
  if (help) return ParseResult::kHelp;
  if (version) return ParseResult::kVersion;
  if (optind < argc) {
    *error = "unexpected argument " + Quote(argv[optind]);
    return ParseResult::kError;
  }
  if (o.interface.empty()) {
    *error = "no interface given (--interface IFNAME)";
    return ParseResult::kError;
  }
  // A run without devices is valid as long as it sends PADIs.
  if (o.devices.empty() && o.padi_every_ms == 0) {
    *error = "nothing to do: give at least one --device, or --padi-every";
    return ParseResult::kError;
  }
  *options = o;
  return ParseResult::kRun;
}

// The text is written in two parts around a loop over the junk table, so a kind added there
// appears in the help by itself.
void PrintUsage(FILE* out) {
  std::fputs(
      "Usage: zmifsim --interface IFNAME [--device DEVICE]... [OPTION]...\n"
      "Plays ZELMOR devices on one Ethernet interface: answers discovery requests\n"
      "(DISC) with one offer (OFER) per device and applies set-up requests (STUP).\n"
      "Run it only inside a private network namespace: it sends raw frames.\n"
      "\n"
      "  -i, --interface IFNAME  the interface to play on\n"
      "  -d, --device DEVICE     one simulated device; repeat for more\n"
      "      --delay MS          wait MS milliseconds before answering a DISC\n"
      "      --repeat N          send every offer N times (default 1)\n"
      "      --broadcast-offer   address offers to ff:ff:ff:ff:ff:ff, not the requester\n"
      "      --offer-src WHO     Ethernet source of offers: device (default, the\n"
      "                          device's MAC) or adapter (the interface's MAC)\n"
      "      --ignore-stup       no device applies set-up requests\n"
      "      --junk KIND[,KIND]  send these malformed frames to the requester ahead\n"
      "                          of the offers, for every DISC; \"all\" sends each kind\n"
      "      --padi-every MS     also act as a foreign PPPoE client: broadcast a\n"
      "                          standard PADI every MS milliseconds\n"
      "      --allow-any-netns   run even outside a named network namespace\n"
      "      --timestamps        TX lines say when each frame was handed to the\n"
      "                          adapter: at=SECONDS on the monotonic clock\n"
      "  -h, --help              show this help and exit\n"
      "  -V, --version           show the version and exit\n"
      "\n"
      "DEVICE is PRODUCT,SERIAL,MAC,DHCP,IP,MASK,BCAST[,OPTION]...\n"
      "  PRODUCT  0 to 16 printable characters, blanks allowed, no comma\n"
      "  SERIAL   8 hexadecimal digits, e.g. 0012ABCD\n"
      "  MAC      the device's MAC address, e.g. 02:00:5e:10:00:01\n"
      "  DHCP     yes, no, 1 or 0\n"
      "  IP MASK  dotted IPv4 addresses\n"
      "  BCAST    dotted IPv4 address; empty derives it from IP and MASK\n"
      "  OPTION   late=MS       answer MS milliseconds later than the others\n"
      "           repeat=N      send this device's offer N times\n"
      "           every=MS      MS milliseconds between those offers (default 0)\n"
      "           count=N       N devices: serial, MAC and IP count up from these\n"
      "           size=BYTES    pad the offer frame to BYTES (98 to 1514)\n"
      "           dst=WHERE     requester, broadcast, or a MAC address\n"
      "           flags=HEX8    the 4 flags bytes as sent (overrides DHCP)\n"
      "           ignore-stup   this device does not apply set-up requests\n"
      "\n"
      "Junk kinds (each carries its own device identity, serial BAD000nn):\n",
      out);
  for (size_t i = 0; i < JunkKindCount(); i++) {
    // The column is 15 wide and the longest name, foreign-vendor, has 14 characters; a name over
    // 15 would push its description out of line.
    std::fprintf(out, "  %-15s %s\n", JunkKindAt(i).name, JunkKindAt(i).description);
  }
  std::fputs(
      "\n"
      "Standard output, one line per event, flushed at once:\n"
      "  READY IFNAME MAC              the capture is active\n"
      "  RX KIND dst=.. src=.. ... hex=FRAME   every frame received\n"
      "  TX KIND dst=.. src=.. ... hex=FRAME   every frame sent\n"
      "KIND is DISC, STUP, OFER or ZELMOR for frames of ours, PADI, PADO, PADR,\n"
      "PADS, PADT or PPPOE for other discovery frames, BAD for unreadable ones;\n"
      "JUNK and PADI for frames sent on purpose.  SIGINT or SIGTERM end the\n"
      "program with status 0.\n"
      "\n"
      "Example:\n"
      "  zmifsim -i zmdev0 -d 'FAR CHANT2,0012ABCD,02:00:5e:10:00:01,no,198.18.1.10,"
      "255.255.255.0,' \\\n"
      "          -d 'VX-16,00000042,02:00:5e:10:00:02,yes,0.0.0.0,0.0.0.0,0.0.0.0,late=2000'\n",
      out);
}

}  // namespace zmifsim
