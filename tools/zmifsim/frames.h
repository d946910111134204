/*
 * frames.h - the frames zmifsim sends: offers (good, padded or deliberately
 * malformed) and the PADI of a foreign PPPoE client.
 */
#ifndef ZMIFSIM_FRAMES_H
#define ZMIFSIM_FRAMES_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "wire.h"

namespace zmifsim {

/*
 * How an offer frame is laid out.  The defaults give the frame a device
 * sends: PADO, Service-Name tag, Vendor-Specific tag with the 46-byte
 * payload, 98 bytes in all.  Each malformed kind changes one thing.
 */
struct OfferShape {
  uint16_t ether_type = kTypeDiscovery;
  uint8_t pppoe_code = kCodePado;
  bool end_of_list_first = false;        // an End-of-List tag ahead of the others
  bool service = true;
  std::string service_name = std::string(kServiceName, kServiceNameLen);
  bool vendor = true;
  uint32_t vendor_id = kVendorId;
  size_t vendor_data_len = kPayloadLen;  // payload bytes actually carried
  int vendor_tag_len = -1;               // >= 0: length written in the tag header instead
  std::string payload_code = "OFER";
  size_t pad_to = 0;                     // grow the frame to this many bytes (0: natural)
  size_t cut_to = 0;                     // keep only this many bytes (0: whole frame)
};

// The offer frame for this payload (whose code is replaced by the shape's).
Bytes BuildOffer(Payload payload, const Mac& dst, const Mac& src, const OfferShape& shape);

// Natural length of a well-formed offer: 20 header bytes + 24 + 54 tag bytes.
constexpr size_t kOfferFrameLen = 98;

/*
 * Malformed frames sent ahead of the good offers (--junk).  Each carries
 * the identity of a "junk device" of its own (serial BAD000nn, MAC
 * 02:ba:d0:00:00:nn, product "JUNK <kind>"), so a receiver that wrongly
 * accepts one shows an extra device instead of hiding behind a good offer.
 */
struct JunkKind {
  const char* name;
  const char* description;
  void (*apply)(OfferShape* shape);
};

size_t JunkKindCount();
const JunkKind& JunkKindAt(size_t index);
int FindJunkKind(const std::string& name);  // index, or -1
Payload JunkPayload(size_t index);

/*
 * A PADI as a standard PPPoE client sends it (RFC 2516): broadcast, an
 * empty Service-Name (any service) and a Host-Uniq tag; padded to the
 * Ethernet minimum.
 */
Bytes BuildForeignPadi(const Mac& src, uint32_t host_uniq);

}  // namespace zmifsim

#endif  // ZMIFSIM_FRAMES_H
