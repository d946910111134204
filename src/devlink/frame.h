/*
 * frame.h - discovery frames (internal to the device link library).
 *
 * Discovery and set-up travel in Ethernet frames shaped as PPPoE Discovery
 * packets (RFC 2516): EtherType 0x8863, the six-byte PPPoE header, then a
 * list of tags.  Our frames carry a Service-Name tag "ZELMOR DISCOVERY MAC"
 * and a Vendor-Specific tag holding a 46-byte disc_payload.
 */
#ifndef DEVLINK_FRAME_H
#define DEVLINK_FRAME_H

#include <stddef.h>
#include <stdint.h>

#define ETH_TYPE_PPPOE_DISCOVERY 0x8863
#define ETH_TYPE_PPPOE_SESSION   0x8864
#define PPPOE_VERSION_TYPE       0x11
#define PPPOE_CODE_PADI          0x09 /* DISC and STUP */
#define PPPOE_CODE_PADO          0x07 /* required of offers */
#define PPPOE_TAG_END_OF_LIST    0x0000
#define PPPOE_TAG_SERVICE_NAME   0x0101
#define PPPOE_TAG_VENDOR         0x0105

#define ZELMOR_SERVICE_NAME     "ZELMOR DISCOVERY MAC"
#define ZELMOR_SERVICE_NAME_LEN 20
#define ZELMOR_VENDOR_ID        0x005A4C37u

#define ETH_ALEN             6
#define ETH_HEADER_LEN       14
#define PPPOE_HEADER_LEN     6
#define ETH_MIN_PAYLOAD      46
#define ETH_FCS_LEN          4
#define ETH_FRAME_AREA       1514 /* Ethernet header + 1500 payload bytes */
#define DISC_PAYLOAD_LEN     46

#pragma pack(push, 1)

/*
 * The 46 bytes every discovery frame carries.  In memory serial, ip,
 * netmask and broadcast are in host order (see disc_payload_ntoh/hton);
 * flags always holds its wire bytes, least significant byte first.
 */
struct disc_payload {
    char code[4];           /* "DISC", "OFER" or "STUP", not terminated */
    uint8_t mac[ETH_ALEN];  /* the device's MAC address */
    uint32_t serial;
    char product[16];       /* zero-filled, not terminated at 16 */
    uint32_t flags;         /* wire bytes, least significant first; bit 0 = DHCP */
    uint32_t ip;
    uint32_t netmask;
    uint32_t broadcast;
};

/*
 * One raw Ethernet frame.  The first 1514 bytes hold the frame exactly as
 * it is on the wire; the bookkeeping lengths follow.
 */
struct eth_packet {
    uint8_t dst[ETH_ALEN];
    uint8_t src[ETH_ALEN];
    uint16_t type;          /* network order */
    uint8_t payload[1500];  /* PPPoE header, then tags */
    uint32_t fcs;           /* check sequence of the last frame built here;
                               a 1518-byte frame ends with it in place */
    int32_t hdr_len;        /* header bytes ahead of the tag area (20) */
    int32_t data_len;       /* tag bytes written behind the headers */
    int32_t len;            /* bytes to send, or bytes captured */
};

#pragma pack(pop)

static_assert(sizeof(struct disc_payload) == DISC_PAYLOAD_LEN,
              "disc_payload must be 46 bytes without gaps");
static_assert(offsetof(struct disc_payload, mac) == 4 &&
                  offsetof(struct disc_payload, serial) == 10 &&
                  offsetof(struct disc_payload, product) == 14 &&
                  offsetof(struct disc_payload, flags) == 30 &&
                  offsetof(struct disc_payload, ip) == 34 &&
                  offsetof(struct disc_payload, netmask) == 38 &&
                  offsetof(struct disc_payload, broadcast) == 42,
              "disc_payload fields at their wire offsets");
static_assert(offsetof(struct eth_packet, type) == 12 &&
                  offsetof(struct eth_packet, payload) == ETH_HEADER_LEN,
              "eth_packet starts with the Ethernet header");
static_assert(offsetof(struct eth_packet, fcs) == ETH_FRAME_AREA,
              "the frame area must be the first 1514 bytes");
static_assert(offsetof(struct eth_packet, len) == ETH_FRAME_AREA + 12 &&
                  sizeof(struct eth_packet) == ETH_FRAME_AREA + 16,
              "eth_packet bookkeeping follows the frame without gaps");

/* One node of a tag list; the value is allocated with the node. */
struct pppoe_tag {
    struct pppoe_tag *next;
    uint16_t type;          /* host order */
    uint16_t len;           /* bytes of value */
    uint8_t value[];
};

/* Bytes of a DISC or STUP frame as built, check sequence included. */
#define DISC_FRAME_LEN       102
/* The tag area behind the PPPoE header: 1500 minus the 6 header bytes. */
#define PPPOE_MAX_TAG_AREA   1494

/*
 * The flags word of a disc_payload, read and written as its wire bytes,
 * least significant byte first, whatever the host's byte order.
 */
uint32_t disc_flags_get(const struct disc_payload *payload);
void disc_flags_set(struct disc_payload *payload, uint32_t flags);

/*
 * Tag lists.  Nodes are allocated in one piece with their value and
 * released with pppoe_tag_free, which accepts null.
 *
 * pppoe_tag_new: a one-node list holding a copy of len bytes of value
 * (value may be null only when len is 0).  Returns null when memory runs
 * out.
 *
 * pppoe_tag_add_vendor: appends one Vendor-Specific node to the end of a
 * non-empty list; its value is ZELMOR_VENDOR_ID (network order) followed by
 * a copy of len bytes of value.  Appends nothing when list is null, when
 * len + 4 does not fit the 16-bit tag length, or when memory runs out.
 */
struct pppoe_tag *pppoe_tag_new(uint16_t type, const void *value, uint16_t len);
void pppoe_tag_add_vendor(struct pppoe_tag *list, const void *value, uint16_t len);
void pppoe_tag_free(struct pppoe_tag *list);

/*
 * pppoe_build_frame: writes the PPPoE header (RFC 2516: version/type 0x11,
 * code, session in network order, length of the tags) and the tags of the
 * list in order, then finishes the frame with eth_finish_frame and
 * EtherType 0x8863.  Tags that do not fit the 1494-byte tag area are left
 * out, together with every tag behind them.
 *
 * eth_finish_frame: writes the Ethernet header, pads the Ethernet payload
 * with zeros to 46 bytes, sets len (headers, tags, pad, 4-byte check
 * sequence) and writes the IEEE 802.3 CRC-32 of the first len - 4 bytes
 * behind them, least significant byte first; fcs receives the same value.
 * Uses hdr_len and data_len as the packet holds them; when they do not
 * describe a frame inside the 1514-byte frame area (hdr_len below 14,
 * data_len negative, or more than 1514 bytes together) it writes nothing
 * and sets len to 0.
 */
void pppoe_build_frame(struct eth_packet *packet, const uint8_t *src_mac,
                       const uint8_t *dst_mac, uint8_t code,
                       uint16_t session, const struct pppoe_tag *tags);
void eth_finish_frame(struct eth_packet *packet, const uint8_t *src_mac,
                      const uint8_t *dst_mac, uint16_t ether_type);

/*
 * pppoe_parse_tags: a new list of the tags of a received frame, in frame
 * order, or null when the frame is not PPPoE Discovery or holds no tags.
 * Reads only the first len bytes of the frame (len below 20 means no tags;
 * len above 1514 counts as 1514) and only as far as the PPPoE length says.
 * It stops at an End-of-List tag, and at a tag whose declared length runs
 * past either bound: that tag is dropped, the tags before it are kept.
 * A tag whose node cannot be allocated is left out; parsing goes on.
 *
 * pppoe_get_service_name: a new NUL-terminated copy of the first
 * Service-Name value, cut at its first zero byte; null when there is no
 * such tag or memory runs out.  Release it with free.
 *
 * pppoe_get_vendor_data: finds the first Vendor-Specific tag whose value is
 * longer than 4 bytes and begins with ZELMOR_VENDOR_ID, copies
 * min(data length, max) bytes of the data behind the identifier to buf and
 * returns the full data length (which may exceed max); 0 when there is no
 * such tag.  Writes no byte of buf beyond those it copies: a caller that
 * must not see stale bytes clears buf first.  A negative max copies nothing.
 */
struct pppoe_tag *pppoe_parse_tags(const struct eth_packet *packet);
char *pppoe_get_service_name(const struct pppoe_tag *list);
int pppoe_get_vendor_data(const struct pppoe_tag *list, void *buf, int max);

/* Convert serial, ip, netmask and broadcast between network and host order
 * in place; code, mac, product and flags are left as they are. */
void disc_payload_ntoh(struct disc_payload *payload);
void disc_payload_hton(struct disc_payload *payload);

/*
 * Builds a complete DISC or STUP frame from a payload in host order: a
 * Service-Name tag "ZELMOR DISCOVERY MAC", the payload in network order as
 * the Vendor-Specific tag, PPPoE code 0x09 (PADI), session 0.  The caller's
 * payload is not changed.  Returns 0, or -1 when the tag list could not be
 * made (memory ran out); the packet is then untouched.
 */
int build_request_frame(struct eth_packet *packet, const uint8_t *src_mac,
                        const uint8_t *dst_mac,
                        const struct disc_payload *host_payload);

/*
 * Memory for tag nodes and service-name texts comes from this function;
 * whatever it returns is released with free.  Null restores malloc.  It
 * exists so that tests can make memory run out.
 */
typedef void *(*frame_alloc_fn)(size_t size);
void frame_set_alloc(frame_alloc_fn alloc);

#endif /* DEVLINK_FRAME_H */
