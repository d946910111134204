/*
 * wire.h - zmifsim's own reader and writer of discovery frames.
 *
 * The simulator deliberately does not share the device link library's
 * frame code: two independent implementations of the same frame layout
 * catch each other's mistakes.  Frames are PPPoE Discovery packets
 * (RFC 2516): Ethernet header, 6-byte PPPoE header, tags.  Our frames carry
 * a Service-Name tag "ZELMOR DISCOVERY MAC" and a Vendor-Specific tag
 * holding the vendor identifier and a 46-byte payload.
 *
 * Received bytes are read only through the bounds-checked readers below;
 * nothing reads past the captured length.
 */
#ifndef ZMIFSIM_WIRE_H
#define ZMIFSIM_WIRE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "textforms.h"

namespace zmifsim {

using Mac = zmtools::Mac;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kTypeDiscovery = 0x8863;  // PPPoE Discovery stage
constexpr uint16_t kTypeSession = 0x8864;    // PPPoE Session stage
constexpr uint8_t kVersionType = 0x11;       // version 1, type 1
constexpr uint8_t kCodePadi = 0x09;          // DISC and STUP travel as PADI
constexpr uint8_t kCodePado = 0x07;          // OFER travels as PADO
constexpr uint8_t kCodePadr = 0x19;
constexpr uint8_t kCodePads = 0x65;
constexpr uint8_t kCodePadt = 0xa7;
constexpr uint16_t kTagEndOfList = 0x0000;
constexpr uint16_t kTagServiceName = 0x0101;
constexpr uint16_t kTagHostUniq = 0x0103;
constexpr uint16_t kTagAcCookie = 0x0104;
constexpr uint16_t kTagVendor = 0x0105;
constexpr uint32_t kVendorId = 0x005A4C37;
constexpr char kServiceName[] = "ZELMOR DISCOVERY MAC";
constexpr size_t kServiceNameLen = 20;
constexpr size_t kPayloadLen = 46;
constexpr size_t kEthHeaderLen = 14;
constexpr size_t kHeadersLen = 20;      // Ethernet 14 + PPPoE 6
constexpr size_t kMinFrameLen = 60;     // shortest Ethernet frame without check sequence
constexpr size_t kMaxFrameLen = 1514;   // Ethernet header + 1500 payload bytes
constexpr size_t kCheckSequenceLen = 4;

const Mac kBroadcastMac = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

/*
 * The 46-byte payload with serial and addresses in host order.  The flags
 * word keeps its four wire bytes: it travels least significant byte first
 * (bit 0 of flags[0] is DHCP), unlike every other number in the frame.
 */
struct Payload {
  std::array<char, 4> code{};
  Mac mac{};
  uint32_t serial = 0;
  std::array<char, 16> product{};
  std::array<uint8_t, 4> flags{};
  uint32_t ip = 0;
  uint32_t netmask = 0;
  uint32_t broadcast = 0;
};

Bytes EncodePayload(const Payload& payload);
// Reads up to 46 bytes; fields the data does not reach read as zero.
Payload DecodePayload(const uint8_t* data, size_t len);
bool CodeIs(const Payload& payload, const char* code4);

// ---- Writing ---------------------------------------------------------------

struct Tag {
  uint16_t type;
  Bytes value;
};

Tag ServiceNameTag(const std::string& name);
Tag VendorTag(uint32_t vendor_id, const Bytes& data);

void PutBe16(Bytes* out, uint16_t value);
void PutBe32(Bytes* out, uint32_t value);
void PutMac(Bytes* out, const Mac& mac);

/*
 * Ethernet header, PPPoE header (session 0) and the tags in order.  The
 * PPPoE length counts the tag bytes.  No pad bytes, no check sequence: the
 * adapter adds the check sequence, and our frames are longer than the
 * Ethernet minimum.
 */
Bytes BuildPppoeFrame(const Mac& dst, const Mac& src, uint16_t ether_type,
                      uint8_t code, const std::vector<Tag>& tags);

// Appends zero bytes behind the PPPoE area until the frame is len bytes long.
void PadFrame(Bytes* frame, size_t len);

// IEEE 802.3 frame check sequence (CRC-32, reflected, as zlib's crc32).
uint32_t Crc32(const uint8_t* data, size_t len);
// True when the last 4 bytes are the check sequence of the bytes before them.
bool EndsWithCheckSequence(const uint8_t* frame, size_t len);

// ---- Reading ---------------------------------------------------------------

bool ReadU8(const uint8_t* buf, size_t len, size_t off, uint8_t* out);
bool ReadBe16(const uint8_t* buf, size_t len, size_t off, uint16_t* out);
bool ReadBe32(const uint8_t* buf, size_t len, size_t off, uint32_t* out);
bool ReadMac(const uint8_t* buf, size_t len, size_t off, Mac* out);

/*
 * What a received frame holds.  Offsets point into the caller's buffer and
 * have been checked against the captured length.
 */
struct ParsedFrame {
  bool has_ethernet = false;   // at least the 14-byte Ethernet header
  Mac dst{};
  Mac src{};
  uint16_t ether_type = 0;
  bool has_pppoe = false;      // Discovery EtherType and the 6-byte header
  uint8_t version_type = 0;
  uint8_t code = 0;
  uint16_t session = 0;
  uint16_t pppoe_length = 0;   // as written in the frame
  bool has_service = false;    // first Service-Name tag
  std::string service;
  bool has_vendor = false;     // first Vendor-Specific tag with our id and > 4 bytes
  size_t vendor_off = 0;       // data behind the vendor identifier
  size_t vendor_len = 0;
  std::string problem;         // first defect met while reading, empty when none
};

ParsedFrame ParseFrame(const uint8_t* frame, size_t len);

// True when the frame carries our Service-Name and vendor data of at least 4 bytes.
bool IsZelmorFrame(const ParsedFrame& parsed);

// ---- Text forms --------------------------------------------------------------

// Addresses as every tool writes and reads them (textforms.h): MAC
// addresses with colons or hyphens, dotted quads by inet_pton's rules.
using zmtools::FormatIpv4;
using zmtools::FormatMac;
using zmtools::ParseIpv4;
using zmtools::ParseMac;

std::string FormatHex(const uint8_t* data, size_t len);
std::string FormatFlags(const std::array<uint8_t, 4>& flags);  // the wire bytes, "01000000"
// Quoted text, '"' and '\\' escaped, other unprintable bytes (zero too)
// as \xhh.  Quoted because product names may hold blanks ("FAR CHANT2").
std::string FormatQuoted(const char* data, size_t len);
// The product up to its first zero byte, quoted.
std::string FormatProduct(const std::array<char, 16>& product);
std::string FormatCode(const std::array<char, 4>& code);         // printable or hex

}  // namespace zmifsim

#endif  // ZMIFSIM_WIRE_H
