/*
 * setupcheck.cpp - the checks every program makes before it sends a
 * device new settings: addresses no device can use are refused, an
 * address another device already reports is a conflict, an address
 * outside the subnet of the adapter the device answered on, a mask that
 * leaves the workstation outside the device's subnet, and a broadcast
 * address not of the subnet are warnings.  And the defaults of a request
 * (the mask and broadcast address sent when none is given), the adapter
 * each device answered on, which the checks and the programs' listings
 * name, and after a set-up whether the device shows what it was sent, in
 * words.
 *
 * The rules live here once, with their words, so that the window and
 * zmifctl refuse, warn and ask about the same requests in the same terms.
 */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "adapter.h"
#include "addrtext.h"
#include "devlink.h"
#include "offers.h"
#include "setupcheck.h"

#define LISTED_CONFLICTS 3          /* devices named one by one; the rest counted */

/* ---- The rules -------------------------------------------------------------------- */

/*
 * Addresses that no device can use whatever the network: 0.0.0.0/8,
 * loopback, multicast and the reserved block with the limited broadcast.
 * The kind of address for a message, or null when the address is fine.
 */
static const char *unusable_kind(uint32_t ip)
{
    if ((ip >> 24) == 0)
        return "an address of 0.0.0.0/8";
    if ((ip >> 24) == 127)
        return "a loopback address";
    if ((ip >> 28) == 0xE)
        return "a multicast address";
    if ((ip >> 28) == 0xF)
        return "a reserved address";
    return NULL;
}

int address_refusal(uint32_t ip, uint32_t netmask, char *text, size_t size)
{
    char address[IPV4_TEXT_LEN];
    char network[IPV4_TEXT_LEN];
    const char *kind = unusable_kind(ip);
    int prefix = prefix_length(netmask);
    uint32_t host = ip & ~netmask;

    format_ipv4(address, sizeof address, ip);
    format_ipv4(network, sizeof network, ip & netmask);
    if (ip == 0) {
        snprintf(text, size, "0.0.0.0 is not a device address");
        return 1;
    }
    if (kind != NULL) {
        snprintf(text, size, "%s is %s: the device would not be reachable", address, kind);
        return 1;
    }
    /* /31 and /32 have no network or broadcast address of their own. */
    if (!is_netmask(netmask) || prefix > 30)
        return 0;
    if (host == 0 || host == ~netmask) {
        snprintf(text, size, "%s is the %s address of %s/%d: the device would not be reachable",
                 address, host == 0 ? "network" : "broadcast", network, prefix);
        return 1;
    }
    return 0;
}

int setup_may_be_sent(int verdict, int despite_findings)
{
    switch (verdict) {
    case SETUP_OK:
        return 1;
    case SETUP_WARNING:
    case SETUP_CONFLICT:
        return despite_findings != 0;
    default:
        return 0;
    }
}

/* ---- Request defaults -------------------------------------------------------------- */

uint32_t setup_netmask(uint32_t netmask)
{
    return netmask != 0 ? netmask : SETUP_DEFAULT_NETMASK;
}

uint32_t setup_broadcast(uint32_t ip, uint32_t netmask, uint32_t broadcast)
{
    return broadcast != 0 ? broadcast : (ip & netmask) | ~netmask;
}

/* The static settings a record shows or asks for, read strictly. */
static int read_settings(const struct device_info *record, uint32_t *ip, uint32_t *netmask,
                         uint32_t *broadcast)
{
    *broadcast = 0;
    if (ipv4_from_text(record->ip, ip) != 0 || ipv4_from_text(record->netmask, netmask) != 0)
        return -1;
    if (record->broadcast[0] != '\0' && ipv4_from_text(record->broadcast, broadcast) != 0)
        return -1;
    return 0;
}

int setup_confirmed(const struct device_info *request, const struct device_info *device)
{
    uint32_t want_ip, want_mask, want_broadcast;
    uint32_t ip, mask, broadcast;

    if (request == NULL || device == NULL)
        return -1;
    if (request->dhcp != 0)
        return device->dhcp != 0;
    if (read_settings(request, &want_ip, &want_mask, &want_broadcast) != 0 ||
        read_settings(device, &ip, &mask, &broadcast) != 0)
        return -1;
    /* What configure_device sends for the request. */
    want_mask = setup_netmask(want_mask);
    want_broadcast = setup_broadcast(want_ip, want_mask, want_broadcast);
    return device->dhcp == 0 && ip == want_ip && mask == want_mask && broadcast == want_broadcast;
}

/* ---- The adapter of a device ------------------------------------------------------- */

int device_adapter(const struct device_info *device, struct adapter_info *adapter)
{
    if (adapter == NULL)
        return -1;
    memset(adapter, 0, sizeof *adapter);
    if (device == NULL)
        return -1;
    const struct device_offer *offer = offer_of_record(device);
    if (offer == NULL)
        return -1;
    if (offer->iface != NULL)
        fill_adapter_info(offer->iface, adapter);
    return 0;
}

/* ---- The outcome ------------------------------------------------------------------ */

/* Raises the verdict and appends one line of the finding, when it fits whole. */
static void add_finding(struct setup_check *check, int verdict, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

static void add_finding(struct setup_check *check, int verdict, const char *format, ...)
{
    char line[SETUP_MESSAGE_LEN];
    size_t used = strlen(check->message);
    va_list args;

    if (verdict > check->verdict)
        check->verdict = verdict;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (used + (used > 0 ? 1 : 0) + strlen(line) >= sizeof check->message)
        return;
    snprintf(check->message + used, sizeof check->message - used, "%s%s", used > 0 ? "\n" : "",
             line);
}

static int refuse(struct setup_check *check, const char *format, const char *value)
{
    char shown[64];

    printable_text(shown, sizeof shown, value, sizeof(((struct device_info *)0)->ip));
    add_finding(check, SETUP_REFUSED, format, shown);
    return check->verdict;
}

/* Reads the request's address texts; 0, or the refusal's verdict. */
static int read_request(const struct device_info *request, struct setup_request *values,
                        struct setup_check *check)
{
    if (ipv4_from_text(request->ip, &values->ip) != 0)
        return refuse(check, "'%s' is not an IPv4 address: four numbers from 0 to 255 without "
                             "leading zeros, joined by dots", request->ip);
    if (ipv4_from_text(request->netmask, &values->netmask) != 0)
        return refuse(check, "'%s' is not a network mask: four numbers from 0 to 255 without "
                             "leading zeros, joined by dots", request->netmask);
    values->netmask = setup_netmask(values->netmask); /* as configure_device reads it */
    if (!is_netmask(values->netmask))
        return refuse(check, "%s is not a network mask: its one-bits must come first",
                      request->netmask);
    if (request->broadcast[0] != '\0' && ipv4_from_text(request->broadcast, &values->broadcast) != 0)
        return refuse(check, "'%s' is not an IPv4 address: four numbers from 0 to 255 without "
                             "leading zeros, joined by dots", request->broadcast);
    return 0;
}

/* One request of a batch as the checks see it. */
struct batch_row {
    const struct device_offer *target; /* the device; null when it is unknown */
    uint32_t ip;                       /* the static address the batch gives it */
    int takes_address;                 /* 1 when ip counts for the others */
};

/* The batch as the checks see it. */
struct batch {
    const struct device_info *requests;
    struct batch_row *rows;
    int count;
};

/* Whether the device is one of the batch's, which leaves its address now. */
static int in_batch(const struct batch *batch, const struct device_offer *offer)
{
    for (int i = 0; i < batch->count; i++)
        if (batch->rows[i].target == offer)
            return 1;
    return 0;
}

/*
 * Raises a conflict naming a device ("ADDRESS is already used by PRODUCT,
 * serial S, MAC M"): the first device named becomes check->other.
 */
static void add_device_conflict(struct setup_check *check, const struct device_offer *offer,
                                const char *address, const char *relation, const char *where)
{
    struct device_info other;
    char product[sizeof other.product];

    offer_to_device_info(offer, &other);
    if (check->other.serial[0] == '\0')
        check->other = other;
    printable_text(product, sizeof product, other.product, sizeof other.product);
    add_finding(check, SETUP_CONFLICT, "%s %s %s, serial %s, MAC %s%s", address, relation, product,
                other.serial, other.mac, where);
}

/* Devices outside the batch that report the address now. */
static void find_device_conflicts(const struct batch *batch, uint32_t ip, const char *address,
                                  struct setup_check *check)
{
    int named = 0;
    int more = 0;

    for (const struct device_offer *o = offer_list; o != NULL; o = o->next) {
        /* The store holds one offer per device; a device of the batch,
           the target among them, leaves its address. */
        if (o->payload.ip != ip || in_batch(batch, o))
            continue;
        if (named == LISTED_CONFLICTS) {
            more++;
            continue;
        }
        named++;
        add_device_conflict(check, o, address, "is already used by", "");
    }
    if (more > 0)
        add_finding(check, SETUP_CONFLICT, "%s is also used by %d more device%s", address, more,
                    more == 1 ? "" : "s");
}

/* Other requests of the batch that give the same address. */
static void find_batch_conflicts(const struct batch *batch, int row, const char *address,
                                 struct setup_check *check)
{
    const struct batch_row *self = &batch->rows[row];
    int named = 0;
    int more = 0;

    for (int i = 0; i < batch->count; i++) {
        const struct batch_row *r = &batch->rows[i];
        if (i == row || !r->takes_address || r->ip != self->ip || r->target == self->target)
            continue;
        if (named == LISTED_CONFLICTS) {
            more++;
            continue;
        }
        named++;
        add_device_conflict(check, r->target, address, "is also given to", " in this batch");
    }
    if (more > 0)
        add_finding(check, SETUP_CONFLICT, "%s is also given to %d more device%s in this batch",
                    address, more, more == 1 ? "" : "s");
}

/* Whoever else has, or is to get, the address: devices, and the adapter itself. */
static void find_conflicts(const struct batch *batch, int row, struct setup_check *check)
{
    const struct batch_row *self = &batch->rows[row];
    char address[IPV4_TEXT_LEN];

    format_ipv4(address, sizeof address, self->ip);
    find_device_conflicts(batch, self->ip, address, check);
    find_batch_conflicts(batch, row, address, check);
    const struct net_iface *iface = self->target->iface;
    if (iface != NULL && iface_has_ipv4(iface) && iface->ip == self->ip)
        add_finding(check, SETUP_CONFLICT, "%s is the address of this workstation on %s", address,
                    iface->name);
}

/* Whether the workstation reaches the address through the device's adapter. */
static void check_subnet(const struct device_offer *target, uint32_t ip,
                         struct setup_check *check)
{
    const struct net_iface *iface = target->iface;
    char address[IPV4_TEXT_LEN];
    char network[IPV4_TEXT_LEN];

    if (iface == NULL)
        return;
    if (!iface_has_ipv4(iface)) {
        add_finding(check, SETUP_OK, "%s, on which the device answered, has no IPv4 address: "
                                     "whether the device will be reachable by IP from this "
                                     "workstation is not checked",
                    iface->name);
        return;
    }
    if ((ip & iface->netmask) == (iface->ip & iface->netmask))
        return;
    format_ipv4(address, sizeof address, ip);
    format_ipv4(network, sizeof network, iface->ip & iface->netmask);
    add_finding(check, SETUP_WARNING, "%s is outside %s/%d, the subnet of %s on which the device "
                                      "answered: the device will not be reachable by IP from "
                                      "this workstation",
                address, network, prefix_length(iface->netmask), iface->name);
}

/*
 * Whether the device, with its new address and mask, reaches the
 * workstation's address on the adapter it answered on: a mask narrower
 * than the workstation's can leave the workstation out even when the
 * address lies in the workstation's subnet (check_subnet's case).
 */
static void check_reverse_subnet(const struct device_offer *target, uint32_t ip, uint32_t netmask,
                                 struct setup_check *check)
{
    const struct net_iface *iface = target->iface;
    char own[IPV4_TEXT_LEN];
    char network[IPV4_TEXT_LEN];

    if (iface == NULL || !iface_has_ipv4(iface) || iface->ip == ip)
        return;
    if ((ip & iface->netmask) != (iface->ip & iface->netmask))
        return; /* check_subnet has said that the two do not meet */
    if ((iface->ip & netmask) == (ip & netmask))
        return;
    format_ipv4(own, sizeof own, iface->ip);
    format_ipv4(network, sizeof network, ip & netmask);
    add_finding(check, SETUP_WARNING, "%s, the address of this workstation on %s, is outside "
                                      "%s/%d, the device's new subnet: the device will not "
                                      "reach this workstation by IP",
                own, iface->name, network, prefix_length(netmask));
}

/* A broadcast address given with the request must be the one of its subnet. */
static void check_broadcast(const struct setup_request *values, struct setup_check *check)
{
    char given[IPV4_TEXT_LEN];
    char network[IPV4_TEXT_LEN];
    char expected[IPV4_TEXT_LEN];
    uint32_t derived = setup_broadcast(values->ip, values->netmask, 0);

    /* 0.0.0.0 asks configure_device to derive it. */
    if (values->broadcast == 0 || values->broadcast == derived)
        return;
    format_ipv4(given, sizeof given, values->broadcast);
    format_ipv4(network, sizeof network, values->ip & values->netmask);
    format_ipv4(expected, sizeof expected, derived);
    add_finding(check, SETUP_WARNING, "%s is not the broadcast address of %s/%d, which is %s: "
                                      "the device's broadcasts would not reach its subnet",
                given, network, prefix_length(values->netmask), expected);
}

int check_setup_texts(const struct device_info *request, struct setup_check *check)
{
    struct setup_request values;

    if (check == NULL)
        return -1;
    memset(check, 0, sizeof *check);
    if (request == NULL)
        return -1;
    if (request->dhcp == 0) {
        memset(&values, 0, sizeof values);
        read_request(request, &values, check);
    }
    return check->verdict;
}

/* A request whose device is unknown, or named twice: refused. */
static int refuse_device(const struct device_info *request, const char *reason,
                         struct setup_check *check)
{
    char serial[sizeof request->serial];
    char mac[sizeof request->mac];

    printable_text(serial, sizeof serial, request->serial, sizeof request->serial);
    printable_text(mac, sizeof mac, request->mac, sizeof request->mac);
    add_finding(check, SETUP_REFUSED, "device %s (%s) %s", serial, mac, reason);
    return check->verdict;
}

/*
 * First pass: each request's device, and the static address it is to
 * take when that is one the others must not take too.
 */
static void read_batch(struct batch *batch)
{
    for (int i = 0; i < batch->count; i++) {
        const struct device_info *request = &batch->requests[i];
        struct batch_row *row = &batch->rows[i];
        struct setup_request values;
        struct setup_check scratch;
        char refusal[SETUP_MESSAGE_LEN];

        row->target = offer_of_record(request);
        row->takes_address = 0;
        if (row->target == NULL || request->dhcp != 0)
            continue;
        memset(&values, 0, sizeof values);
        memset(&scratch, 0, sizeof scratch);
        if (read_request(request, &values, &scratch) != 0 ||
            address_refusal(values.ip, values.netmask, refusal, sizeof refusal))
            continue;
        row->ip = values.ip;
        row->takes_address = 1;
    }
}

static int named_twice(const struct batch *batch, int row)
{
    for (int i = 0; i < batch->count; i++)
        if (i != row && batch->rows[i].target == batch->rows[row].target)
            return 1;
    return 0;
}

/* Judges one request of the batch into *check; returns its verdict. */
static int check_row(const struct batch *batch, int row, struct setup_check *check)
{
    const struct device_info *request = &batch->requests[row];
    const struct device_offer *target = batch->rows[row].target;
    struct setup_request values;
    char refusal[SETUP_MESSAGE_LEN];

    memset(check, 0, sizeof *check);
    if (target == NULL)
        return refuse_device(request, "did not answer the last scan", check);
    if (target->iface != NULL)
        fill_adapter_info(target->iface, &check->adapter);
    if (named_twice(batch, row))
        return refuse_device(request, "is named twice in this batch", check);
    if (request->dhcp != 0)
        return check->verdict;

    memset(&values, 0, sizeof values);
    if (read_request(request, &values, check) != 0)
        return check->verdict;
    if (address_refusal(values.ip, values.netmask, refusal, sizeof refusal)) {
        add_finding(check, SETUP_REFUSED, "%s", refusal);
        return check->verdict;
    }
    find_conflicts(batch, row, check);
    check_broadcast(&values, check);
    /* Last: without an IPv4 address on the adapter, its note ends the message. */
    check_subnet(target, values.ip, check);
    check_reverse_subnet(target, values.ip, values.netmask, check);
    return check->verdict;
}

int check_setup_batch(const struct device_info *requests, int count, struct setup_check *checks)
{
    struct batch batch;
    struct batch_row single; /* a batch of one needs no memory */
    int verdict = SETUP_OK;

    if (count < 0 || (count > 0 && (requests == NULL || checks == NULL)))
        return -1;
    if (count == 0)
        return SETUP_OK;
    batch.requests = requests;
    batch.count = count;
    batch.rows =
        count == 1 ? &single : (struct batch_row *)calloc((size_t)count, sizeof *batch.rows);
    if (batch.rows == NULL) {
        memset(checks, 0, (size_t)count * sizeof *checks);
        return -1;
    }
    read_batch(&batch);
    for (int i = 0; i < count; i++) {
        int row_verdict = check_row(&batch, i, &checks[i]);
        if (row_verdict > verdict)
            verdict = row_verdict;
    }
    if (batch.rows != &single)
        free(batch.rows);
    return verdict;
}

int check_setup(const struct device_info *request, struct setup_check *check)
{
    if (check == NULL)
        return -1;
    if (request == NULL) {
        memset(check, 0, sizeof *check);
        return -1;
    }
    return check_setup_batch(request, 1, check);
}

/* ---- The verdict after the new scan ------------------------------------------------ */

/* "A.B.C.D/N", with ", broadcast B" when it is not the derived one; "A mask M" otherwise. */
static void address_words(const struct device_info *record, char *text, size_t size)
{
    char ip[sizeof record->ip];
    char mask[sizeof record->netmask];
    char broadcast[sizeof record->broadcast];
    uint32_t ip_value, mask_value, broadcast_value;

    printable_text(ip, sizeof ip, record->ip, sizeof record->ip);
    printable_text(mask, sizeof mask, record->netmask, sizeof record->netmask);
    printable_text(broadcast, sizeof broadcast, record->broadcast, sizeof record->broadcast);
    if (read_settings(record, &ip_value, &mask_value, &broadcast_value) != 0 ||
        !is_netmask(mask_value))
        snprintf(text, size, "%s mask %s", ip, mask);
    else if (broadcast_value != 0 &&
             broadcast_value != setup_broadcast(ip_value, mask_value, 0))
        snprintf(text, size, "%s/%d, broadcast %s", ip, prefix_length(mask_value), broadcast);
    else
        snprintf(text, size, "%s/%d", ip, prefix_length(mask_value));
}

/* A device's settings in a few words: "A.B.C.D/N", "DHCP" or "DHCP, A.B.C.D/N". */
static void settings_words(const struct device_info *record, char *text, size_t size)
{
    char address[3 * IPV4_TEXT_LEN + 32];
    uint32_t ip = 0;

    address_words(record, address, sizeof address);
    if (record->dhcp == 0)
        snprintf(text, size, "%s", address);
    else if (ipv4_from_text(record->ip, &ip) == 0 && ip == 0)
        snprintf(text, size, "DHCP"); /* no lease yet */
    else
        snprintf(text, size, "DHCP, %s", address);
}

static int same_settings(const struct device_info *a, const struct device_info *b)
{
    return (a->dhcp != 0) == (b->dhcp != 0) &&
           strncmp(a->ip, b->ip, sizeof a->ip) == 0 &&
           strncmp(a->netmask, b->netmask, sizeof a->netmask) == 0 &&
           strncmp(a->broadcast, b->broadcast, sizeof a->broadcast) == 0;
}

int setup_outcome_text(const struct device_info *request, const struct device_info *before,
                       const struct device_info *after, char *text, int size)
{
    char product[sizeof request->product];
    char serial[sizeof request->serial];
    char name[sizeof product + sizeof serial];
    char settings[3 * IPV4_TEXT_LEN + 64];

    if (request == NULL || text == NULL || size <= 0)
        return -1;
    printable_text(product, sizeof product, request->product, sizeof request->product);
    printable_text(serial, sizeof serial, request->serial, sizeof request->serial);
    snprintf(name, sizeof name, "%s%s%s", product, product[0] != '\0' ? " " : "", serial);
    if (after == NULL) {
        snprintf(text, (size_t)size, "%s did not answer the new scan: whether it took the new "
                                     "settings is not known",
                 name);
        return 0;
    }
    settings_words(after, settings, sizeof settings);
    if (setup_confirmed(request, after) == 1) {
        snprintf(text, (size_t)size, "%s now reports %s", name, settings);
        return 1;
    }
    snprintf(text, (size_t)size, "%s did not take the new settings: it %sreports %s", name,
             before != NULL && same_settings(before, after) ? "still " : "", settings);
    return 0;
}
