/*
 * offers.cpp - the offer store: the list of accepted offers, newest first,
 * and its index by serial and MAC.
 *
 * With ten thousand devices answering, comparing each new offer with every
 * listed one would cost more than everything else the scan does, so every
 * lookup by a device's identity goes through an index: open addressing in
 * a table of a power of two slots, at most half of them used.  Without
 * memory for it the index is dropped and lookups walk the list.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "addrtext.h"
#include "offers.h"

#define OFFER_INDEX_MIN_SLOTS 64

struct device_offer *offer_list = NULL;

static struct device_offer **offer_index = NULL;
static size_t offer_index_slots = 0;
static size_t offer_index_used = 0;
static int offer_index_dropped = 0; /* out of memory: walk the list */

/* ---- The index -------------------------------------------------------------- */

static size_t offer_hash(uint32_t serial, const uint8_t *mac)
{
    uint32_t h = serial * 0x9E3779B1u;

    for (int i = 0; i < ETH_ALEN; i++)
        h = (h ^ mac[i]) * 0x01000193u;
    return (size_t)(h ^ (h >> 15));
}

static int offer_matches(const struct device_offer *o, uint32_t serial, const uint8_t *mac)
{
    return o->payload.serial == serial && memcmp(o->payload.mac, mac, ETH_ALEN) == 0;
}

static void index_put(struct device_offer **slots, size_t size, struct device_offer *offer)
{
    size_t i = offer_hash(offer->payload.serial, offer->payload.mac) & (size - 1);

    while (slots[i] != NULL)
        i = (i + 1) & (size - 1);
    slots[i] = offer;
}

static void drop_offer_index(void)
{
    free(offer_index);
    offer_index = NULL;
    offer_index_slots = 0;
    offer_index_used = 0;
}

/* Makes room for one more offer; 0 when there is none (index dropped). */
static int grow_offer_index(void)
{
    size_t size = offer_index_slots ? offer_index_slots * 2 : OFFER_INDEX_MIN_SLOTS;
    struct device_offer **slots = (struct device_offer **)calloc(size, sizeof *slots);

    if (slots == NULL)
        return 0;
    for (size_t i = 0; i < offer_index_slots; i++)
        if (offer_index[i] != NULL)
            index_put(slots, size, offer_index[i]);
    free(offer_index);
    offer_index = slots;
    offer_index_slots = size;
    return 1;
}

static void index_offer(struct device_offer *offer)
{
    if (offer_index_dropped)
        return;
    if ((offer_index_used + 1) * 2 > offer_index_slots && !grow_offer_index()) {
        drop_offer_index();
        offer_index_dropped = 1;
        return;
    }
    index_put(offer_index, offer_index_slots, offer);
    offer_index_used++;
}

/* The offer of the device with this serial and MAC, through the index. */
static struct device_offer *find_indexed(uint32_t serial, const uint8_t *mac)
{
    if (offer_index_dropped) {
        for (struct device_offer *o = offer_list; o != NULL; o = o->next)
            if (offer_matches(o, serial, mac))
                return o;
        return NULL;
    }
    if (offer_index_slots == 0)
        return NULL; /* no offer yet */
    for (size_t i = offer_hash(serial, mac) & (offer_index_slots - 1); offer_index[i] != NULL;
         i = (i + 1) & (offer_index_slots - 1))
        if (offer_matches(offer_index[i], serial, mac))
            return offer_index[i];
    return NULL;
}

/* ---- The store -------------------------------------------------------------- */

struct device_offer *add_offer(struct net_iface *iface, const struct disc_payload *payload)
{
    struct device_offer *offer = (struct device_offer *)malloc(sizeof *offer);

    if (offer == NULL)
        return NULL;
    offer->iface = iface;
    offer->payload = *payload;
    offer->next = offer_list;
    offer_list = offer;
    index_offer(offer);
    return offer;
}

/*
 * The device to configure.  A serial alone may name several devices (the
 * list is newest first), so the MAC decides whenever the caller gave one;
 * serial and MAC name one device at most.
 */
struct device_offer *find_offer_by_serial(uint32_t serial, const uint8_t *mac)
{
    if (mac != NULL)
        return find_indexed(serial, mac);
    for (struct device_offer *o = offer_list; o != NULL; o = o->next)
        if (o->payload.serial == serial)
            return o;
    return NULL;
}

const struct device_offer *offer_of_record(const struct device_info *device)
{
    uint32_t serial;
    uint8_t mac[ETH_ALEN];

    if (parse_serial(device->serial, &serial) != 0 || parse_mac(device->mac, mac) != 0)
        return NULL;
    return find_offer_by_serial(serial, mac);
}

int offer_count(void)
{
    int count = 0;
    for (const struct device_offer *o = offer_list; o != NULL; o = o->next)
        count++;
    return count;
}

void free_offers(void)
{
    while (offer_list != NULL) {
        struct device_offer *next = offer_list->next;
        free(offer_list);
        offer_list = next;
    }
    drop_offer_index();
    offer_index_dropped = 0;
}

/* ---- Offers in text ----------------------------------------------------------- */

void offer_to_device_info(const struct device_offer *offer, struct device_info *info)
{
    const struct disc_payload *p = &offer->payload;

    memset(info, 0, sizeof *info);
    snprintf(info->product, sizeof info->product, "%.16s", p->product);
    format_serial(info->serial, sizeof info->serial, p->serial);
    format_mac(info->mac, sizeof info->mac, p->mac);
    info->dhcp = (disc_flags_get(p) & 1) ? 1 : 0;
    format_ipv4(info->ip, sizeof info->ip, p->ip);
    format_ipv4(info->netmask, sizeof info->netmask, p->netmask);
    format_ipv4(info->broadcast, sizeof info->broadcast, p->broadcast);
}

static void print_address(int level, const char *label, uint32_t address)
{
    char text[IPV4_TEXT_LEN];

    format_ipv4(text, sizeof text, address);
    log_message(level, "%s: %s\n", label, text);
}

void print_offer(int level, const struct disc_payload *p)
{
    char mac[MAC_TEXT_LEN];
    char product[sizeof p->product + 1];

    format_mac(mac, sizeof mac, p->mac);
    printable_text(product, sizeof product, p->product, sizeof p->product);
    log_message(level, "  MAC    : %s\n", mac);
    log_message(level, "  serial : %08X\n", (unsigned)p->serial);
    log_message(level, "  product: %s\n", product);
    log_message(level, "  DHCP   : %s\n", (disc_flags_get(p) & 1) ? "yes" : "no");
    print_address(level, "  ipv4   ", p->ip);
    print_address(level, "   mask  ", p->netmask);
    print_address(level, "   bcast ", p->broadcast);
}
