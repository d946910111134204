/*
 * scan.cpp - finding the devices: the discovery broadcast, the collection
 * of offers and the device records handed to the caller.
 *
 * Every accepted offer is kept in the offer store (offers.h) as received,
 * because a later configuration request must go to the MAC address the
 * device gave in its offer, through the adapter on which the offer arrived.
 *
 * A scan runs in steps (scan_begin, scan_step, scan_cancel); the blocking
 * discover_devices is a loop over them.  Its state is the record
 * current_scan.
 */
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "adapter.h"
#include "addrtext.h"
#include "devlink.h"
#include "frame.h"
#include "offers.h"
#include "platform/platform.h"
#include "scan.h"

#define SCAN_QUIET_MS 5000        /* a scan ends after this long without an answer */
#define SCAN_LIMIT_MS 30000       /* and at the latest this long after it began, */
#define SCAN_LIMIT_QUIET_PERIODS 6 /* or after this many quiet periods if longer */

/* The current or last scan. */
struct scan_run {
    int state;                 /* enum scan_state */
    int failure;               /* enum scan_failure */
    char detail[SCAN_DETAIL_LEN];
    long long quiet_ms;
    long long limit_ms;
    long long quiet_end_ms;    /* monotonic: the quiet period ends here */
    long long limit_end_ms;    /* monotonic: the scan ends here at the latest */
    int found;
    unsigned long dropped;     /* fixed when the scan ended */
    int lost;                  /* adapters lost; fixed when the scan ended */
};

static struct scan_run current_scan;

static const uint8_t broadcast_mac[ETH_ALEN] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

static struct timeval ms_to_timeval(long long ms)
{
    struct timeval tv;
    tv.tv_sec = (time_t)(ms / 1000);
    tv.tv_usec = (suseconds_t)((ms % 1000) * 1000);
    return tv;
}

/* ---- Offers ----------------------------------------------------------------- */

/*
 * Reads our vendor payload out of a tag list; 0 with a message if it is
 * none.  An offer for a group address is none either: a set-up goes to the
 * MAC address of the offer, and must never reach every device of a group.
 */
static int read_offer_payload(const struct pppoe_tag *tags, const char *service,
                              struct disc_payload *payload)
{
    char text[MAC_TEXT_LEN];

    /* Data shorter than the payload leaves the rest zero, never stale. */
    memset(payload, 0, sizeof *payload);
    if (pppoe_get_vendor_data(tags, payload, DISC_PAYLOAD_LEN) < 4) {
        log_message(3, "ifwait: PPPOE PADO ZELMOR servicename %s incomplete data\n", service);
        return 0;
    }
    disc_payload_ntoh(payload);
    if (memcmp(payload->code, "OFER", 4) != 0) {
        char code[sizeof payload->code + 1];
        printable_text(code, sizeof code, payload->code, sizeof payload->code);
        log_message(3, "ifwait: PPPOE PADO ZELMOR servicename %s code %s\n", service, code);
        return 0;
    }
    if (payload->mac[0] & 0x01) {
        format_mac(text, sizeof text, payload->mac);
        log_message(1, "Offer of serial %08X refused: %s is a group address\n",
                    (unsigned)payload->serial, text);
        return 0;
    }
    return 1;
}

/* Adds a checked offer unless the same device is already listed. */
static int keep_offer(struct net_iface *iface, const struct disc_payload *payload)
{
    char mac[MAC_TEXT_LEN];

    format_mac(mac, sizeof mac, payload->mac);
    if (find_offer_by_serial(payload->serial, payload->mac) != NULL) {
        /* The first offer stays, with the adapter it arrived on. */
        log_message(2, "Serial %08X MAC %s already in list", (unsigned)payload->serial, mac);
        return -1;
    }
    if (add_offer(iface, payload) == NULL)
        return 0; /* out of memory: this offer is dropped */
    log_message(3, "Serial %08X MAC %s added in list", (unsigned)payload->serial, mac);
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
        char shown[256]; /* enough to tell; a longer name is cut */
        printable_text(shown, sizeof shown, service, strlen(service));
        log_message(3, "ifwait: PPPOE PADO servicename %s\n", shown);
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
        return -1;
    }
    log_message(3, "Sending to %s \n", iface->name);
    memset(&payload, 0, sizeof payload);
    memcpy(payload.code, "DISC", 4);
    if (build_request_frame(&packet, iface->mac, broadcast_mac, &payload) != 0)
        return -1;
    return send_packet(iface, &packet) < 0 ? -1 : 0;
}

/*
 * Examines one received frame.  Returns 1 when it was addressed to the
 * adapter it arrived on (whatever it held), 0 when it was not ours to read.
 * *added is set when it brought a new offer (the head of offer_list).
 */
int examine_frame(struct net_iface *iface, const struct eth_packet *packet, int *added)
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

/* ---- The scan in steps ------------------------------------------------------ */

/* What every report of dropped frames tells the user they mean. */
#define DROPPED_CONSEQUENCE "the device list may be incomplete"

static unsigned long dropped_everywhere(int report)
{
    unsigned long total = 0;

    for (int i = 0; i < iface_count; i++) {
        unsigned long dropped = capture_dropped(&iface_table[i]);
        if (dropped > 0 && report)
            log_message(-1, "Capture on %s dropped %lu frames during the scan: "
                            DROPPED_CONSEQUENCE "\n",
                        iface_table[i].name, dropped);
        total += dropped;
    }
    return total;
}

/* Adapters the scan could no longer read, each said once more with what it means. */
static int lost_everywhere(void)
{
    for (int i = 0; i < iface_count; i++) {
        if (iface_table[i].lost)
            log_message(-1, "Adapter %s could no longer be read during the scan: "
                            DROPPED_CONSEQUENCE "\n",
                        iface_table[i].name);
    }
    return adapters_lost();
}

static void end_scan(int state)
{
    current_scan.state = state;
    current_scan.dropped = dropped_everywhere(1);
    current_scan.lost = lost_everywhere();
}

static void fail_scan(int failure, const char *detail)
{
    current_scan.state = SCAN_ENDED_FAILED;
    current_scan.failure = failure;
    snprintf(current_scan.detail, sizeof current_scan.detail, "%s", detail);
}

/* When the scan ends unless another frame addressed to us arrives. */
static long long scan_end_ms(void)
{
    return current_scan.quiet_end_ms < current_scan.limit_end_ms ? current_scan.quiet_end_ms
                                                                 : current_scan.limit_end_ms;
}

/* Ends the scan whose end has come: by its quiet period, or at its limit. */
static void end_scan_in_time(void)
{
    if (current_scan.quiet_end_ms <= current_scan.limit_end_ms) {
        end_scan(SCAN_ENDED_QUIET);
        return;
    }
    log_message(1, "Scan stopped at its limit of %lld s while answers kept coming; "
                   "later answers are taken as late answers\n",
                current_scan.limit_ms / 1000);
    end_scan(SCAN_ENDED_LIMIT);
}

long long scan_limit_ms(long long quiet_ms)
{
    long long limit = quiet_ms * SCAN_LIMIT_QUIET_PERIODS;
    return limit > SCAN_LIMIT_MS ? limit : SCAN_LIMIT_MS;
}

void set_scan_options(struct scan_options *options, const char *const *names, int count,
                      int quiet_ms)
{
    memset(options, 0, sizeof *options);
    if (names != NULL && count > 0) {
        options->adapters = names;
        options->adapter_count = count;
    }
    options->quiet_ms = quiet_ms;
}

int scan_begin(const struct scan_options *options)
{
    const long long began = plat_monotonic_ms();
    long long quiet_ms = SCAN_QUIET_MS;

    if (options != NULL) {
        iface_select(options->adapters, options->adapter_count);
        if (options->quiet_ms > 0)
            quiet_ms = options->quiet_ms;
    } else {
        iface_select(NULL, 0);
    }
    memset(&current_scan, 0, sizeof current_scan);
    current_scan.quiet_ms = quiet_ms;
    current_scan.limit_ms = scan_limit_ms(quiet_ms);

    free_offers();
    release_interfaces();
    iface_count = 0;
    int found = find_interfaces();
    iface_select(NULL, 0); /* the names belong to the caller */
    if (found != 0) {
        log_message(-1, "No usable Ethernet found\n");
        fail_scan(iface_failure, iface_failure_detail);
        return -1;
    }
    send_discovery_everywhere();
    current_scan.state = SCAN_RUNNING;
    current_scan.quiet_end_ms = plat_monotonic_ms() + quiet_ms;
    current_scan.limit_end_ms = began + current_scan.limit_ms;
    return 0;
}

/*
 * Waits up to wait_ms for one frame on any adapter.  1: a frame was read;
 * 0: none came; -1: the wait failed (the scan has then ended).
 */
static int wait_for_frame(struct eth_packet *packet, long long wait_ms, struct net_iface **from)
{
    for (;;) {
        struct timeval timeout = ms_to_timeval(wait_ms > 0 ? wait_ms : 0);

        errno = 0;
        int result = GetNextPacket_All(packet, &timeout, from);
        if (result >= 0)
            return result;
        if (errno == EINTR)
            continue;
        int error = errno;
        perror("Error while waiting answers");
        end_scan(SCAN_ENDED_FAILED);
        current_scan.failure = SCAN_FAILURE_WAIT;
        snprintf(current_scan.detail, sizeof current_scan.detail, "%s",
                 error != 0 ? strerror(error) : "the wait on the adapters failed");
        return -1;
    }
}

int scan_step(int max_wait_ms, struct device_info *device)
{
    return scan_step_with(max_wait_ms, device, NULL);
}

int scan_step_with(int max_wait_ms, struct device_info *device, struct adapter_info *adapter)
{
    struct eth_packet packet;
    const long long step_end = plat_monotonic_ms() + (max_wait_ms > 0 ? max_wait_ms : 0);

    memset(&packet, 0, sizeof packet);
    if (adapter != NULL)
        memset(adapter, 0, sizeof *adapter);
    while (current_scan.state == SCAN_RUNNING) {
        long long now = plat_monotonic_ms();
        struct net_iface *from = NULL;
        int added;

        /* Every adapter disappeared or went down: nothing more can come. */
        if (adapters_left() == 0) {
            end_scan(SCAN_ENDED_ADAPTERS_LOST);
            break;
        }
        if (now >= current_scan.limit_end_ms) {
            end_scan_in_time();
            break;
        }
        /*
         * Past the quiet period the scan ends, unless frames wait unread:
         * they came while the caller was busy elsewhere, so the segment
         * was not quiet.  Only what is already there is read then.
         */
        int quiet_passed = now >= current_scan.quiet_end_ms;
        /* The step's time is used up; frames that keep coming wait for
         * the next step (a step of 0 reads what is already there). */
        if (!quiet_passed && now > step_end)
            return SCAN_STEP_NOTHING;
        long long end = scan_end_ms();
        long long wait_ms = quiet_passed ? 0 : (end < step_end ? end : step_end) - now;
        int result = wait_for_frame(&packet, wait_ms, &from);
        if (result < 0)
            break;
        if (result == 0) {
            if (quiet_passed) {
                end_scan_in_time();
                break;
            }
            if (plat_monotonic_ms() >= step_end && plat_monotonic_ms() < scan_end_ms())
                return SCAN_STEP_NOTHING;
            continue; /* the scan's end has come, or the wait returned early */
        }
        if (!examine_frame(from, &packet, &added))
            continue;
        current_scan.quiet_end_ms = plat_monotonic_ms() + current_scan.quiet_ms;
        if (added) {
            current_scan.found++;
            if (device != NULL)
                offer_to_device_info(offer_list, device);
            if (adapter != NULL && offer_list->iface != NULL)
                fill_adapter_info(offer_list->iface, adapter);
            return SCAN_STEP_DEVICE;
        }
    }
    return SCAN_STEP_ENDED;
}

void scan_cancel(void)
{
    if (current_scan.state != SCAN_RUNNING)
        return;
    log_message(1, "Scan cancelled, %d devices found\n", current_scan.found);
    end_scan(SCAN_ENDED_CANCELLED);
}

void scan_get_status(struct scan_status *status)
{
    if (status == NULL)
        return;
    memset(status, 0, sizeof *status);
    status->state = current_scan.state;
    status->failure = current_scan.failure;
    snprintf(status->detail, sizeof status->detail, "%s", current_scan.detail);
    status->found = current_scan.found;
    status->dropped = current_scan.dropped;
    status->lost = current_scan.lost;
    if (current_scan.state != SCAN_IDLE && current_scan.state != SCAN_ENDED_FAILED)
        status->adapters = iface_count;
    if (current_scan.state == SCAN_RUNNING) {
        long long left = scan_end_ms() - plat_monotonic_ms();
        status->ms_left = left > 0 ? (left < INT_MAX ? (int)left : INT_MAX) : 0;
        status->dropped = dropped_everywhere(0);
        status->lost = adapters_lost();
    }
}

int scan_device_list(struct device_info **devices)
{
    if (devices == NULL || current_scan.state == SCAN_IDLE)
        return -1;
    return make_device_array(devices);
}

/* ---- The scan in one call ---------------------------------------------------- */

int discover_devices_with(struct device_info **devices, const struct scan_options *options)
{
    if (devices == NULL)
        return -1;
    if (scan_begin(options) != 0)
        return -1;
    while (scan_step(INT_MAX, NULL) != SCAN_STEP_ENDED) {
    }
    return make_device_array(devices);
}

int discover_devices(struct device_info **devices)
{
    return discover_devices_with(devices, NULL);
}

/* ---- Late answers -------------------------------------------------------------- */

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
    /* Nothing to wait on; and a running scan hands its answers over itself. */
    if (iface_count == 0 || current_scan.state == SCAN_RUNNING)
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
    iface_count = 0;
    memset(&current_scan, 0, sizeof current_scan);
}

/* ---- The scan's adapters ---------------------------------------------------------- */

/* Whether the current or last scan opened adapters (a failed one opened none). */
static int scan_has_adapters(void)
{
    return current_scan.state != SCAN_IDLE && current_scan.state != SCAN_ENDED_FAILED;
}

int scan_adapter_list(struct adapter_info **adapters)
{
    if (adapters == NULL)
        return -1;
    int count = scan_has_adapters() ? iface_count : 0;
    struct adapter_info *array = NULL;
    if (count > 0) {
        array = (struct adapter_info *)calloc((size_t)count, sizeof *array);
        if (array == NULL) {
            log_message(-1, "error allocating memory!\n");
            return -1;
        }
        for (int i = 0; i < count; i++)
            fill_adapter_info(&iface_table[i], &array[i]);
    }
    *adapters = array;
    return count;
}

int scan_link_text(char *text, int size)
{
    size_t used = 0;
    int count = 0;

    if (text == NULL || size <= 0)
        return -1;
    text[0] = '\0';
    if (!scan_has_adapters())
        return 0;
    for (int i = 0; i < iface_count; i++) {
        char line[IFACE_NAME_MAX + 64];
        if (iface_table[i].link != ADAPTER_LINK_DOWN)
            continue;
        count++;
        snprintf(line, sizeof line, "%.*s: no link: is the cable plugged in?", IFACE_NAME_MAX,
                 iface_table[i].name);
        size_t needed = (used > 0 ? 1 : 0) + strlen(line);
        if (used + needed >= (size_t)size)
            continue; /* whole lines only */
        snprintf(text + used, (size_t)size - used, "%s%s", used > 0 ? "\n" : "", line);
        used += needed;
    }
    return count;
}

/* ---- Failure texts ---------------------------------------------------------------- */

/* The first name of a ", "-separated list, for an example command. */
static void first_name(const char *names, char *name, size_t size)
{
    const char *comma = strchr(names, ',');
    size_t len = comma != NULL ? (size_t)(comma - names) : strlen(names);

    snprintf(name, size, "%.*s", (int)len, names);
}

int scan_failure_text(const struct scan_status *status, char *text, int size)
{
    char name[SCAN_DETAIL_LEN];
    char remedy[SCAN_DETAIL_LEN + 160];

    if (text == NULL || size <= 0)
        return -1;
    text[0] = '\0';
    if (status == NULL || status->state != SCAN_ENDED_FAILED)
        return -1;
    switch (status->failure) {
    case SCAN_FAILURE_NO_ADAPTER:
        snprintf(text, (size_t)size,
                 "no Ethernet adapter was found (loopback adapters are never used): %s",
                 plat_remedy_no_adapter());
        return 0;
    case SCAN_FAILURE_NO_IPV4:
        first_name(status->detail, name, sizeof name);
        plat_remedy_no_ipv4(name, remedy, sizeof remedy);
        snprintf(text, (size_t)size,
                 "no Ethernet adapter has an IPv4 address (%s): the devices need none, "
                 "but the adapter does; %s",
                 status->detail, remedy);
        return 0;
    case SCAN_FAILURE_NO_PERMISSION:
        snprintf(text, (size_t)size, "no permission to capture frames on %s: %s", status->detail,
                 plat_remedy_no_permission());
        return 0;
    case SCAN_FAILURE_CAPTURE:
        snprintf(text, (size_t)size, "cannot capture frames on %s", status->detail);
        return 0;
    case SCAN_FAILURE_ENUMERATION:
        snprintf(text, (size_t)size, "cannot list the network adapters: %s", status->detail);
        return 0;
    case SCAN_FAILURE_WAIT:
        snprintf(text, (size_t)size, "waiting for answers failed: %s", status->detail);
        return 0;
    default:
        snprintf(text, (size_t)size, "the scan failed");
        return 0;
    }
}

int scan_warning_text(const struct scan_status *status, char *text, int size)
{
    char dropped[96] = "";
    char lost[128] = "";

    if (text == NULL || size <= 0)
        return -1;
    text[0] = '\0';
    if (status == NULL || (status->dropped == 0 && status->lost <= 0))
        return -1;
    if (status->dropped > 0)
        snprintf(dropped, sizeof dropped, "the capture dropped %lu frames during the scan",
                 status->dropped);
    if (status->lost == 1)
        snprintf(lost, sizeof lost,
                 "an adapter could no longer be read during the scan (it disappeared or went "
                 "down)");
    else if (status->lost > 1)
        snprintf(lost, sizeof lost,
                 "%d adapters could no longer be read during the scan (they disappeared or "
                 "went down)",
                 status->lost);
    snprintf(text, (size_t)size, "%s%s%s: " DROPPED_CONSEQUENCE "; search again", dropped,
             dropped[0] != '\0' && lost[0] != '\0' ? "; " : "", lost);
    return 0;
}
