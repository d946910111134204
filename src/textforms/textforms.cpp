// textforms.cpp - the tools' one reader and writer of each text form
// (textforms.h).
#include "textforms.h"

#include <cstdio>

#include "dottedquad.h"

namespace zmtools {

namespace {

#ifdef _WIN32
// Adapters are named as Npcap lists them (\Device\NPF_{GUID}); the
// library keeps names of up to 260 characters.
constexpr size_t kMaxInterfaceName = 260;
#else
// Longest interface name the kernel accepts (IFNAMSIZ less the NUL).
constexpr size_t kMaxInterfaceName = 15;
#endif

}  // namespace

bool ParseIpv4(const std::string& text, uint32_t* address) {
  return dotted_quad_read(text.data(), text.size(), address) == 0;
}

bool ParseCidr(const std::string& text, uint32_t* address, uint32_t* mask) {
  uint32_t ip = 0;
  int bits = 0;
  // A prefix of no bits is no mask for a device.
  if (dotted_quad_prefix_read(text.data(), text.size(), &ip, &bits) != 0 || bits < 1)
    return false;
  *address = ip;
  *mask = dotted_quad_prefix_mask(bits);
  return true;
}

// Fills a local copy and assigns *mac only after the last group has passed, so a bad digit near
// the end leaves the caller's value alone.
bool ParseMac(const std::string& text, Mac* mac) {
  // The length test must come first: 17 is six digit pairs plus five separators, and it keeps
  // every fixed index below inside the string.
  if (text.size() != 17 || (text[2] != ':' && text[2] != '-')) return false;
  const char separator = text[2];
  Mac bytes{};
  for (size_t i = 0; i < bytes.size(); i++) {
    // Group i starts at 3 * i, so the last one reads 15 and 16. It has no separator after it,
    // hence the i + 1 guard below.
    const int high = HexValue(text[3 * i]);
    const int low = HexValue(text[3 * i + 1]);
    if (high < 0 || low < 0) return false;
    if (i + 1 < bytes.size() && text[3 * i + 2] != separator) return false;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  *mac = bytes;
  return true;
}

bool ParseMac(const std::string& text, std::string* mac) {
  Mac bytes;
  if (!ParseMac(text, &bytes)) return false;
  *mac = FormatMac(bytes);
  return true;
}

bool ParseSerial(const std::string& text, uint32_t* serial) {
  // Eight digits fill the 32 bits exactly, so the shift below never pushes one out. Shorter text
  // is right-aligned: "12ab" gives 0x000012AB.
  if (text.empty() || text.size() > 8) return false;
  uint32_t value = 0;
  for (char c : text) {
    const int digit = HexValue(c);
    if (digit < 0) return false;
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  *serial = value;
  return true;
}

// The result is written only after text has been read, so both arguments may be the same string.
bool ParseSerial(const std::string& text, std::string* serial) {
  uint32_t value = 0;
  if (!ParseSerial(text, &value)) return false;
  *serial = FormatSerial(value);
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string FormatIpv4(uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", (address >> 24) & 0xffu, (address >> 16) & 0xffu,
                (address >> 8) & 0xffu, address & 0xffu);
  return text;
}

std::string FormatMac(const Mac& mac) {
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  return text;
}

std::string FormatSerial(uint32_t serial) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(serial));
  return text;
}

std::string SafeText(const std::string& text) {
  std::string safe = text;
  for (char& c : safe) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7e) c = '?';
  }
  return safe;
}

bool IsNetmask(uint32_t mask) {
  // Contiguous from the top: the inverted mask plus one is a power of two.
  uint32_t host_bits = ~mask;
  return mask != 0 && (host_bits & (host_bits + 1)) == 0;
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
  if (name.empty() || name.size() > kMaxInterfaceName || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c <= ' ' || c >= 0x7f || c == '/' || c == ':') return false;
  return true;
}
#endif

}  // namespace zmtools
