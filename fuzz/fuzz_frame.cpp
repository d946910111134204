// libFuzzer target: arbitrary received frames of 0 to 1514 bytes through
// the tag parser, the service-name copy and the vendor-data copy.
//
// The input is copied into a zeroed eth_packet and len is set to its size.
// The frame bytes behind len are then poisoned for AddressSanitizer, so any
// read past the captured bytes is a finding even though the buffer goes on.
// The parser's results are checked against the bounds it must respect.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <sanitizer/asan_interface.h>

#include "frame.h"
#include "fuzz_support.h"

namespace {

// The tags must lie inside both the captured bytes and the PPPoE length.
void check_tags(const uint8_t *frame, size_t size, const struct pppoe_tag *list)
{
    if (!list)
        return;
    check(size >= 20);
    check(((frame[12] << 8) | frame[13]) == ETH_TYPE_PPPOE_DISCOVERY);
    size_t area = (size_t)((frame[18] << 8) | frame[19]);
    if (area > size - 20)
        area = size - 20;
    size_t used = 0;
    for (const struct pppoe_tag *tag = list; tag; tag = tag->next) {
        check(tag->type != PPPOE_TAG_END_OF_LIST);
        used += 4 + (size_t)tag->len;
    }
    check(used <= area);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > ETH_FRAME_AREA)
        return -1; // not a frame: keep it out of the corpus

    struct eth_packet *packet = packet_in_storage();
    uint8_t *frame = reinterpret_cast<uint8_t *>(packet);
    memset(packet, 0, sizeof *packet);
    if (size > 0)
        memcpy(frame, data, size);
    packet->len = (int32_t)size;
    ASAN_POISON_MEMORY_REGION(frame + size, kLenOffset - size);

    struct pppoe_tag *list = pppoe_parse_tags(packet);
    check_tags(data, size, list);

    char *name = pppoe_get_service_name(list);
    if (name) {
        const struct pppoe_tag *tag = list;
        while (tag->type != PPPOE_TAG_SERVICE_NAME)
            tag = tag->next;
        check(strlen(name) <= tag->len);
    }

    uint8_t payload[DISC_PAYLOAD_LEN + 1];
    memset(payload, 0xee, sizeof payload);
    int data_len = pppoe_get_vendor_data(list, payload, DISC_PAYLOAD_LEN);
    check(data_len >= 0 && data_len <= PPPOE_MAX_TAG_AREA - 8);
    check(payload[DISC_PAYLOAD_LEN] == 0xee);

    free(name);
    pppoe_tag_free(list);
    ASAN_UNPOISON_MEMORY_REGION(frame + size, kLenOffset - size);
    return 0;
}
