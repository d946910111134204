// libFuzzer target: a sequence of received frames through everything a
// scan does with each of them: examine_frame (the address test), ifwait
// (the offer checks), the offer list with its duplicate test, and
// offer_to_device_info for the records handed to the caller.
//
// The input is split into frames, each written as
//     one byte: the adapter it arrives on (bit 0: the first or second),
//     two bytes: its length, most significant byte first,
//     that many bytes (or what is left of the input).
// Each frame is copied into a zeroed eth_packet whose bytes behind len are
// poisoned for AddressSanitizer, as in fuzz_frame.
//
// Checked after every frame: a frame not addressed to its adapter adds
// nothing; a new offer is the head of the list, tied to that adapter, and
// no two offers share serial and MAC.  Checked for every offer's record:
// each text terminated inside its field with zeros behind, the serial
// exactly 8 upper-case hexadecimal digits, the MAC in its lower-case colon
// form, dhcp 0 or 1, the addresses dotted decimal.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <utility>

#include <sanitizer/asan_interface.h>

#include "adapter.h"
#include "devlink.h"
#include "frame.h"
#include "fuzz_support.h"
#include "offers.h"
#include "scan.h"

namespace {

void discard_message(int, const char *) {}

// Two adapters; the first has the MAC the seed frames are addressed to.
struct net_iface adapters[2];

void set_up_adapters()
{
    static const uint8_t kMacs[2][ETH_ALEN] = {{0x02, 0x00, 0x5e, 0x10, 0x20, 0x30},
                                               {0x02, 0x00, 0x5e, 0x10, 0x20, 0x31}};
    for (int i = 0; i < 2; i++) {
        memset(&adapters[i], 0, sizeof adapters[i]);
        snprintf(adapters[i].name, sizeof adapters[i].name, "fuzz%d", i);
        memcpy(adapters[i].mac, kMacs[i], ETH_ALEN);
    }
}

void check_address(const char *field, size_t size)
{
    size_t len = check_text(field, size);
    unsigned octet[4];
    int used = 0;
    check(sscanf(field, "%3u.%3u.%3u.%3u%n", &octet[0], &octet[1], &octet[2], &octet[3], &used) ==
          4);
    check((size_t)used == len);
    for (unsigned value : octet)
        check(value <= 255);
}

void check_record(const struct device_info &d)
{
    check_record_identity(d);
    check_address(d.ip, sizeof d.ip);
    check_address(d.netmask, sizeof d.netmask);
    check_address(d.broadcast, sizeof d.broadcast);
}

typedef std::pair<uint32_t, uint64_t> OfferKey; // serial, MAC

OfferKey key_of(const struct device_offer *offer)
{
    const uint32_t serial = offer->payload.serial; // a packed member: copied, not bound
    uint64_t mac = 0;
    for (int i = 0; i < ETH_ALEN; i++)
        mac = mac << 8 | offer->payload.mac[i];
    return OfferKey(serial, mac);
}

// One frame through the scan's receive path, with the list's invariants.
void receive(struct net_iface *iface, const uint8_t *data, size_t size, std::set<OfferKey> *keys)
{
    struct eth_packet *packet = packet_in_storage();
    uint8_t *frame = reinterpret_cast<uint8_t *>(packet);
    const struct device_offer *head = offer_list;

    memset(packet, 0, sizeof *packet);
    if (size > 0)
        memcpy(frame, data, size);
    packet->len = (int32_t)size;
    ASAN_POISON_MEMORY_REGION(frame + size, kLenOffset - size);
    int added = -1;
    int ours = examine_frame(iface, packet, &added);
    ASAN_UNPOISON_MEMORY_REGION(frame + size, kLenOffset - size);

    check(ours == 0 || ours == 1);
    check(added == 0 || added == 1);
    check(ours || !added);
    if (ours)
        check(memcmp(data, iface->mac, ETH_ALEN) == 0);
    if (!added) {
        check(offer_list == head);
        return;
    }
    check(offer_list != nullptr && offer_list->next == head);
    check(offer_list->iface == iface);
    check(keys->insert(key_of(offer_list)).second); // never a second offer of one device

    struct device_info record;
    memset(&record, 0xee, sizeof record);
    offer_to_device_info(offer_list, &record);
    check_record(record);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    set_log_callback(discard_message);
    set_up_adapters();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::set<OfferKey> keys;
    size_t at = 0;

    while (size - at >= 3) {
        struct net_iface *iface = &adapters[data[at] & 1];
        size_t len = (size_t)data[at + 1] << 8 | data[at + 2];
        at += 3;
        if (len > size - at)
            len = size - at;
        // GetNextPacket hands a frame of 1514 bytes or more over with len 0.
        receive(iface, data + at, len < ETH_FRAME_AREA ? len : 0, &keys);
        at += len;
    }

    size_t listed = 0;
    for (const struct device_offer *o = offer_list; o != nullptr; o = o->next) {
        struct device_info record;
        offer_to_device_info(o, &record);
        check_record(record);
        listed++;
    }
    check(listed == keys.size());
    free_offers();
    return 0;
}
