/*
 * frames.cpp - the frames zmifsim sends.
 */
#include "frames.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zmifsim {

// Builds the frames to send: offers, well formed or deliberately broken, and the PADI of a foreign
// client. An offer is a payload plus an OfferShape, and each entry of the junk table is a function
// that alters such a shape, so good and bad offers share one builder. The builder first makes a
// consistent frame, then falsifies the vendor tag's length, and cuts last; an earlier change would
// be overwritten or counted into the lengths.
Bytes BuildOffer(Payload payload, const Mac& dst, const Mac& src, const OfferShape& shape) {
  std::memcpy(payload.code.data(), shape.payload_code.data(),
              std::min<size_t>(4, shape.payload_code.size()));
  Bytes data = EncodePayload(payload);
  // Only shortens: a limit beyond the encoded data changes nothing.
  data.resize(std::min(data.size(), shape.vendor_data_len));

  std::vector<Tag> tags;
  if (shape.end_of_list_first) tags.push_back(Tag{kTagEndOfList, {}});
  if (shape.service) tags.push_back(ServiceNameTag(shape.service_name));
  // Summed before the vendor tag is added: each earlier tag takes 4 header bytes, type and length,
  // plus its value.
  size_t vendor_header = kHeadersLen;  // where the Vendor-Specific tag header will sit
  for (const Tag& tag : tags) vendor_header += 4 + tag.value.size();
  if (shape.vendor) tags.push_back(VendorTag(shape.vendor_id, data));

  // Padding inside the PPPoE area is an AC-Cookie tag, which receivers
  // ignore; a gap too small for a tag header becomes trailing bytes.
  size_t natural = kHeadersLen;
  for (const Tag& tag : tags) natural += 4 + tag.value.size();
  // With 98 natural bytes and pad_to 1514 the cookie holds 1412 bytes. Testing against natural + 4
  // also keeps the unsigned subtraction from wrapping; a gap of 1 to 3 bytes is left to PadFrame.
  if (shape.pad_to >= natural + 4) {
    tags.push_back(Tag{kTagAcCookie, Bytes(shape.pad_to - natural - 4, 0)});
  }

  Bytes frame = BuildPppoeFrame(dst, src, shape.ether_type, shape.pppoe_code, tags);
  PadFrame(&frame, shape.pad_to);
  // A negative length leaves the true one in place. Without a vendor tag the offset would not
  // point at a vendor header.
  if (shape.vendor && shape.vendor_tag_len >= 0) {
    frame[vendor_header + 2] = static_cast<uint8_t>(shape.vendor_tag_len >> 8);
    frame[vendor_header + 3] = static_cast<uint8_t>(shape.vendor_tag_len);
  }
  // The length fields are not adjusted, so they still describe the uncut frame; 0 means no cut.
  if (shape.cut_to != 0 && shape.cut_to < frame.size()) frame.resize(shape.cut_to);
  return frame;
}

namespace {

// The position in this table is the index kept in Options::junk and also sets the identity in
// JunkPayload, so inserting an entry renumbers those after it.
const JunkKind kJunkKinds[] = {
    {"no-service", "offer without a Service-Name tag",
     [](OfferShape* s) { s->service = false; }},
    {"wrong-service", "Service-Name \"ZELMOR DISCOVERY MA\" (one letter short)",
     [](OfferShape* s) { s->service_name = "ZELMOR DISCOVERY MA"; }},
    {"foreign-vendor", "Vendor-Specific tag with vendor id 0x005A4C38",
     [](OfferShape* s) { s->vendor_id = kVendorId + 1; }},
    {"short-vendor", "vendor data of 3 bytes (\"OFE\")",
     [](OfferShape* s) { s->vendor_data_len = 3; }},
    {"wrong-code", "payload code \"OFEX\" instead of \"OFER\"",
     [](OfferShape* s) { s->payload_code = "OFEX"; }},
    {"pppoe-code", "complete offer with PPPoE code 0x09 instead of 0x07",
     [](OfferShape* s) { s->pppoe_code = kCodePadi; }},
    {"ethertype", "complete offer with EtherType 0x8864",
     [](OfferShape* s) { s->ether_type = kTypeSession; }},
    {"eol-first", "End-of-List tag ahead of complete offer tags",
     [](OfferShape* s) { s->end_of_list_first = true; }},
    {"tag-overrun", "vendor tag length 0xFFFF, past the PPPoE length and the frame",
     [](OfferShape* s) { s->vendor_tag_len = 0xffff; }},
    {"truncated", "offer cut off after 60 bytes, inside the vendor tag",
     [](OfferShape* s) { s->cut_to = 60; }},
    {"runt", "17 bytes: Ethernet header and half a PPPoE header",
     [](OfferShape* s) { s->cut_to = 17; }},
    {"empty", "PPPoE header with no tags",
     [](OfferShape* s) {
       s->service = false;
       s->vendor = false;
     }},
    {"oversize", "complete offer padded to 1514 bytes (1500-byte Ethernet payload)",
     [](OfferShape* s) { s->pad_to = kMaxFrameLen; }},
};

}  // namespace

size_t JunkKindCount() { return sizeof kJunkKinds / sizeof kJunkKinds[0]; }

// Not range-checked: the index must be below JunkKindCount().
const JunkKind& JunkKindAt(size_t index) { return kJunkKinds[index]; }

// The match is exact, including case; -1 tells ParseJunkList to refuse the name.
int FindJunkKind(const std::string& name) {
  for (size_t i = 0; i < JunkKindCount(); i++) {
    if (name == kJunkKinds[i].name) return static_cast<int>(i);
  }
  return -1;
}

// Counts from 1: index 0 gives serial BAD00001, MAC 02:ba:d0:00:00:01 and address 198.18.255.1.
Payload JunkPayload(size_t index) {
  const uint8_t number = static_cast<uint8_t>(index + 1);
  Payload p;
  p.mac = {0x02, 0xba, 0xd0, 0x00, 0x00, number};
  p.serial = 0xBAD00000u + number;
  std::string product = std::string("JUNK ") + kJunkKinds[index].name;
  std::memcpy(p.product.data(), product.data(), std::min(product.size(), p.product.size()));
  p.ip = 0xC612FF00u + number;  // 198.18.255.nn
  p.netmask = 0xFFFFFF00u;
  p.broadcast = 0xC612FFFFu;
  return p;
}

// An empty Service-Name asks for any service in PPPoE. Headers and both tags come to 32 bytes,
// hence the padding.
Bytes BuildForeignPadi(const Mac& src, uint32_t host_uniq) {
  Tag uniq{kTagHostUniq, {}};
  PutBe32(&uniq.value, host_uniq);
  Bytes frame = BuildPppoeFrame(kBroadcastMac, src, kTypeDiscovery, kCodePadi,
                                {ServiceNameTag(""), uniq});
  PadFrame(&frame, kMinFrameLen);
  return frame;
}

}  // namespace zmifsim
