/*
 * frame.cpp - building and parsing discovery frames.
 *
 * Our frames have the shape of PPPoE Discovery packets (RFC 2516, section
 * 4): Ethernet header, EtherType 0x8863, the six-byte PPPoE header
 * (version/type 0x11, code, session, length of the tags), then tags of
 * type, length and value.  Built frames end with the Ethernet check
 * sequence, computed here and handed to the capture library with the rest.
 *
 * Received frames are untrusted: every byte of them is read through the
 * bounds-checked helpers of bytes.h, never through a native struct, and
 * never past the captured length or the PPPoE length.
 */
#include <stdlib.h>
#include <string.h>

#include "bytes.h"
#include "frame.h"

#define PPPOE_HEADER_END (ETH_HEADER_LEN + PPPOE_HEADER_LEN) /* 20: first tag */
#define TAG_HEADER_LEN   4  /* type and length, 2 bytes each */
#define VENDOR_ID_LEN    4
#define CRC32_POLY_REFLECTED 0xEDB88320u

static frame_alloc_fn frame_alloc = malloc;

void frame_set_alloc(frame_alloc_fn alloc)
{
    frame_alloc = alloc ? alloc : malloc;
}

/* The eth_packet as the bytes of the frame: the frame area is its first
 * 1514 bytes, and a check sequence may run 4 bytes further (into fcs). */
static uint8_t *frame_bytes(struct eth_packet *packet)
{
    return (uint8_t *)packet;
}

/* Bytes of a received frame that may be read: len cut to 0..1514. */
static size_t captured_len(const struct eth_packet *packet)
{
    int32_t len = packet->len;

    if (len <= 0)
        return 0;
    if (len > ETH_FRAME_AREA)
        return ETH_FRAME_AREA;
    return (size_t)len;
}

/* ---- disc_payload fields ------------------------------------------------ */

static uint32_t field_from_network(uint32_t field)
{
    uint8_t wire[4];

    memcpy(wire, &field, sizeof wire);
    return bytes_get_be32(wire, sizeof wire, 0);
}

static uint32_t field_to_network(uint32_t value)
{
    uint8_t wire[4];
    uint32_t field;

    bytes_put_be32(wire, sizeof wire, 0, value);
    memcpy(&field, wire, sizeof field);
    return field;
}

void disc_payload_ntoh(struct disc_payload *payload)
{
    payload->serial = field_from_network(payload->serial);
    payload->ip = field_from_network(payload->ip);
    payload->netmask = field_from_network(payload->netmask);
    payload->broadcast = field_from_network(payload->broadcast);
}

void disc_payload_hton(struct disc_payload *payload)
{
    payload->serial = field_to_network(payload->serial);
    payload->ip = field_to_network(payload->ip);
    payload->netmask = field_to_network(payload->netmask);
    payload->broadcast = field_to_network(payload->broadcast);
}

/* The flags word is the one field the devices send least significant byte
 * first; it is kept in memory as those wire bytes. */
uint32_t disc_flags_get(const struct disc_payload *payload)
{
    uint8_t wire[4];
    uint32_t field = payload->flags;

    memcpy(wire, &field, sizeof wire);
    return bytes_get_le32(wire, sizeof wire, 0);
}

void disc_flags_set(struct disc_payload *payload, uint32_t flags)
{
    uint8_t wire[4];
    uint32_t field;

    bytes_put_le32(wire, sizeof wire, 0, flags);
    memcpy(&field, wire, sizeof field);
    payload->flags = field;
}

/* ---- Tag lists ---------------------------------------------------------- */

/* One node with room for len value bytes; the value is left for the caller. */
static struct pppoe_tag *tag_alloc(uint16_t type, uint16_t len)
{
    struct pppoe_tag *tag =
        (struct pppoe_tag *)frame_alloc(sizeof(struct pppoe_tag) + len);

    if (!tag)
        return NULL;
    tag->next = NULL;
    tag->type = type;
    tag->len = len;
    return tag;
}

struct pppoe_tag *pppoe_tag_new(uint16_t type, const void *value, uint16_t len)
{
    struct pppoe_tag *tag;

    if (len > 0 && !value)
        return NULL;
    tag = tag_alloc(type, len);
    if (tag && len > 0)
        memcpy(tag->value, value, len);
    return tag;
}

void pppoe_tag_add_vendor(struct pppoe_tag *list, const void *value, uint16_t len)
{
    struct pppoe_tag *tag;
    struct pppoe_tag *last;

    if (!list || (len > 0 && !value) || len > UINT16_MAX - VENDOR_ID_LEN)
        return;
    tag = tag_alloc(PPPOE_TAG_VENDOR, (uint16_t)(len + VENDOR_ID_LEN));
    if (!tag)
        return;
    bytes_put_be32(tag->value, tag->len, 0, ZELMOR_VENDOR_ID);
    if (len > 0)
        memcpy(tag->value + VENDOR_ID_LEN, value, len);

    last = list;
    while (last->next)
        last = last->next;
    last->next = tag;
}

void pppoe_tag_free(struct pppoe_tag *list)
{
    while (list) {
        struct pppoe_tag *next = list->next;

        free(list);
        list = next;
    }
}

/* ---- Building ----------------------------------------------------------- */

/* Ethernet CRC-32 (IEEE 802.3: reflected polynomial 0x04C11DB7, initial
 * value all ones, final complement), one bit at a time: frames are about a
 * hundred bytes and few, so no table is kept. */
static uint32_t crc32_ieee(const uint8_t *data, size_t len)
{
    uint32_t crc = 0xFFFFFFFFu;

    for (size_t i = 0; i < len; i++) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++)
            crc = (crc >> 1) ^ (CRC32_POLY_REFLECTED & (0u - (crc & 1u)));
    }
    return ~crc;
}

void eth_finish_frame(struct eth_packet *packet, const uint8_t *src_mac,
                      const uint8_t *dst_mac, uint16_t ether_type)
{
    uint8_t *frame = frame_bytes(packet);
    int32_t hdr_len = packet->hdr_len;
    int32_t data_len = packet->data_len;
    size_t end;
    size_t pad;
    uint32_t crc;

    /* Invariant for all writes below: end <= 1514, and the check sequence
     * ends at most 4 bytes behind the frame area, inside fcs. */
    if (hdr_len < ETH_HEADER_LEN || data_len < 0 || data_len > ETH_FRAME_AREA - hdr_len) {
        packet->len = 0;
        return;
    }
    memcpy(packet->src, src_mac, ETH_ALEN);
    memcpy(packet->dst, dst_mac, ETH_ALEN);
    bytes_put_be16(frame, ETH_FRAME_AREA, 2 * ETH_ALEN, ether_type);

    end = (size_t)hdr_len + (size_t)data_len;
    pad = 0;
    if (end - ETH_HEADER_LEN < ETH_MIN_PAYLOAD)
        pad = ETH_MIN_PAYLOAD - (end - ETH_HEADER_LEN);
    memset(frame + end, 0, pad);
    end += pad;

    crc = crc32_ieee(frame, end);
    packet->fcs = crc;
    /* Written after fcs: in a full-size frame these are the same bytes. */
    bytes_put_le32(frame, ETH_FRAME_AREA + ETH_FCS_LEN, end, crc);
    packet->len = (int32_t)(uint16_t)(end + ETH_FCS_LEN);
}

void pppoe_build_frame(struct eth_packet *packet, const uint8_t *src_mac,
                       const uint8_t *dst_mac, uint8_t code,
                       uint16_t session, const struct pppoe_tag *tags)
{
    uint8_t *frame = frame_bytes(packet);
    size_t used = 0; /* tag bytes written so far */

    frame[ETH_HEADER_LEN] = PPPOE_VERSION_TYPE;
    frame[ETH_HEADER_LEN + 1] = code;
    bytes_put_be16(frame, ETH_FRAME_AREA, ETH_HEADER_LEN + 2, session);

    for (const struct pppoe_tag *tag = tags; tag; tag = tag->next) {
        size_t off = PPPOE_HEADER_END + used;

        /* The Ethernet payload holds 1500 bytes; a tag that does not fit is
         * left out with all behind it rather than written past the buffer. */
        if (!bytes_fit(PPPOE_MAX_TAG_AREA, used, TAG_HEADER_LEN + (size_t)tag->len))
            break;
        bytes_put_be16(frame, ETH_FRAME_AREA, off, tag->type);
        bytes_put_be16(frame, ETH_FRAME_AREA, off + 2, tag->len);
        if (tag->len > 0)
            memcpy(frame + off + TAG_HEADER_LEN, tag->value, tag->len);
        used += TAG_HEADER_LEN + tag->len;
    }
    /* The PPPoE length counts the tags only. */
    bytes_put_be16(frame, ETH_FRAME_AREA, ETH_HEADER_LEN + 4, (uint16_t)used);
    packet->hdr_len = PPPOE_HEADER_END;
    packet->data_len = (int32_t)used;

    eth_finish_frame(packet, src_mac, dst_mac, ETH_TYPE_PPPOE_DISCOVERY);
}

int build_request_frame(struct eth_packet *packet, const uint8_t *src_mac,
                        const uint8_t *dst_mac,
                        const struct disc_payload *host_payload)
{
    struct disc_payload wire = *host_payload;
    struct pppoe_tag *tags;
    int result = -1;

    tags = pppoe_tag_new(PPPOE_TAG_SERVICE_NAME, ZELMOR_SERVICE_NAME,
                         ZELMOR_SERVICE_NAME_LEN);
    if (tags) {
        disc_payload_hton(&wire);
        pppoe_tag_add_vendor(tags, &wire, sizeof wire);
        /* Without its vendor tag the frame would carry no request at all. */
        if (tags->next) {
            pppoe_build_frame(packet, src_mac, dst_mac, PPPOE_CODE_PADI, 0, tags);
            result = 0;
        }
    }
    pppoe_tag_free(tags);
    return result;
}

/* ---- Parsing ------------------------------------------------------------ */

struct pppoe_tag *pppoe_parse_tags(const struct eth_packet *packet)
{
    const uint8_t *frame = (const uint8_t *)packet;
    size_t captured = captured_len(packet);
    struct pppoe_tag *head = NULL;
    struct pppoe_tag **tail = &head;
    size_t remaining;
    size_t end;
    size_t pos;

    if (bytes_get_be16(frame, captured, 2 * ETH_ALEN) != ETH_TYPE_PPPOE_DISCOVERY)
        return NULL;
    if (captured < PPPOE_HEADER_END)
        return NULL;

    /* The tag area ends where the PPPoE length says, but never behind what
     * was captured (RFC 2516 frames may also be padded behind it). */
    remaining = bytes_get_be16(frame, captured, ETH_HEADER_LEN + 4);
    if (remaining > captured - PPPOE_HEADER_END)
        remaining = captured - PPPOE_HEADER_END;
    end = PPPOE_HEADER_END + remaining;
    pos = PPPOE_HEADER_END;

    /* Loop invariant: pos + remaining == end, and pos points at a tag. */
    while (remaining >= TAG_HEADER_LEN) {
        uint16_t type = bytes_get_be16(frame, end, pos);
        uint16_t len = bytes_get_be16(frame, end, pos + 2);
        struct pppoe_tag *tag;

        if (type == PPPOE_TAG_END_OF_LIST)
            break;
        /* A tag running past the area is dropped and parsing ends. */
        if (len > remaining - TAG_HEADER_LEN)
            break;
        tag = tag_alloc(type, len);
        if (tag) {
            bytes_copy_out(tag->value, frame, end, pos + TAG_HEADER_LEN, len);
            *tail = tag;
            tail = &tag->next;
        }
        pos += TAG_HEADER_LEN + len;
        remaining -= TAG_HEADER_LEN + len;
    }
    return head;
}

char *pppoe_get_service_name(const struct pppoe_tag *list)
{
    const struct pppoe_tag *tag = list;
    char *text;
    size_t n = 0;

    while (tag && tag->type != PPPOE_TAG_SERVICE_NAME)
        tag = tag->next;
    if (!tag)
        return NULL;
    text = (char *)frame_alloc((size_t)tag->len + 1);
    if (!text)
        return NULL;
    while (n < tag->len && tag->value[n] != 0) {
        text[n] = (char)tag->value[n];
        n++;
    }
    text[n] = '\0';
    return text;
}

int pppoe_get_vendor_data(const struct pppoe_tag *list, void *buf, int max)
{
    for (const struct pppoe_tag *tag = list; tag; tag = tag->next) {
        size_t data_len;
        size_t copy;

        if (tag->type != PPPOE_TAG_VENDOR || tag->len <= VENDOR_ID_LEN)
            continue;
        if (bytes_get_be32(tag->value, tag->len, 0) != ZELMOR_VENDOR_ID)
            continue;
        data_len = (size_t)tag->len - VENDOR_ID_LEN;
        copy = max > 0 ? (size_t)max : 0;
        if (copy > data_len)
            copy = data_len;
        if (buf && copy > 0)
            memcpy(buf, tag->value + VENDOR_ID_LEN, copy);
        return (int)data_len;
    }
    return 0;
}
