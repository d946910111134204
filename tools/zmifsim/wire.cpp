/*
 * wire.cpp - zmifsim's own reader and writer of discovery frames.
 */
#include "wire.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zmifsim {

// ---- Payload -------------------------------------------------------------------

Bytes EncodePayload(const Payload& payload) {
  // The order of these calls is the layout: each field starts where the one before ends, and 4 + 6
  // + 4 + 16 + 4 + 4 + 4 + 4 makes 46 bytes. DecodePayload reads the same offsets, so the two must
  // change together.
  Bytes out;
  out.reserve(kPayloadLen);
  out.insert(out.end(), payload.code.begin(), payload.code.end());  // offset 0
  PutMac(&out, payload.mac);                                          // 4
  PutBe32(&out, payload.serial);                                      // 10
  out.insert(out.end(), payload.product.begin(), payload.product.end());  // 14
  out.insert(out.end(), payload.flags.begin(), payload.flags.end());  // 30, not swapped
  PutBe32(&out, payload.ip);                                          // 34
  PutBe32(&out, payload.netmask);                                     // 38
  PutBe32(&out, payload.broadcast);                                   // 42
  return out;
}

Payload DecodePayload(const uint8_t* data, size_t len) {
  // Short data is read as if zero-filled up to 46 bytes, never beyond len.
  uint8_t full[kPayloadLen] = {};
  // Given 12 bytes, for example, the code and MAC are complete, the serial has its upper two bytes
  // from the data and its lower two zero, and the rest is zero. Bytes past the 46th are ignored.
  std::memcpy(full, data, std::min(len, kPayloadLen));
  Payload p;
  std::memcpy(p.code.data(), full, 4);
  std::memcpy(p.mac.data(), full + 4, 6);
  // The results of these reads need no test: the buffer is always full size, and the last field
  // ends at 42 + 4 = 46.
  ReadBe32(full, kPayloadLen, 10, &p.serial);
  std::memcpy(p.product.data(), full + 14, 16);
  std::memcpy(p.flags.data(), full + 30, 4);
  ReadBe32(full, kPayloadLen, 34, &p.ip);
  ReadBe32(full, kPayloadLen, 38, &p.netmask);
  ReadBe32(full, kPayloadLen, 42, &p.broadcast);
  return p;
}

// Compares exactly four bytes, so code4 must point to at least four; a NUL in the payload does not
// end the comparison.
bool CodeIs(const Payload& payload, const char* code4) {
  return std::memcmp(payload.code.data(), code4, 4) == 0;
}

// ---- Writing ---------------------------------------------------------------------

void PutBe16(Bytes* out, uint16_t value) {
  // High byte first: 0x8863 goes out as 88 63.
  out->push_back(static_cast<uint8_t>(value >> 8));
  out->push_back(static_cast<uint8_t>(value));
}

void PutBe32(Bytes* out, uint32_t value) {
  PutBe16(out, static_cast<uint16_t>(value >> 16));
  PutBe16(out, static_cast<uint16_t>(value));
}

void PutMac(Bytes* out, const Mac& mac) { out->insert(out->end(), mac.begin(), mac.end()); }

Tag ServiceNameTag(const std::string& name) {
  return Tag{kTagServiceName, Bytes(name.begin(), name.end())};
}

Tag VendorTag(uint32_t vendor_id, const Bytes& data) {
  Tag tag{kTagVendor, {}};
  // The vendor number is part of the tag's value, so a 46-byte payload gives a tag length of 50.
  PutBe32(&tag.value, vendor_id);
  tag.value.insert(tag.value.end(), data.begin(), data.end());
  return tag;
}

Bytes BuildPppoeFrame(const Mac& dst, const Mac& src, uint16_t ether_type,
                      uint8_t code, const std::vector<Tag>& tags) {
  // The PPPoE length counts each tag's 4-byte header as well as its value, but not the 20 bytes of
  // headers before the tags. A good offer has 24 + 54 = 78 here and is 98 bytes long.
  size_t tag_bytes = 0;
  for (const Tag& tag : tags) tag_bytes += 4 + tag.value.size();

  Bytes frame;
  frame.reserve(kHeadersLen + tag_bytes);
  PutMac(&frame, dst);
  PutMac(&frame, src);
  PutBe16(&frame, ether_type);
  frame.push_back(kVersionType);
  frame.push_back(code);
  PutBe16(&frame, 0);  // session identifier: always 0 in the Discovery stage
  PutBe16(&frame, static_cast<uint16_t>(tag_bytes));
  for (const Tag& tag : tags) {
    PutBe16(&frame, tag.type);
    PutBe16(&frame, static_cast<uint16_t>(tag.value.size()));
    frame.insert(frame.end(), tag.value.begin(), tag.value.end());
  }
  return frame;
}

// Only ever grows the frame. The PPPoE length written earlier is left alone, so a reader can tell
// the zeros from tags.
void PadFrame(Bytes* frame, size_t len) {
  if (frame->size() < len) frame->resize(len, 0);
}

// The CRC-32 of Ethernet, worked bit by bit with the reflected polynomial: start from all ones,
// shift right, invert at the end. The nine ASCII digits "123456789" give 0xcbf43926.
uint32_t Crc32(const uint8_t* data, size_t len) {
  uint32_t crc = 0xffffffffu;
  for (size_t i = 0; i < len; i++) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; bit++) crc = (crc >> 1) ^ ((crc & 1u) ? 0xedb88320u : 0u);
  }
  return ~crc;
}

bool EndsWithCheckSequence(const uint8_t* frame, size_t len) {
  // Also keeps the subtraction below from wrapping around on a very short frame.
  if (len < kEthHeaderLen + kCheckSequenceLen) return false;
  size_t covered = len - kCheckSequenceLen;
  uint32_t crc = Crc32(frame, covered);
  // The check sequence goes out least significant byte first.
  for (size_t i = 0; i < kCheckSequenceLen; i++) {
    // A CRC of 0x12345678 must appear as 78 56 34 12.
    if (frame[covered + i] != static_cast<uint8_t>(crc >> (8 * i))) return false;
  }
  return true;
}

// ---- Reading -------------------------------------------------------------------------

bool ReadU8(const uint8_t* buf, size_t len, size_t off, uint8_t* out) {
  if (off >= len) return false;
  *out = buf[off];
  return true;
}

bool ReadBe16(const uint8_t* buf, size_t len, size_t off, uint16_t* out) {
  // Testing off against len first keeps len - off from wrapping; comparing off + 2 with len could
  // itself overflow. On failure the output is left untouched, as in the other readers.
  if (off > len || len - off < 2) return false;
  *out = static_cast<uint16_t>((buf[off] << 8) | buf[off + 1]);
  return true;
}

bool ReadBe32(const uint8_t* buf, size_t len, size_t off, uint32_t* out) {
  uint16_t high = 0;
  uint16_t low = 0;
  // Both halves go to locals first, so a value cut off in the middle never leaves half a result in
  // the output.
  if (!ReadBe16(buf, len, off, &high) || !ReadBe16(buf, len, off + 2, &low)) return false;
  *out = (static_cast<uint32_t>(high) << 16) | low;
  return true;
}

bool ReadMac(const uint8_t* buf, size_t len, size_t off, Mac* out) {
  if (off > len || len - off < out->size()) return false;
  std::memcpy(out->data(), buf + off, out->size());
  return true;
}

// Works from the outside in and sets each has_ flag only when that layer was read whole. A return
// at a lower layer leaves the later flags unset, and problem keeps the first defect found.
ParsedFrame ParseFrame(const uint8_t* frame, size_t len) {
  ParsedFrame p;
  if (!ReadMac(frame, len, 0, &p.dst) || !ReadMac(frame, len, 6, &p.src) ||
      !ReadBe16(frame, len, 12, &p.ether_type)) {
    p.problem = "runt";
    return p;
  }
  p.has_ethernet = true;
  if (p.ether_type != kTypeDiscovery) {
    p.problem = "not-discovery";
    return p;
  }
  // These fields fill bytes 14 to 19, so the tags start at byte 20.
  if (!ReadU8(frame, len, 14, &p.version_type) || !ReadU8(frame, len, 15, &p.code) ||
      !ReadBe16(frame, len, 16, &p.session) || !ReadBe16(frame, len, 18, &p.pppoe_length)) {
    p.problem = "short-pppoe-header";
    return p;
  }
  p.has_pppoe = true;

  // The tag area is bounded by the PPPoE length and by what was captured.
  size_t captured_tags = len - kHeadersLen;
  // Noted but not fatal: the tags that did arrive are still read.
  if (p.pppoe_length > captured_tags) p.problem = "pppoe-length-past-frame";
  // The smaller bound also leaves out Ethernet padding: in a 60-byte frame with a PPPoE length of
  // 12, tags end at byte 32 and the other 28 bytes are not looked at.
  const size_t end = kHeadersLen + std::min<size_t>(p.pppoe_length, captured_tags);

  // Loop invariant: pos is the start of a tag header inside [20, end].
  size_t pos = kHeadersLen;
  // One to three bytes left over cannot hold a tag header and end the loop without being reported.
  while (end - pos >= 4) {
    uint16_t type = 0;
    uint16_t tag_len = 0;
    // The loop condition guarantees these four bytes, so the results need no test.
    ReadBe16(frame, end, pos, &type);
    ReadBe16(frame, end, pos + 2, &tag_len);
    if (type == kTagEndOfList) break;  // RFC 2516: no tags follow End-of-List
    // Compared with the room left after the header: with pos 30 and end 40, a tag of 6 bytes fits
    // and one of 7 is an overrun. A tag that overruns is not stored, and reading stops there
    // because the next header cannot be found.
    if (tag_len > end - pos - 4) {
      if (p.problem.empty()) p.problem = "tag-overrun";
      break;
    }
    const size_t value = pos + 4;
    // The first Service-Name counts, even an empty one; later ones are skipped.
    if (type == kTagServiceName && !p.has_service) {
      p.has_service = true;
      p.service.assign(reinterpret_cast<const char*>(frame + value), tag_len);
    } else if (type == kTagVendor && !p.has_vendor && tag_len > 4) {
      uint32_t vendor_id = 0;
      ReadBe32(frame, end, value, &vendor_id);
      // A tag of another vendor leaves has_vendor unset, so one of ours further on is still found.
      if (vendor_id == kVendorId) {
        p.has_vendor = true;
        // Offset and length leave out the vendor number: in a plain 98-byte offer the tag header
        // is at 44, the payload at 52, and 52 + 46 reaches the end exactly.
        p.vendor_off = value + 4;
        p.vendor_len = tag_len - 4u;
      }
    }
    // The overrun test above keeps this at or below end, so the subtraction in the loop condition
    // cannot wrap.
    pos = value + tag_len;
  }
  return p;
}

// The service name must match in full, length included. The 4-byte minimum ensures that the
// payload code comes from the frame and not from DecodePayload's zero filling.
bool IsZelmorFrame(const ParsedFrame& parsed) {
  return parsed.has_pppoe && parsed.has_service &&
         parsed.service == std::string(kServiceName, kServiceNameLen) &&
         parsed.has_vendor && parsed.vendor_len >= 4;
}

// ---- Text forms ------------------------------------------------------------------------

std::string FormatHex(const uint8_t* data, size_t len) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * len);
  for (size_t i = 0; i < len; i++) {
    text.push_back(kDigits[data[i] >> 4]);
    text.push_back(kDigits[data[i] & 0xf]);
  }
  return text;
}

std::string FormatFlags(const std::array<uint8_t, 4>& flags) {
  return FormatHex(flags.data(), flags.size());
}

std::string FormatQuoted(const char* data, size_t len) {
  std::string text = "\"";
  for (size_t i = 0; i < len; i++) {
    const char c = data[i];
    const unsigned char u = static_cast<unsigned char>(c);
    // Escaping quotes and backslashes keeps the closing quote unmistakable, whatever bytes the
    // name holds.
    if (c == '"' || c == '\\') {
      text.push_back('\\');
      text.push_back(c);
    } else if (u < 0x20 || u > 0x7e) {
      char esc[5];
      // Four characters and the NUL fill the buffer exactly; a line feed becomes \x0a, so the text
      // stays on one line.
      std::snprintf(esc, sizeof esc, "\\x%02x", u);
      text += esc;
    } else {
      text.push_back(c);
    }
  }
  text.push_back('"');
  return text;
}

std::string FormatProduct(const std::array<char, 16>& product) {
  // A name of all 16 bytes has no NUL, so the search must stop at the field's size. Bytes after
  // the first NUL are not shown.
  return FormatQuoted(product.data(), strnlen(product.data(), product.size()));
}

std::string FormatCode(const std::array<char, 4>& code) {
  for (char c : code) {
    // Space counts as unprintable here because it separates the fields of a line; one such
    // character turns the whole code into hex, so "AB C" becomes 0x41422043. Bytes from 0x80 up
    // fail one test or the other, whether char is signed or not.
    if (c < 0x21 || c > 0x7e) {
      return "0x" + FormatHex(reinterpret_cast<const uint8_t*>(code.data()), code.size());
    }
  }
  return std::string(code.begin(), code.end());
}

}  // namespace zmifsim
