// Discovery frames: building DISC and STUP frames byte for byte, and
// reading received frames without ever looking past what was captured.
//
// The golden frames below are written by hand from the frame layout.  Their
// check sequences were computed independently of the code under test, with
// Python's zlib.crc32 over bytes 0 to 97 (0 to 59 for the padded frame),
// and are written least significant byte first.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdio.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "frame.h"

namespace {

// Fields of the packed records cannot be bound to the references the
// assertions take; compare copies of them.
template <typename T> T unpacked(T value)
{
    return value;
}

const uint8_t kAdapterMac[ETH_ALEN] = {0x02, 0x00, 0x5e, 0x10, 0x20, 0x30};
const uint8_t kDeviceMac[ETH_ALEN] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
const uint8_t kBroadcastMac[ETH_ALEN] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
const uint8_t kStale = 0xa5;

// DISC from adapter 02:00:5e:10:20:30.
const uint8_t kGoldenDisc[DISC_FRAME_LEN] = {
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff,             // 0: destination, broadcast
    0x02, 0x00, 0x5e, 0x10, 0x20, 0x30,             // 6: source, the adapter
    0x88, 0x63,                                     // 12: PPPoE Discovery
    0x11, 0x09, 0x00, 0x00, 0x00, 0x4e,             // 14: ver/type, PADI, session 0, length 78
    0x01, 0x01, 0x00, 0x14,                         // 20: Service-Name, 20 bytes
    'Z', 'E', 'L', 'M', 'O', 'R', ' ', 'D', 'I', 'S',
    'C', 'O', 'V', 'E', 'R', 'Y', ' ', 'M', 'A', 'C',
    0x01, 0x05, 0x00, 0x32,                         // 44: Vendor-Specific, 50 bytes
    0x00, 0x5a, 0x4c, 0x37,                         // 48: vendor identifier
    'D', 'I', 'S', 'C',                             // 52: code
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,             // 56: mac
    0x00, 0x00, 0x00, 0x00,                         // 62: serial
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 66: product
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00,                         // 82: flags
    0x00, 0x00, 0x00, 0x00,                         // 86: ip
    0x00, 0x00, 0x00, 0x00,                         // 90: netmask
    0x00, 0x00, 0x00, 0x00,                         // 94: broadcast
    0xec, 0xa0, 0xbe, 0x07,                         // 98: CRC-32 0x07bea0ec
};

// STUP requesting DHCP from the device of fuzz/corpus/offer (serial 00 12 AB CD),
// with address 0.0.0.0, mask 255.255.255.0, broadcast 0.0.0.255.
const uint8_t kGoldenStup[DISC_FRAME_LEN] = {
    0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e,             // 0: destination, the payload's mac
    0x02, 0x00, 0x5e, 0x10, 0x20, 0x30,             // 6: source, the adapter
    0x88, 0x63,
    0x11, 0x09, 0x00, 0x00, 0x00, 0x4e,
    0x01, 0x01, 0x00, 0x14,
    'Z', 'E', 'L', 'M', 'O', 'R', ' ', 'D', 'I', 'S',
    'C', 'O', 'V', 'E', 'R', 'Y', ' ', 'M', 'A', 'C',
    0x01, 0x05, 0x00, 0x32,
    0x00, 0x5a, 0x4c, 0x37,
    'S', 'T', 'U', 'P',                             // 52: code
    0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e,             // 56: mac, as offered
    0x00, 0x12, 0xab, 0xcd,                         // 62: serial, as offered
    'V', 'E', 'X', 'T', 'R', 'A', '-', 'C',         // 66: product, as offered
    'A', 'M', '4', 0x00, 0x00, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00,                         // 82: flags: DHCP, nothing else
    0x00, 0x00, 0x00, 0x00,                         // 86: ip 0.0.0.0
    0xff, 0xff, 0xff, 0x00,                         // 90: netmask 255.255.255.0
    0x00, 0x00, 0x00, 0xff,                         // 94: broadcast 0.0.0.255
    0x41, 0xd1, 0xac, 0xe7,                         // 98: CRC-32 0xe7acd141
};

// A frame with a 20-byte tag area: 26 bytes of Ethernet payload, 20 pad bytes.
const uint8_t kGoldenPadded[64] = {
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0x02, 0x00, 0x5e, 0x10, 0x20, 0x30,
    0x88, 0x63,
    0x11, 0x09, 0x00, 0x00, 0x00, 0x14,             // PPPoE length 20
    0x01, 0x03, 0x00, 0x10,                         // Host-Uniq, 16 bytes
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
    0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 40: 20 pad bytes
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00,
    0xb8, 0xc1, 0xfb, 0x82,                         // 60: CRC-32 0x82fbc1b8
};

// Stale bytes behind the captured ones look like Service-Name tags, so a
// parser that reads past the captured length finds tags it must not.
const uint8_t kStaleTag[8] = {0x01, 0x01, 0x00, 0x04, 'B', 'A', 'D', '!'};

uint8_t *frame_of(eth_packet *packet)
{
    return reinterpret_cast<uint8_t *>(packet);
}

void fill_stale(eth_packet *packet)
{
    memset(packet, kStale, sizeof *packet);
}

// Fills from offset from on with whole stale tags.
void fill_stale_tags(eth_packet *packet, size_t from)
{
    uint8_t *bytes = frame_of(packet);
    for (size_t i = from; i < sizeof *packet; i++)
        bytes[i] = kStaleTag[(i - from) % sizeof kStaleTag];
}

// A frame of fuzz/corpus/, the frame fuzzer's seeds (fuzz/make_corpus.py).
std::vector<uint8_t> corpus_frame(const std::string &name)
{
    const std::string path = std::string(ZM_SOURCE_DIR) + "/fuzz/corpus/" + name;
    std::vector<uint8_t> bytes;
    FILE *in = fopen(path.c_str(), "rb");
    if (in == nullptr) {
        ADD_FAILURE() << "cannot read " << path;
        return bytes;
    }
    int c;
    while ((c = fgetc(in)) != EOF)
        bytes.push_back((uint8_t)c);
    fclose(in);
    return bytes;
}

// Lays out a received frame as the capture hands it over: its bytes, stale
// tags behind them, len as captured (kWhole: the frame's length).
const int kWhole = INT_MIN;
void make_received(eth_packet *packet, const std::vector<uint8_t> &frame, int captured)
{
    const size_t laid_out = std::min(frame.size(), (size_t)ETH_FRAME_AREA);
    fill_stale_tags(packet, laid_out);
    if (laid_out > 0) // an empty vector's data() may be null
        memcpy(packet, frame.data(), laid_out);
    packet->len = captured == kWhole ? (int32_t)laid_out : captured;
}

std::vector<uint8_t> bytes_of(const void *p, size_t n)
{
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return std::vector<uint8_t>(b, b + n);
}

size_t count_tags(const pppoe_tag *list)
{
    size_t n = 0;
    for (; list; list = list->next)
        n++;
    return n;
}

// First index in [from, to) whose byte is not the stale byte, or to.
size_t first_changed(const eth_packet *packet, size_t from, size_t to)
{
    const uint8_t *b = reinterpret_cast<const uint8_t *>(packet);
    for (size_t i = from; i < to; i++)
        if (b[i] != kStale)
            return i;
    return to;
}

// A table-driven CRC-32 written for the test, to check frames too large
// for a hand-written golden copy.
uint32_t reference_crc32(const uint8_t *data, size_t len)
{
    static uint32_t table[256];
    if (table[1] == 0) {
        for (uint32_t n = 0; n < 256; n++) {
            uint32_t c = n;
            for (int k = 0; k < 8; k++)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    }
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < len; i++)
        crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

disc_payload disc_request()
{
    disc_payload payload;
    memset(&payload, 0, sizeof payload);
    memcpy(payload.code, "DISC", 4);
    return payload;
}

// ---- Building ---------------------------------------------------------

TEST(FrameBuild, DiscIsTheGolden102ByteFrame)
{
    eth_packet packet;
    fill_stale(&packet);
    const disc_payload payload = disc_request();
    const disc_payload before = payload;

    ASSERT_EQ(0, build_request_frame(&packet, kAdapterMac, kBroadcastMac, &payload));

    EXPECT_EQ(bytes_of(kGoldenDisc, sizeof kGoldenDisc),
              bytes_of(&packet, sizeof kGoldenDisc));
    EXPECT_EQ(DISC_FRAME_LEN, unpacked(packet.len));
    EXPECT_EQ(20, unpacked(packet.hdr_len));
    EXPECT_EQ(78, unpacked(packet.data_len));
    EXPECT_EQ(0x07bea0ecu, unpacked(packet.fcs));
    EXPECT_EQ((size_t)ETH_FRAME_AREA, first_changed(&packet, DISC_FRAME_LEN, ETH_FRAME_AREA))
        << "the builder wrote behind the frame";
    EXPECT_EQ(0, memcmp(&before, &payload, sizeof payload)) << "caller's payload changed";
}

TEST(FrameBuild, StupFromAParsedOfferIsTheGoldenFrame)
{
    // Read the offer the way the scan does ...
    // An offer of flags 0x106 (DHCP off, two other bits set), 192.168.1.10/24.
    eth_packet received;
    make_received(&received, corpus_frame("offer"), kWhole);
    pppoe_tag *tags = pppoe_parse_tags(&received);
    disc_payload offer;
    memset(&offer, 0, sizeof offer);
    ASSERT_EQ(DISC_PAYLOAD_LEN, pppoe_get_vendor_data(tags, &offer, sizeof offer));
    pppoe_tag_free(tags);
    disc_payload_ntoh(&offer);
    ASSERT_EQ(0x0012abcdu, unpacked(offer.serial));
    ASSERT_EQ(0xc0a8010au, unpacked(offer.ip));
    ASSERT_EQ(0x106u, disc_flags_get(&offer));

    // ... and answer it the way a set-up request does.
    disc_payload request = offer;
    memcpy(request.code, "STUP", 4);
    disc_flags_set(&request, 1);
    request.ip = 0;
    request.netmask = 0xffffff00u;
    request.broadcast = 0x000000ffu;

    eth_packet packet;
    fill_stale(&packet);
    ASSERT_EQ(0, build_request_frame(&packet, kAdapterMac, request.mac, &request));

    EXPECT_EQ(bytes_of(kGoldenStup, sizeof kGoldenStup),
              bytes_of(&packet, sizeof kGoldenStup));
    EXPECT_EQ(DISC_FRAME_LEN, unpacked(packet.len));
    const uint8_t serial[4] = {0x00, 0x12, 0xab, 0xcd};
    const uint8_t dhcp_flags[4] = {0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(bytes_of(serial, 4), bytes_of(frame_of(&packet) + 62, 4));
    EXPECT_EQ(bytes_of(dhcp_flags, 4), bytes_of(frame_of(&packet) + 82, 4));
    EXPECT_EQ((size_t)ETH_FRAME_AREA, first_changed(&packet, DISC_FRAME_LEN, ETH_FRAME_AREA));
}

TEST(FrameBuild, ShortTagAreaIsPaddedWithZeros)
{
    uint8_t value[16];
    for (int i = 0; i < 16; i++)
        value[i] = (uint8_t)i;
    pppoe_tag *tags = pppoe_tag_new(0x0103, value, sizeof value);
    ASSERT_NE(nullptr, tags);
    eth_packet packet;
    fill_stale(&packet);

    pppoe_build_frame(&packet, kAdapterMac, kBroadcastMac, PPPOE_CODE_PADI, 0, tags);
    pppoe_tag_free(tags);

    EXPECT_EQ(64, unpacked(packet.len));
    EXPECT_EQ(20, unpacked(packet.data_len));
    EXPECT_EQ(bytes_of(kGoldenPadded, sizeof kGoldenPadded),
              bytes_of(&packet, sizeof kGoldenPadded));
    EXPECT_EQ(0x82fbc1b8u, unpacked(packet.fcs));
    EXPECT_EQ((size_t)ETH_FRAME_AREA, first_changed(&packet, 64, ETH_FRAME_AREA));
}

TEST(FrameBuild, SessionAndCodeAreWrittenInNetworkOrder)
{
    pppoe_tag *tags = pppoe_tag_new(PPPOE_TAG_SERVICE_NAME, "x", 1);
    ASSERT_NE(nullptr, tags);
    eth_packet packet;
    fill_stale(&packet);

    pppoe_build_frame(&packet, kAdapterMac, kDeviceMac, 0x65, 0x1234, tags);
    pppoe_tag_free(tags);

    const uint8_t header[20] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0x02, 0x00, 0x5e, 0x10,
                                0x20, 0x30, 0x88, 0x63, 0x11, 0x65, 0x12, 0x34, 0x00, 0x05};
    EXPECT_EQ(bytes_of(header, 20), bytes_of(&packet, 20));
}

// Tags that would overflow the 1500-byte Ethernet payload are left out;
// a frame that fills it exactly ends with its check sequence in fcs.
TEST(FrameBuild, TagAreaIsLimitedTo1494Bytes)
{
    static const struct {
        const char *name;
        uint16_t lens[3];
        int32_t data_len;
    } cases[] = {
        {"second tag does not fit", {1000, 600, 4}, 1004},
        {"area filled exactly", {1490, 0, 0}, 1494},
        {"first tag already too long", {1491, 4, 0}, 0},
    };
    static uint8_t value[1500];
    for (size_t i = 0; i < sizeof value; i++)
        value[i] = (uint8_t)(i * 7);

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pppoe_tag *tags = pppoe_tag_new(0x0103, value, c.lens[0]);
        ASSERT_NE(nullptr, tags);
        pppoe_tag *last = tags;
        for (int i = 1; i < 3 && c.lens[i]; i++) {
            last->next = pppoe_tag_new(0x0104, value, c.lens[i]);
            ASSERT_NE(nullptr, last->next);
            last = last->next;
        }
        eth_packet packet;
        fill_stale(&packet);

        pppoe_build_frame(&packet, kAdapterMac, kBroadcastMac, PPPOE_CODE_PADI, 0, tags);
        pppoe_tag_free(tags);

        int32_t pad = std::max(0, 46 - (6 + c.data_len));
        int32_t expect_len = 20 + c.data_len + pad + 4;
        EXPECT_EQ(c.data_len, unpacked(packet.data_len));
        EXPECT_EQ(expect_len, unpacked(packet.len));
        const uint8_t *f = frame_of(&packet);
        EXPECT_EQ(c.data_len, (f[18] << 8) | f[19]);
        uint32_t crc = reference_crc32(f, (size_t)expect_len - 4);
        EXPECT_EQ(crc, unpacked(packet.fcs));
        const uint8_t *fcs = f + expect_len - 4;
        EXPECT_EQ(crc, (uint32_t)fcs[0] | (uint32_t)fcs[1] << 8 |
                           (uint32_t)fcs[2] << 16 | (uint32_t)fcs[3] << 24);
        if (expect_len < ETH_FRAME_AREA) {
            EXPECT_EQ((size_t)ETH_FRAME_AREA,
                      first_changed(&packet, (size_t)expect_len, ETH_FRAME_AREA));
        }
    }
}

TEST(FrameBuild, FinishRefusesLengthsOutsideTheFrameArea)
{
    static const struct {
        int32_t hdr_len;
        int32_t data_len;
    } cases[] = {
        {13, 0}, {20, -1}, {20, 1495}, {1515, 0}, {-20, 40}, {INT32_MAX, INT32_MAX},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "hdr_len " << c.hdr_len << " data_len " << c.data_len);
        eth_packet packet;
        fill_stale(&packet);
        packet.hdr_len = c.hdr_len;
        packet.data_len = c.data_len;

        eth_finish_frame(&packet, kAdapterMac, kBroadcastMac, 0x8863);

        EXPECT_EQ(0, unpacked(packet.len));
        EXPECT_EQ((size_t)ETH_FRAME_AREA + 4, first_changed(&packet, 0, ETH_FRAME_AREA + 4));
    }
}

// ---- Tag lists ----------------------------------------------------------

TEST(FrameTags, VendorTagsAreAppendedAtTheEndWithOurIdentifier)
{
    pppoe_tag *list = pppoe_tag_new(PPPOE_TAG_SERVICE_NAME, "abc", 3);
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(PPPOE_TAG_SERVICE_NAME, list->type);
    EXPECT_EQ(3, list->len);
    EXPECT_EQ(0, memcmp(list->value, "abc", 3));

    pppoe_tag_add_vendor(list, "xyz", 3);
    pppoe_tag_add_vendor(list, "Q", 1);

    ASSERT_EQ(3u, count_tags(list));
    const pppoe_tag *first = list->next;
    const pppoe_tag *second = first->next;
    const uint8_t first_value[7] = {0x00, 0x5a, 0x4c, 0x37, 'x', 'y', 'z'};
    const uint8_t second_value[5] = {0x00, 0x5a, 0x4c, 0x37, 'Q'};
    EXPECT_EQ(PPPOE_TAG_VENDOR, first->type);
    EXPECT_EQ(bytes_of(first_value, 7), bytes_of(first->value, first->len));
    EXPECT_EQ(PPPOE_TAG_VENDOR, second->type);
    EXPECT_EQ(bytes_of(second_value, 5), bytes_of(second->value, second->len));
    pppoe_tag_free(list);
}

TEST(FrameTags, RefusedArgumentsChangeNothing)
{
    static uint8_t big[UINT16_MAX];
    pppoe_tag *list = pppoe_tag_new(PPPOE_TAG_SERVICE_NAME, nullptr, 0);
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(0, list->len);

    pppoe_tag_add_vendor(list, big, UINT16_MAX - 3); // 4 + len overflows 16 bits
    pppoe_tag_add_vendor(list, nullptr, 5);
    pppoe_tag_add_vendor(nullptr, "abc", 3);
    EXPECT_EQ(1u, count_tags(list));
    EXPECT_EQ(nullptr, pppoe_tag_new(0x0103, nullptr, 2));

    pppoe_tag_add_vendor(list, big, UINT16_MAX - 4); // the longest that fits
    ASSERT_EQ(2u, count_tags(list));
    EXPECT_EQ(UINT16_MAX, list->next->len);
    pppoe_tag_free(list);
    pppoe_tag_free(nullptr);
}

// ---- Payload fields -----------------------------------------------------

TEST(FramePayload, ByteOrderConversionTouchesOnlyTheFourAddressFields)
{
    // The payload of an offer as it travels.
    static const uint8_t wire[DISC_PAYLOAD_LEN] = {
        'O', 'F', 'E', 'R',                             // 0: code
        0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e,             // 4: mac
        0x00, 0x12, 0xab, 0xcd,                         // 10: serial
        'V', 'E', 'X', 'T', 'R', 'A', '-', 'C',         // 14: product
        'A', 'M', '4', 0x00, 0x00, 0x00, 0x00, 0x00,
        0x06, 0x01, 0x00, 0x00,                         // 30: flags 0x106
        0xc0, 0xa8, 0x01, 0x0a,                         // 34: ip 192.168.1.10
        0xff, 0xff, 0xff, 0x00,                         // 38: netmask 255.255.255.0
        0xc0, 0xa8, 0x01, 0xff,                         // 42: broadcast 192.168.1.255
    };
    disc_payload payload;
    memcpy(&payload, wire, DISC_PAYLOAD_LEN);

    disc_payload_ntoh(&payload);

    EXPECT_EQ(0x0012abcdu, unpacked(payload.serial));
    EXPECT_EQ(0xc0a8010au, unpacked(payload.ip));
    EXPECT_EQ(0xffffff00u, unpacked(payload.netmask));
    EXPECT_EQ(0xc0a801ffu, unpacked(payload.broadcast));
    const uint8_t *raw = reinterpret_cast<const uint8_t *>(&payload);
    EXPECT_EQ(bytes_of(wire, 10), bytes_of(raw, 10));           // code, mac
    EXPECT_EQ(bytes_of(wire + 14, 20), bytes_of(raw + 14, 20)); // product, flags

    disc_payload_hton(&payload);
    EXPECT_EQ(bytes_of(wire, DISC_PAYLOAD_LEN), bytes_of(&payload, DISC_PAYLOAD_LEN));
}

TEST(FramePayload, FlagsWordTravelsLeastSignificantByteFirst)
{
    disc_payload payload;
    memset(&payload, 0, sizeof payload);
    const uint8_t *raw = reinterpret_cast<const uint8_t *>(&payload);

    disc_flags_set(&payload, 0x04030201u);
    const uint8_t expect[4] = {0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(bytes_of(expect, 4), bytes_of(raw + 30, 4));
    EXPECT_EQ(0x04030201u, disc_flags_get(&payload));

    // A big-endian 1 is bit 24 of the word: DHCP off.
    const uint8_t big_endian_one[4] = {0x00, 0x00, 0x00, 0x01};
    memcpy(&payload.flags, big_endian_one, 4);
    EXPECT_EQ(0x01000000u, disc_flags_get(&payload));
}

// ---- Parsing ------------------------------------------------------------

// One line of received-frames.list: a frame and what the library reads
// from it (the list's head says what each column means).
struct ReceivedCase {
    std::string name;
    std::string file;
    int captured = kWhole;
    size_t tag_count = 0;
    bool has_service = false;
    std::string service;
    int vendor_len = 0;
    int data_at = -1; // -1: no data copied
    int dhcp = -1;    // -1: not checked
};

// A number, or -1 for "-".
bool read_number_or_none(std::istream &in, int *value)
{
    std::string word;
    if (!(in >> word))
        return false;
    if (word == "-") {
        *value = -1;
        return true;
    }
    char *end = nullptr;
    long number = strtol(word.c_str(), &end, 10);
    *value = (int)number;
    return *end == '\0';
}

bool read_case(const std::string &line, ReceivedCase *c)
{
    std::istringstream in(line);
    std::string captured;
    int tags = 0;
    if (!(in >> c->name >> c->file >> captured >> tags))
        return false;
    c->tag_count = (size_t)tags;
    c->captured = captured == "whole" ? kWhole : atoi(captured.c_str());
    in >> std::ws;
    c->has_service = in.peek() == '"';
    if (c->has_service ? !(in >> std::quoted(c->service)) : !(in >> c->service) || c->service != "-")
        return false;
    std::string rest;
    return read_number_or_none(in, &c->vendor_len) && read_number_or_none(in, &c->data_at) &&
           read_number_or_none(in, &c->dhcp) && !(in >> rest);
}

std::vector<ReceivedCase> received_cases()
{
    const std::string path = std::string(ZM_SOURCE_DIR) + "/tests/unit/received-frames.list";
    std::ifstream list(path);
    std::vector<ReceivedCase> cases;
    EXPECT_TRUE(list.good()) << "cannot read " << path;
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        ReceivedCase c;
        if (read_case(line, &c))
            cases.push_back(c);
        else
            ADD_FAILURE() << "unreadable line of " << path << ": " << line;
    }
    return cases;
}

TEST(FrameParse, ReceivedFrames)
{
    const std::vector<ReceivedCase> cases = received_cases();
    ASSERT_FALSE(cases.empty());
    for (const ReceivedCase &c : cases) {
        SCOPED_TRACE(c.name + " (" + c.file + ")");
        const std::vector<uint8_t> frame = corpus_frame(c.file);
        eth_packet packet;
        make_received(&packet, frame, c.captured);
        eth_packet before = packet;

        pppoe_tag *list = pppoe_parse_tags(&packet);
        EXPECT_EQ(c.tag_count, count_tags(list));

        char *service = pppoe_get_service_name(list);
        if (c.has_service) {
            ASSERT_NE(nullptr, service);
            EXPECT_EQ(c.service, service);
            EXPECT_EQ(c.service == ZELMOR_SERVICE_NAME, strcmp(service, ZELMOR_SERVICE_NAME) == 0);
        } else {
            EXPECT_EQ(nullptr, service);
        }
        free(service);

        // Sentinel bytes: nothing behind the copied data may change.
        uint8_t buf[DISC_PAYLOAD_LEN + 8];
        memset(buf, 0xee, sizeof buf);
        EXPECT_EQ(c.vendor_len, pppoe_get_vendor_data(list, buf, DISC_PAYLOAD_LEN));
        size_t copied = (size_t)std::min(c.vendor_len, DISC_PAYLOAD_LEN);
        ASSERT_EQ(c.data_at < 0, copied == 0) << "case table is inconsistent";
        ASSERT_LE((size_t)std::max(c.data_at, 0) + copied, frame.size()) << "case table is inconsistent";
        const uint8_t *data = frame.data() + std::max(c.data_at, 0);
        EXPECT_EQ(bytes_of(data, copied), bytes_of(buf, copied));
        for (size_t i = copied; i < sizeof buf; i++)
            EXPECT_EQ(0xee, buf[i]) << "byte " << i << " written";

        if (c.dhcp >= 0) {
            disc_payload payload;
            memset(&payload, 0, sizeof payload);
            pppoe_get_vendor_data(list, &payload, sizeof payload);
            EXPECT_EQ((uint32_t)c.dhcp, disc_flags_get(&payload) & 1u);
        }
        pppoe_tag_free(list);
        EXPECT_EQ(0, memcmp(&before, &packet, sizeof packet)) << "parsing changed the frame";
    }
}

TEST(FrameParse, VendorDataHonoursItsMaximum)
{
    // Our Vendor-Specific tag with 60 data bytes, at 52: the payload and 14 more.
    const std::vector<uint8_t> frame = corpus_frame("offer-60-byte-data");
    ASSERT_EQ(52u + 60u, frame.size());
    eth_packet packet;
    make_received(&packet, frame, kWhole);
    pppoe_tag *list = pppoe_parse_tags(&packet);
    ASSERT_EQ(2u, count_tags(list));

    static const int maxima[] = {-1, 0, 1, 45, 60, 61};
    for (int max : maxima) {
        SCOPED_TRACE(testing::Message() << "max " << max);
        uint8_t buf[72];
        memset(buf, 0xee, sizeof buf);
        EXPECT_EQ(60, pppoe_get_vendor_data(list, buf, max));
        size_t copied = (size_t)std::min(std::max(max, 0), 60);
        EXPECT_EQ(bytes_of(frame.data() + 52, copied), bytes_of(buf, copied));
        EXPECT_EQ(std::vector<uint8_t>(sizeof buf - copied, 0xee),
                  bytes_of(buf + copied, sizeof buf - copied));
    }
    EXPECT_EQ(60, pppoe_get_vendor_data(list, nullptr, 46));
    EXPECT_EQ(0, pppoe_get_vendor_data(nullptr, nullptr, 46));
    EXPECT_EQ(nullptr, pppoe_get_service_name(nullptr));
    pppoe_tag_free(list);
}

// What is built is read back by the parser as it was meant.
TEST(FrameParse, BuiltDiscReadsBack)
{
    eth_packet packet;
    fill_stale(&packet);
    const disc_payload payload = disc_request();
    ASSERT_EQ(0, build_request_frame(&packet, kAdapterMac, kBroadcastMac, &payload));

    pppoe_tag *list = pppoe_parse_tags(&packet);
    char *service = pppoe_get_service_name(list);
    disc_payload back;
    memset(&back, 0xee, sizeof back);
    EXPECT_EQ(DISC_PAYLOAD_LEN, pppoe_get_vendor_data(list, &back, sizeof back));
    disc_payload_ntoh(&back);
    ASSERT_NE(nullptr, service);
    EXPECT_STREQ(ZELMOR_SERVICE_NAME, service);
    EXPECT_EQ(0, memcmp(&payload, &back, sizeof back));
    free(service);
    pppoe_tag_free(list);
}

} // namespace
