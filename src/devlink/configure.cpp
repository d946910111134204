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
#include "addrtext.h"
#include "devlink.h"
#include "frame.h"
#include "offers.h"
#include "setupcheck.h"

/*
 * Sends the device of the offer a STUP request through the adapter the
 * offer arrived on: the offer's own payload with code STUP, the request's
 * DHCP flag as the whole flags word, and its address, mask and broadcast
 * (taken as given: defaults are the caller's).  0 once the capture library
 * took the frame, -1 otherwise.
 */
static int send_setup(const struct device_offer *offer, const struct setup_request *request)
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

/*
 * Reads "a.b.c.d" at the start of text as configure_device always has:
 * four numbers as sscanf's %u reads them (leading zeros and blanks are
 * taken), none above 255; what follows the fourth is not examined, so an
 * "/prefix" has no effect.  Only the set-up itself reads addresses so;
 * every other reader, and the checks before a set-up, follow the strict
 * ipv4_from_text.  Returns 0, or -1 when text is no address.
 */
static int parse_ipv4_lenient(const char *text, uint32_t *address)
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

/* Parses the record's texts into a request.  Returns 0, or -1 with a message. */
static int parse_request(const struct device_info *device, struct setup_request *request)
{
    memset(request, 0, sizeof *request);
    if (parse_serial(device->serial, &request->serial) != 0) {
        log_message(-1, "Invalid serial number\n");
        return -1;
    }
    if (device->dhcp != 0)
        request->dhcp = 1;
    /* An optional "/prefix" behind the address is read over and has no effect. */
    if (parse_ipv4_lenient(device->ip, &request->ip) != 0) {
        log_message(-1, "Invalid IP\n");
        return -1;
    }
    if (parse_ipv4_lenient(device->netmask, &request->netmask) != 0) {
        log_message(-1, "Invalid netmask\n");
        return -1;
    }
    if (device->broadcast[0] != '\0' &&
        parse_ipv4_lenient(device->broadcast, &request->broadcast) != 0) {
        log_message(-1, "Invalid broadcast\n");
        return -1;
    }
    return 0;
}

static void apply_defaults(struct setup_request *request)
{
    request->netmask = setup_netmask(request->netmask);
    request->broadcast = setup_broadcast(request->ip, request->netmask, request->broadcast);
}

static void log_request(const struct setup_request *r)
{
    if (r->dhcp) {
        log_message(1, "Request to set DHCP\n");
        return;
    }
    char ip[IPV4_TEXT_LEN];
    char netmask[IPV4_TEXT_LEN];
    char broadcast[IPV4_TEXT_LEN];

    format_ipv4(ip, sizeof ip, r->ip);
    format_ipv4(netmask, sizeof netmask, r->netmask);
    format_ipv4(broadcast, sizeof broadcast, r->broadcast);
    log_message(1, "Request to set ip to %s nm %s bcst %s\n", ip, netmask, broadcast);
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

int setup_sending(int verdict, int despite_findings)
{
    if (!setup_may_be_sent(verdict, 1))
        return SETUP_NOT_ALLOWED;
    if (!setup_may_be_sent(verdict, despite_findings))
        return SETUP_KEPT_BACK;
    return SETUP_SENT;
}

int configure_checked(const struct device_info *request, int despite_findings,
                      struct setup_check *check, struct device_info *sent)
{
    if (request == NULL || check == NULL)
        return SETUP_NOT_ALLOWED;
    struct device_info record = *request; /* configure_device completes it */
    if (sent != NULL)
        *sent = record;
    const int sending = setup_sending(check_setup(request, check), despite_findings);
    if (sending != SETUP_SENT)
        return sending;
    if (configure_device(&record) != 0)
        return SETUP_SEND_FAILED;
    if (sent != NULL)
        *sent = record;
    return SETUP_SENT;
}

int configure_device_batch(const struct device_info *requests, int count, int despite_findings,
                           struct setup_check *checks, int *sent)
{
    int may_go = 1;
    int sent_count = 0;

    if (count < 0 || (count > 0 && (requests == NULL || checks == NULL || sent == NULL)))
        return -1;
    if (count > 0)
        memset(sent, 0, (size_t)count * sizeof *sent);
    if (check_setup_batch(requests, count, checks) < 0)
        return -1;
    /* Every row through the one rule; one row that may not go stops all. */
    for (int i = 0; i < count; i++)
        if (!setup_may_be_sent(checks[i].verdict, despite_findings))
            may_go = 0;
    if (!may_go)
        return -1;
    for (int i = 0; i < count; i++) {
        struct device_info request = requests[i];
        if (configure_device(&request) == 0) {
            sent[i] = 1;
            sent_count++;
        }
    }
    return sent_count;
}
