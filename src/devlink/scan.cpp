/*
 * scan.cpp - finding the devices: the discovery broadcast, the collection
 * of offers and the device records handed to the caller.
 *
 * Every accepted offer is kept in offer_list as received, because a later
 * configuration request must go to the MAC address the device gave in its
 * offer, through the adapter on which the offer arrived.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "adapter.h"
#include "devlink.h"
#include "frame.h"
#include "offers.h"
#include "platform.h"

#define SCAN_QUIET_MS 5000 /* a scan ends after this long without an answer */

struct device_offer *offer_list = NULL;

static const uint8_t broadcast_mac[ETH_ALEN] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

static struct timeval ms_to_timeval(long long ms)
{
    struct timeval tv;
    tv.tv_sec = (time_t)(ms / 1000);
    tv.tv_usec = (suseconds_t)((ms % 1000) * 1000);
    return tv;
}

/* ---- Offers -------------------------------------------------------------- */

void free_offers(void)
{
    while (offer_list != NULL) {
        struct device_offer *next = offer_list->next;
        free(offer_list);
        offer_list = next;
    }
}

static int offer_count(void)
{
    int count = 0;
    for (const struct device_offer *o = offer_list; o != NULL; o = o->next)
        count++;
    return count;
}

static const struct device_offer *find_offer(uint32_t serial, const uint8_t *mac)
{
    for (const struct device_offer *o = offer_list; o != NULL; o = o->next)
        if (o->payload.serial == serial && memcmp(o->payload.mac, mac, ETH_ALEN) == 0)
            return o;
    return NULL;
}

static void print_address(int level, const char *format, uint32_t address)
{
    log_message(level, format, (int)(address >> 24), (int)((address >> 16) & 0xff),
                (int)((address >> 8) & 0xff), (int)(address & 0xff));
}

void print_offer(int level, const struct disc_payload *p)
{
    log_message(level, "  MAC    : %02x:%02x:%02x:%02x:%02x:%02x\n", p->mac[0], p->mac[1],
                p->mac[2], p->mac[3], p->mac[4], p->mac[5]);
    log_message(level, "  serial : %08X\n", (unsigned)p->serial);
    log_message(level, "  product: %.16s\n", p->product);
    log_message(level, "  DHCP   : %s\n", (disc_flags_get(p) & 1) ? "yes" : "no");
    print_address(level, "  ipv4   : %d.%d.%d.%d\n", p->ip);
    print_address(level, "   mask  : %d.%d.%d.%d\n", p->netmask);
    print_address(level, "   bcast : %d.%d.%d.%d\n", p->broadcast);
}

static void format_address(char *text, size_t size, uint32_t address)
{
    snprintf(text, size, "%d.%d.%d.%d", (int)(address >> 24), (int)((address >> 16) & 0xff),
             (int)((address >> 8) & 0xff), (int)(address & 0xff));
}

void offer_to_device_info(const struct device_offer *offer, struct device_info *info)
{
    const struct disc_payload *p = &offer->payload;

    memset(info, 0, sizeof *info);
    snprintf(info->product, sizeof info->product, "%.16s", p->product);
    snprintf(info->serial, sizeof info->serial, "%08X", (unsigned)p->serial);
    snprintf(info->mac, sizeof info->mac, "%02x:%02x:%02x:%02x:%02x:%02x", p->mac[0],
             p->mac[1], p->mac[2], p->mac[3], p->mac[4], p->mac[5]);
    info->dhcp = (disc_flags_get(p) & 1) ? 1 : 0;
    format_address(info->ip, sizeof info->ip, p->ip);
    format_address(info->netmask, sizeof info->netmask, p->netmask);
    format_address(info->broadcast, sizeof info->broadcast, p->broadcast);
}

/* Reads our vendor payload out of a tag list; 0 with a message if it is none. */
static int read_offer_payload(const struct pppoe_tag *tags, const char *service,
                              struct disc_payload *payload)
{
    /* Data shorter than the payload leaves the rest zero, never stale. */
    memset(payload, 0, sizeof *payload);
    if (pppoe_get_vendor_data(tags, payload, DISC_PAYLOAD_LEN) < 4) {
        log_message(3, "ifwait: PPPOE PADO ZELMOR servicename %s incomplete data\n", service);
        return 0;
    }
    disc_payload_ntoh(payload);
    if (memcmp(payload->code, "OFER", 4) != 0) {
        log_message(3, "ifwait: PPPOE PADO ZELMOR servicename %s code %.4s\n", service,
                    payload->code);
        return 0;
    }
    return 1;
}

/* Adds a checked offer unless the same device is already listed. */
static int keep_offer(struct net_iface *iface, const struct disc_payload *payload)
{
    const uint8_t *mac = payload->mac;

    if (find_offer(payload->serial, mac) != NULL) {
        /* The first offer stays, with the adapter it arrived on. */
        log_message(2, "Serial %08X MAC %02x:%02x:%02x:%02x:%02x:%02x already in list",
                    (unsigned)payload->serial, mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
        return -1;
    }
    struct device_offer *offer = (struct device_offer *)malloc(sizeof *offer);
    if (offer == NULL)
        return 0; /* out of memory: this offer is dropped */
    log_message(3, "Serial %08X MAC %02x:%02x:%02x:%02x:%02x:%02x added in list",
                (unsigned)payload->serial, mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    offer->iface = iface;
    offer->payload = *payload;
    offer->next = offer_list;
    offer_list = offer;
    return 1;
}

int ifwait(struct net_iface *iface, const struct eth_packet *packet)
{
    struct disc_payload payload;
    struct pppoe_tag *tags = pppoe_parse_tags(packet);
    char *service = pppoe_get_service_name(tags);
    int result = 0;

    if (service == NULL) {
        log_message(3, "ifwait: PPPOE PADO NO servicename\n");
    } else if (strcmp(service, ZELMOR_SERVICE_NAME) != 0) {
        log_message(3, "ifwait: PPPOE PADO servicename %s\n", service);
    } else if (read_offer_payload(tags, service, &payload)) {
        log_message(3, "ifwait: PPPOE PADO ZELMOR Discovery OFFER\n");
        log_message(1, "Got Offer on %s:\n", iface->name);
        print_offer(1, &payload);
        result = keep_offer(iface, &payload);
    }
    free(service);
    pppoe_tag_free(tags);
    return result;
}

/* ---- Frames on the wire ------------------------------------------------------ */

int send_discovery(struct net_iface *iface)
{
    struct eth_packet packet;
    struct disc_payload payload;

    if (!iface_is_usable(iface)) {
        log_message(-1, "Interface %s miss MAC or IP\n", iface->name);
        return 1;
    }
    log_message(3, "Sending to %s \n", iface->name);
    memset(&payload, 0, sizeof payload);
    memcpy(payload.code, "DISC", 4);
    if (build_request_frame(&packet, iface->mac, broadcast_mac, &payload) != 0)
        return 1;
    return send_packet(iface, &packet) < 0 ? 1 : 0;
}

/*
 * Examines one received frame.  Returns 1 when it was addressed to the
 * adapter it arrived on (whatever it held), 0 when it was not ours to read.
 * *added is set when it brought a new offer.
 */
static int examine_frame(struct net_iface *iface, const struct eth_packet *packet, int *added)
{
    *added = 0;
    /* A frame refused as too large comes back with len 0; a runt has no
     * PPPoE header.  Neither holds anything to test. */
    if (packet->len < ETH_HEADER_LEN + PPPOE_HEADER_LEN)
        return 0;
    if (memcmp(packet->dst, iface->mac, ETH_ALEN) != 0) {
        log_message(3, "Received answer on %s, *NOT* matching MAC\n", iface->name);
        return 0;
    }
    log_message(3, "Received answer on %s\n", iface->name);
    if (packet->payload[1] == PPPOE_CODE_PADO)
        *added = ifwait(iface, packet) > 0;
    return 1;
}

/*
 * Collects answers until no frame addressed to one of our adapters has
 * arrived for quiet_ms.  Other PPPoE traffic on the segment (a client
 * retrying its discovery, say) does not hold the scan open.
 */
static void collect_answers(struct eth_packet *packet, long long quiet_ms)
{
    long long deadline = plat_monotonic_ms() + quiet_ms;

    for (;;) {
        long long remaining = deadline - plat_monotonic_ms();
        if (remaining < 0)
            remaining = 0;
        struct timeval timeout = ms_to_timeval(remaining);
        struct net_iface *from = NULL;
        int added;

        errno = 0;
        int result = GetNextPacket_All(packet, &timeout, &from);
        if (result == 0)
            return;
        if (result < 0) {
            if (errno == EINTR)
                continue;
            perror("Error while waiting answers");
            return;
        }
        if (examine_frame(from, packet, &added))
            deadline = plat_monotonic_ms() + quiet_ms;
        else if (remaining == 0)
            return;
    }
}

/* Builds the caller's array from offer_list, newest offer first. */
static int make_device_array(struct device_info **devices)
{
    int count = offer_count();
    struct device_info *array = NULL;

    if (count > 0) {
        array = (struct device_info *)calloc((size_t)count, sizeof *array);
        if (array == NULL)
            count = 0; /* out of memory: no records; the offers stay known */
    }
    int i = 0;
    for (const struct device_offer *o = offer_list; o != NULL && i < count; o = o->next)
        offer_to_device_info(o, &array[i++]);
    *devices = array;
    return count;
}

static void send_discovery_everywhere(void)
{
    for (int i = 0; i < iface_count; i++) {
        struct net_iface *iface = &iface_table[i];
        if (send_discovery(iface) == 0)
            log_message(1, "Sent dicovery request on %s\n", iface->name);
        else
            log_message(1, "FAILED Sent dicovery request on %s\n", iface->name);
    }
}

static int scan(struct device_info **devices, long long quiet_ms)
{
    struct eth_packet packet;

    free_offers();
    release_interfaces();
    iface_count = 0;
    int found = find_interfaces();
    iface_select(NULL, 0); /* the names belong to the caller */
    if (found != 0) {
        log_message(-1, "No usable Ethernet found\n");
        return -1;
    }
    send_discovery_everywhere();
    memset(&packet, 0, sizeof packet);
    collect_answers(&packet, quiet_ms);
    return make_device_array(devices);
}

int discover_devices(struct device_info **devices)
{
    if (devices == NULL)
        return -1;
    iface_select(NULL, 0);
    return scan(devices, SCAN_QUIET_MS);
}

int discover_devices_with(struct device_info **devices, const struct scan_options *options)
{
    if (devices == NULL)
        return -1;
    if (options == NULL)
        return discover_devices(devices);
    iface_select(options->interfaces, options->interface_count);
    return scan(devices, options->quiet_ms > 0 ? options->quiet_ms : SCAN_QUIET_MS);
}

/* Appends a record for the newest offer; 0 (record dropped) without memory. */
static int append_newest(struct device_info **devices, int *count)
{
    struct device_info *grown = (struct device_info *)realloc(
        *devices, ((size_t)*count + 1) * sizeof **devices);
    if (grown == NULL)
        return 0;
    offer_to_device_info(offer_list, &grown[*count]);
    *devices = grown;
    *count += 1;
    return 1;
}

int poll_device_answer(struct device_info **devices, int *count)
{
    static const struct timeval no_wait = {0, 0};
    struct eth_packet packet;

    if (devices == NULL || count == NULL)
        return 0;
    memset(&packet, 0, sizeof packet);
    for (;;) {
        struct net_iface *from = NULL;
        int added;

        errno = 0;
        int result = GetNextPacket_All(&packet, &no_wait, &from);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return 0;
        examine_frame(from, &packet, &added);
        if (added && append_newest(devices, count))
            return 1;
    }
}

int free_device_list(struct device_info **devices)
{
    if (devices != NULL && *devices != NULL)
        free(*devices);
    return 0;
}

void close_interfaces(void)
{
    free_offers();
    release_interfaces();
}
