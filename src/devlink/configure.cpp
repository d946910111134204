/*
 * configure.cpp - sending one device its new IP settings.
 *
 * The request is a STUP frame: a copy of the device's own offer payload
 * with the new settings, sent to the MAC address the device gave in its
 * offer through the adapter on which that offer arrived.  Nothing is
 * awaited; a new scan shows whether the device took the settings.
 */
#include <stdio.h>
#include <string.h>

#include "adapter.h"
#include "devlink.h"
#include "frame.h"
#include "offers.h"

#define DEFAULT_NETMASK 0xFFFFFF00u /* 255.255.255.0 */

/*
 * Reads "a.b.c.d" at the start of text into a host-order address; what
 * follows the fourth number is not examined.  Octets above 255 are
 * invalid rather than wrapped.  Returns 0, or -1 when text is no address.
 */
static int parse_address(const char *text, uint32_t *address)
{
    unsigned int octet[4];

    if (sscanf(text, "%u.%u.%u.%u", &octet[0], &octet[1], &octet[2], &octet[3]) != 4)
        return -1;
    *address = 0;
    for (int i = 0; i < 4; i++) {
        if (octet[i] > 255)
            return -1;
        *address = (*address << 8) | octet[i];
    }
    return 0;
}

/* Reads "aa:bb:cc:dd:ee:ff" (either case), exactly.  Returns 0 or -1. */
static int parse_mac(const char *text, uint8_t mac[ETH_ALEN])
{
    unsigned int byte[ETH_ALEN];
    int consumed = 0;

    if (strlen(text) != 17)
        return -1;
    for (int i = 0; i < 17; i++) {
        char c = text[i];
        int is_separator = (i % 3 == 2);
        int is_hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (is_separator ? c != ':' : !is_hex)
            return -1;
    }
    if (sscanf(text, "%2x:%2x:%2x:%2x:%2x:%2x%n", &byte[0], &byte[1], &byte[2], &byte[3],
               &byte[4], &byte[5], &consumed) != 6 || consumed != 17)
        return -1;
    for (int i = 0; i < ETH_ALEN; i++)
        mac[i] = (uint8_t)byte[i];
    return 0;
}

/*
 * The device to configure.  A serial alone may name several devices (the
 * list is newest first), so the MAC decides whenever the caller gave one.
 */
struct device_offer *find_offer_by_serial(uint32_t serial, const uint8_t *mac)
{
    for (struct device_offer *o = offer_list; o != NULL; o = o->next) {
        if (o->payload.serial != serial)
            continue;
        if (mac == NULL || memcmp(o->payload.mac, mac, ETH_ALEN) == 0)
            return o;
    }
    return NULL;
}

const struct device_offer *offer_of_record(const struct device_info *device)
{
    unsigned int serial;
    uint8_t mac[ETH_ALEN];

    if (sscanf(device->serial, "%8X", &serial) != 1 || parse_mac(device->mac, mac) != 0)
        return NULL;
    return find_offer_by_serial(serial, mac);
}

int send_setup(const struct device_offer *offer, const struct setup_request *request)
{
    struct eth_packet packet;
    struct disc_payload payload;

    log_message(1, "Want to configure %08X from %s\n", (unsigned)request->serial,
                offer->iface->name);
    payload = offer->payload;
    memcpy(payload.code, "STUP", 4);
    /* The whole word: any other flag bits of the offer are cleared. */
    disc_flags_set(&payload, request->dhcp);
    payload.ip = request->ip;
    payload.netmask = request->netmask;
    payload.broadcast = request->broadcast;
    if (build_request_frame(&packet, offer->iface->mac, payload.mac, &payload) != 0)
        return -1;
    return send_packet(offer->iface, &packet);
}

/* Parses the record's texts into a request.  Returns 0, or -1 with a message. */
static int parse_request(const struct device_info *device, struct setup_request *request)
{
    unsigned int serial;

    memset(request, 0, sizeof *request);
    if (sscanf(device->serial, "%8X", &serial) != 1) {
        log_message(-1, "Invalid serial number\n");
        return -1;
    }
    request->serial = serial;
    if (device->dhcp != 0)
        request->dhcp = 1;
    /* An optional "/prefix" behind the address is read over and has no effect. */
    if (parse_address(device->ip, &request->ip) != 0) {
        log_message(-1, "Invalid IP\n");
        return -1;
    }
    if (parse_address(device->netmask, &request->netmask) != 0) {
        log_message(-1, "Invalid netmask\n");
        return -1;
    }
    if (device->broadcast[0] != '\0' && parse_address(device->broadcast, &request->broadcast) != 0) {
        log_message(-1, "Invalid broadcast\n");
        return -1;
    }
    return 0;
}

static void apply_defaults(struct setup_request *request)
{
    if (request->netmask == 0)
        request->netmask = DEFAULT_NETMASK;
    if (request->broadcast == 0)
        request->broadcast = (request->ip & request->netmask) | ~request->netmask;
}

static void log_request(const struct setup_request *r)
{
    if (r->dhcp) {
        log_message(1, "Request to set DHCP\n");
        return;
    }
    log_message(1, "Request to set ip to %u.%u.%u.%u nm %u.%u.%u.%u bcst %u.%u.%u.%u\n",
                r->ip >> 24, (r->ip >> 16) & 0xff, (r->ip >> 8) & 0xff, r->ip & 0xff,
                r->netmask >> 24, (r->netmask >> 16) & 0xff, (r->netmask >> 8) & 0xff,
                r->netmask & 0xff, r->broadcast >> 24, (r->broadcast >> 16) & 0xff,
                (r->broadcast >> 8) & 0xff, r->broadcast & 0xff);
}

int configure_device(struct device_info *device)
{
    struct setup_request request;
    uint8_t mac[ETH_ALEN];

    if (device == NULL)
        return -1;
    if (parse_request(device, &request) != 0)
        return -1;
    apply_defaults(&request);
    log_request(&request);
    if (request.ip == 0 && !request.dhcp)
        return -1;
    /* Whoever calls, an address no device can use never leaves. */
    char refusal[SETUP_MESSAGE_LEN];
    if (!request.dhcp && address_refusal(request.ip, request.netmask, refusal, sizeof refusal)) {
        log_message(-1, "%s\n", refusal);
        return -1;
    }
    /* The MAC text is the administrator's choice of device; a record without
     * a valid one falls back to the serial alone. */
    const struct device_offer *offer =
        find_offer_by_serial(request.serial, parse_mac(device->mac, mac) == 0 ? mac : NULL);
    if (offer == NULL)
        return -1;
    return send_setup(offer, &request);
}
