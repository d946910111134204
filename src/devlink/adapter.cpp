/*
 * adapter.cpp - the table of the workstation's Ethernet adapters.
 *
 * Enumeration takes every adapter the capture library lists that is not a
 * loopback, has a readable MAC address and an IPv4 address (or was named
 * in the scan's options), and opens a capture on it that passes only
 * PPPoE Discovery frames addressed to the adapter or to every station.  The table keeps its records in the order the adapters
 * were taken; records [0, iface_count) are in use.
 *
 * list_adapters tells the same about every listed adapter without keeping
 * any of them open.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "adapter.h"
#include "addrtext.h"
#include "devlink.h"
#include "platform/platform.h"

static_assert(CAPTURE_ERRBUF_LEN >= PCAP_ERRBUF_SIZE,
              "the capture library writes up to PCAP_ERRBUF_SIZE bytes of error text");
static_assert(PLAT_MAC_LEN == ETH_ALEN, "the system layer reads whole MAC addresses");

#define FILTER_NETMASK 0x00FFFFFFu /* not used by the filter expression */

struct net_iface iface_table[IFACE_TABLE_SIZE];
int iface_count;
char capture_errbuf[CAPTURE_ERRBUF_LEN];
pcap_if_t *all_devices;
int iface_failure;
char iface_failure_detail[SCAN_DETAIL_LEN];

/* Adapter names the next enumeration is limited to (none: every adapter). */
static const char *const *selected_names = NULL;
static int selected_count = 0;

void iface_select(const char *const *names, int count)
{
    selected_names = count > 0 ? names : NULL;
    selected_count = count > 0 ? count : 0;
}

int iface_selected(const char *name)
{
    if (selected_names == NULL)
        return 1;
    for (int i = 0; i < selected_count; i++)
        if (selected_names[i] != NULL && strcmp(selected_names[i], name) == 0)
            return 1;
    return 0;
}

int iface_named(const char *name)
{
    return selected_names != NULL && iface_selected(name);
}

int start_sockets(void)
{
    return plat_start_sockets() == 0 ? 0 : -1;
}

int capture_library_ready(char *reason, size_t size)
{
    return plat_capture_library_ready(reason, size) == 0 ? 0 : -1;
}

static int has_mac(const struct net_iface *iface)
{
    static const uint8_t no_mac[ETH_ALEN] = {0};

    return memcmp(iface->mac, no_mac, ETH_ALEN) != 0;
}

int iface_has_ipv4(const struct net_iface *iface)
{
    return iface->ip != 0 || iface->has_ipv4;
}

int iface_is_usable(const struct net_iface *iface)
{
    if (!has_mac(iface))
        return 0;
    /* Discovery and set-up frames carry no IP: a named adapter needs none. */
    if (!iface_has_ipv4(iface))
        return iface->named;
    return iface->broadcast != 0;
}

/* ---- Why no adapter was taken ---------------------------------------------- */

/*
 * A failed enumeration names one reason, the one the user must mend first:
 * missing capture rights stop every adapter, a failed capture one of
 * them, a missing IPv4 address only the adapters without one.
 */
static int failure_rank(int failure)
{
    switch (failure) {
    case SCAN_FAILURE_NO_PERMISSION:
        return 3;
    case SCAN_FAILURE_CAPTURE:
        return 2;
    case SCAN_FAILURE_NO_IPV4:
        return 1;
    default:
        return 0;
    }
}

static void forget_failure(void)
{
    iface_failure = SCAN_FAILURE_NONE;
    iface_failure_detail[0] = '\0';
}

/*
 * Notes why an adapter was not taken.  The first adapter of the strongest
 * reason stays named; adapters without IPv4 are all listed (as far as the
 * detail text holds them).
 */
static void note_failure(int failure, const char *name, const char *text)
{
    size_t used = strlen(iface_failure_detail);

    if (failure_rank(failure) < failure_rank(iface_failure))
        return;
    if (failure == iface_failure) {
        if (failure == SCAN_FAILURE_NO_IPV4 &&
            used + 2 + strlen(name) < sizeof iface_failure_detail)
            snprintf(iface_failure_detail + used, sizeof iface_failure_detail - used, ", %s",
                     name);
        return;
    }
    iface_failure = failure;
    /* Cut to the detail's size if need be: a name and a reason, for people. */
    int written = text != NULL ? snprintf(iface_failure_detail, sizeof iface_failure_detail,
                                          "%s: %s", name, text)
                               : snprintf(iface_failure_detail, sizeof iface_failure_detail,
                                          "%s", name);
    if (written < 0)
        iface_failure_detail[0] = '\0';
}

/*
 * An adapter without an IPv4 address counts against the scan only when it
 * is an Ethernet adapter: the capture library also lists pseudo-adapters
 * ("any", netfilter queues, bus monitors) that nobody means to search.
 */
static void note_without_ipv4(const char *name)
{
    uint8_t mac[ETH_ALEN];
    unsigned long error_code = 0;

    if (plat_read_mac(name, mac, &error_code) == PLAT_MAC_OK)
        note_failure(SCAN_FAILURE_NO_IPV4, name, NULL);
}

/* ---- Filling one record -------------------------------------------------- */

/* Takes one IPv4 entry; a later entry overwrites an earlier one. */
static void take_ipv4_entry(struct net_iface *iface, const pcap_addr_t *entry)
{
    iface->ip = plat_ipv4_host_order(entry->addr);
    iface->netmask = plat_ipv4_host_order(entry->netmask);
    iface->broadcast = plat_ipv4_broadcast(entry->addr, entry->broadaddr);
    if (iface->broadcast == 0)
        iface->broadcast = (iface->ip & iface->netmask) | ~iface->netmask;
    iface->has_ipv4 = 1;
}

static void take_addresses(const pcap_if_t *adapter, struct net_iface *iface)
{
    const pcap_addr_t *entry;

    for (entry = adapter->addresses; entry != NULL; entry = entry->next) {
        if (entry->addr == NULL)
            continue;
        switch (plat_address_kind(entry->addr)) {
        case PLAT_ADDRESS_IPV4:
            take_ipv4_entry(iface, entry);
            break;
        case PLAT_ADDRESS_SILENT:
            break;
        default:
            log_message(2, "Device: %s has an address family %d (ignored)\n",
                        adapter->name, (int)entry->addr->sa_family);
            break;
        }
    }
}

static int read_mac(struct net_iface *iface)
{
    unsigned long error_code = 0;

    switch (plat_read_mac(iface->name, iface->mac, &error_code)) {
    case PLAT_MAC_OK:
        return 0;
    case PLAT_MAC_OPEN_FAILED:
        log_message(-1, "Unable to open the adapter, Error Code : %lx\n", error_code);
        return -1;
    case PLAT_MAC_NO_MEMORY:
        log_message(-1, "error allocating memory!\n");
        return -1;
    default:
        log_message(-1, "error retrieving the MAC address of the adapter!\n");
        return -1;
    }
}

static int open_capture(const pcap_if_t *adapter, struct net_iface *iface)
{
    int status = plat_open_capture(adapter->name, &iface->capture, capture_errbuf);

    if (status == PLAT_CAPTURE_OK)
        return 0;
    if (status == PLAT_CAPTURE_NO_PERMISSION) {
        log_message(-1, "Device: %s cannot be captured: no permission (%s). "
                        "Run the program as root, or give it the capture "
                        "rights: sudo zmifsetup-capture-rights grant\n",
                    adapter->name, capture_errbuf);
        note_failure(SCAN_FAILURE_NO_PERMISSION, adapter->name, NULL);
    } else {
        log_message(-1, "Device: %s cannot be captured: %s\n", adapter->name,
                    capture_errbuf);
        note_failure(SCAN_FAILURE_CAPTURE, adapter->name, capture_errbuf);
    }
    return -1;
}

static void close_capture(struct net_iface *iface)
{
    pcap_close(iface->capture);
    iface->capture = NULL;
}

/* The adapter's capture filter; its MAC address is read by now. */
void capture_filter(const struct net_iface *iface, char *text, size_t size)
{
    char mac[MAC_TEXT_LEN];

    format_mac(mac, sizeof mac, iface->mac);
    snprintf(text, size, CAPTURE_FILTER_FORMAT, mac);
}

static int install_filter(struct net_iface *iface)
{
    char filter[CAPTURE_FILTER_LEN];

    capture_filter(iface, filter, sizeof filter);
    if (pcap_compile(iface->capture, &iface->filter_code, filter, 0, FILTER_NETMASK) != 0) {
        log_message(-1, "Failed to compile pcap filter: %s\n", pcap_geterr(iface->capture));
        return -1;
    }
    if (pcap_setfilter(iface->capture, &iface->filter_code) != 0) {
        log_message(-1, "Failed to set pcap filter: %s\n", pcap_geterr(iface->capture));
        pcap_freecode(&iface->filter_code);
        return -1;
    }
    return 0;
}

int link_of_flags(unsigned int flags)
{
    switch (flags & PCAP_IF_CONNECTION_STATUS) {
    case PCAP_IF_CONNECTION_STATUS_CONNECTED:
        return ADAPTER_LINK_UP;
    case PCAP_IF_CONNECTION_STATUS_DISCONNECTED:
        return ADAPTER_LINK_DOWN;
    case PCAP_IF_CONNECTION_STATUS_NOT_APPLICABLE:
        return ADAPTER_LINK_NONE;
    default:
        return ADAPTER_LINK_UNKNOWN;
    }
}

int open_interface(pcap_if_t *adapter, struct net_iface *iface)
{
    snprintf(iface->name, sizeof iface->name, "%.*s", IFACE_NAME_MAX, adapter->name);
    memset(iface->mac, 0, sizeof iface->mac);
    iface->ip = 0;
    iface->netmask = 0;
    iface->broadcast = 0;
    iface->has_ipv4 = 0;
    iface->named = iface_named(iface->name);
    iface->link = link_of_flags(adapter->flags);
    iface->capture = NULL;
    iface->lost = 0;
    iface->friendly[0] = '\0';
    iface->description[0] = '\0';
    memset(&iface->filter_code, 0, sizeof iface->filter_code);

    take_addresses(adapter, iface);
    if (!iface_has_ipv4(iface)) {
        if (!iface->named) {
            log_message(2, "Device: %s has no IPV4 address\n", adapter->name);
            note_without_ipv4(adapter->name);
            return -1;
        }
        log_message(2, "Device: %s has no IPV4 address; used as it was named\n",
                    adapter->name);
    }
    if (read_mac(iface) != 0)
        return -1;
    if (open_capture(adapter, iface) != 0)
        return -1;
    if (install_filter(iface) != 0) {
        note_failure(SCAN_FAILURE_CAPTURE, adapter->name, pcap_geterr(iface->capture));
        close_capture(iface);
        return -1;
    }
    plat_adapter_names(iface->name, iface->friendly, iface->description, sizeof iface->friendly);
    return 0;
}

/* ---- The table ------------------------------------------------------------- */

static int count_addresses(const pcap_if_t *adapter)
{
    const pcap_addr_t *entry;
    int count = 0;

    for (entry = adapter->addresses; entry != NULL; entry = entry->next)
        count++;
    return count;
}

static void log_skipped(const pcap_if_t *adapter)
{
    int loopback = (adapter->flags & PCAP_IF_LOOPBACK) != 0;

    log_message(2, "Skipped Device: name=%s description=%s nadresses:%d Loop:%s\n",
                adapter->name, adapter->description ? adapter->description : "",
                count_addresses(adapter), loopback ? "yes" : "no");
}

static void log_taken(const struct net_iface *iface)
{
    char mac[MAC_TEXT_LEN];
    char ip[IPV4_TEXT_LEN];
    char broadcast[IPV4_TEXT_LEN];

    format_mac(mac, sizeof mac, iface->mac);
    format_ipv4(ip, sizeof ip, iface->ip);
    format_ipv4(broadcast, sizeof broadcast, iface->broadcast);
    log_message(2, "Device: %s MAC=%s IPV4=%s BCST=%s\n", iface->name, mac, ip, broadcast);
    if (iface->link == ADAPTER_LINK_DOWN)
        log_message(1, "Device: %s has no link: no device can answer on it\n", iface->name);
}

/*
 * Takes one listed adapter into the next free record.  Returns 1 when it
 * was taken and is usable, 0 otherwise.
 */
static int take_adapter(pcap_if_t *adapter)
{
    struct net_iface *iface;

    if (adapter->flags & PCAP_IF_LOOPBACK) {
        log_skipped(adapter);
        return 0;
    }
    if (adapter->addresses == NULL && !iface_named(adapter->name)) {
        if (iface_selected(adapter->name))
            note_without_ipv4(adapter->name);
        log_skipped(adapter);
        return 0;
    }
    if (!iface_selected(adapter->name)) {
        log_message(2, "Device: %s not taken: not among the chosen adapters\n", adapter->name);
        log_skipped(adapter);
        return 0;
    }
    if (iface_count >= IFACE_TABLE_SIZE) {
        log_message(2, "Device: %s not taken: adapter table full\n", adapter->name);
        log_skipped(adapter);
        return 0;
    }
    iface = &iface_table[iface_count++];
    if (open_interface(adapter, iface) != 0) {
        iface_count--;  /* the next adapter reuses the record */
        log_skipped(adapter);
        return 0;
    }
    if (!iface_is_usable(iface)) {
        /* Stays in the table, open: waited on and closed like the others. */
        log_message(-1, "Interface %s miss MAC or IP\n", iface->name);
        note_failure(SCAN_FAILURE_NO_IPV4, iface->name, NULL);
        log_skipped(adapter);
        return 0;
    }
    log_taken(iface);
    return 1;
}

int find_interfaces(void)
{
    pcap_if_t *listed = NULL;
    pcap_if_t *adapter;
    int result = -1;

    forget_failure();
    if (pcap_findalldevs(&listed, capture_errbuf) != 0) {
        log_message(-1, "Error in pcap_findalldevs_ex: %s\n", capture_errbuf);
        iface_failure = SCAN_FAILURE_ENUMERATION;
        snprintf(iface_failure_detail, sizeof iface_failure_detail, "%s", capture_errbuf);
        return -1;
    }
    /* A list still held from an earlier enumeration is not leaked. */
    if (all_devices != NULL)
        pcap_freealldevs(all_devices);
    all_devices = listed;

    for (adapter = all_devices; adapter != NULL; adapter = adapter->next) {
        if (take_adapter(adapter))
            result = 0;
    }
    if (result == 0)
        forget_failure(); /* a usable adapter outweighs every skipped one */
    else if (iface_failure == SCAN_FAILURE_NONE)
        iface_failure = SCAN_FAILURE_NO_ADAPTER;
    return result;
}

void release_interfaces(void)
{
    int i;

    for (i = 0; i < iface_count; i++) {
        struct net_iface *iface = &iface_table[i];

        if (iface->capture == NULL)
            continue;
        pcap_freecode(&iface->filter_code);
        close_capture(iface);
    }
    if (all_devices != NULL) {
        pcap_freealldevs(all_devices);
        all_devices = NULL;
    }
}

/* ---- Adapters in text form -------------------------------------------------- */

static_assert(sizeof(((struct adapter_info *)0)->name) >= sizeof(((struct net_iface *)0)->name),
              "an adapter's public record holds every name the table holds");

void fill_adapter_info(const struct net_iface *iface, struct adapter_info *info)
{
    memset(info, 0, sizeof *info);
    snprintf(info->name, sizeof info->name, "%s", iface->name);
    if (has_mac(iface))
        format_mac(info->mac, sizeof info->mac, iface->mac);
    if (iface_has_ipv4(iface)) {
        info->has_ipv4 = 1;
        format_ipv4(info->ip, sizeof info->ip, iface->ip);
        format_ipv4(info->netmask, sizeof info->netmask, iface->netmask);
        info->prefix_len = prefix_length(iface->netmask);
    }
    info->use = ADAPTER_USED;
    info->link = iface->link;
    snprintf(info->friendly, sizeof info->friendly, "%s", iface->friendly);
    snprintf(info->description, sizeof info->description, "%s", iface->description);
}

int adapter_text(const struct adapter_info *adapter, char *text, int size)
{
    if (adapter == NULL || text == NULL || size <= 0)
        return -1;
    char shown[ADAPTER_NAME_LEN + ADAPTER_LABEL_LEN + 4];
    if (adapter->friendly[0] != '\0' && adapter->description[0] != '\0')
        snprintf(shown, sizeof shown, "%s (%s)", adapter->friendly, adapter->description);
    else
        snprintf(shown, sizeof shown, "%s", adapter_shown_name(adapter));
    if (adapter->has_ipv4)
        snprintf(text, (size_t)size, "%s, %s/%d", shown, adapter->ip, adapter->prefix_len);
    else
        snprintf(text, (size_t)size, "%s, no IPv4 address", shown);
    return 0;
}

const char *adapter_shown_name(const struct adapter_info *adapter)
{
    return adapter->friendly[0] != '\0' ? adapter->friendly : adapter->name;
}

const char *adapter_link_text(int link)
{
    switch (link) {
    case ADAPTER_LINK_UP:
        return "up";
    case ADAPTER_LINK_DOWN:
        return "down";
    case ADAPTER_LINK_NONE:
        return "none";
    default:
        return "unknown";
    }
}

const char *adapter_use_text(int use)
{
    switch (use) {
    case ADAPTER_USED:
        return "used";
    case ADAPTER_LOOPBACK:
        return "loopback";
    case ADAPTER_NOT_ETHERNET:
        return "not Ethernet";
    case ADAPTER_NOT_CHOSEN:
        return "not chosen";
    case ADAPTER_NO_IPV4:
        return "no IPv4 address";
    case ADAPTER_NO_PERMISSION:
        return "no capture permission";
    case ADAPTER_CAPTURE_FAILED:
        return "capture failed";
    case ADAPTER_TABLE_FULL:
        return "adapter table full";
    default:
        return "unknown";
    }
}

/* ---- Every listed adapter, with the reason a scan would skip it --------------- */

/*
 * Whether this process may capture on the adapter: the capture is opened
 * as a scan opens it and closed at once.
 */
static int probe_capture(const char *name, struct adapter_info *info)
{
    pcap_t *capture = NULL;
    char errbuf[CAPTURE_ERRBUF_LEN];

    switch (plat_open_capture(name, &capture, errbuf)) {
    case PLAT_CAPTURE_OK:
        pcap_close(capture);
        return ADAPTER_USED;
    case PLAT_CAPTURE_NO_PERMISSION:
        return ADAPTER_NO_PERMISSION;
    default:
        snprintf(info->detail, sizeof info->detail, "%s", errbuf);
        return ADAPTER_CAPTURE_FAILED;
    }
}

/*
 * The scan's steps for one listed adapter (see take_adapter and
 * open_interface), in the order that names the most basic reason first.
 * taken counts the adapters found usable so far, as the table would.
 */
static int adapter_use_of(const pcap_if_t *adapter, struct net_iface *iface, int mac_ok,
                          int taken, struct adapter_info *info)
{
    if (adapter->flags & PCAP_IF_LOOPBACK)
        return ADAPTER_LOOPBACK;
    if (!mac_ok || !has_mac(iface))
        return ADAPTER_NOT_ETHERNET;
    if (!iface_selected(iface->name))
        return ADAPTER_NOT_CHOSEN;
    if (!iface_is_usable(iface))
        return ADAPTER_NO_IPV4;
    if (taken >= IFACE_TABLE_SIZE)
        return ADAPTER_TABLE_FULL;
    return probe_capture(adapter->name, info);
}

static void describe_adapter(const pcap_if_t *adapter, int *taken, struct adapter_info *info)
{
    struct net_iface iface;
    unsigned long error_code = 0;

    memset(&iface, 0, sizeof iface);
    snprintf(iface.name, sizeof iface.name, "%.*s", IFACE_NAME_MAX, adapter->name);
    iface.named = iface_named(iface.name);
    iface.link = link_of_flags(adapter->flags);
    take_addresses(adapter, &iface);
    plat_adapter_names(iface.name, iface.friendly, iface.description, sizeof iface.friendly);
    int mac_ok = plat_read_mac(adapter->name, iface.mac, &error_code) == PLAT_MAC_OK;
    if (!mac_ok)
        memset(iface.mac, 0, sizeof iface.mac);
    fill_adapter_info(&iface, info);
    info->use = adapter_use_of(adapter, &iface, mac_ok, *taken, info);
    if (info->use == ADAPTER_USED)
        (*taken)++;
}

int list_adapters(const struct scan_options *options, struct adapter_info **adapters)
{
    pcap_if_t *listed = NULL;
    char errbuf[CAPTURE_ERRBUF_LEN];
    int count = 0;
    int taken = 0;

    if (adapters == NULL)
        return -1;
    if (pcap_findalldevs(&listed, errbuf) != 0) {
        log_message(-1, "Error in pcap_findalldevs_ex: %s\n", errbuf);
        return -1;
    }
    for (const pcap_if_t *adapter = listed; adapter != NULL; adapter = adapter->next)
        count++;
    struct adapter_info *array = NULL;
    if (count > 0) {
        array = (struct adapter_info *)calloc((size_t)count, sizeof *array);
        if (array == NULL) {
            log_message(-1, "error allocating memory!\n");
            count = -1;
            goto done;
        }
    }
    /* The scan's own choice of adapters, restored to "every adapter" after,
     * as scan_begin leaves it. */
    if (options != NULL)
        iface_select(options->adapters, options->adapter_count);
    else
        iface_select(NULL, 0);
    {
        int i = 0;
        for (const pcap_if_t *adapter = listed; adapter != NULL; adapter = adapter->next)
            describe_adapter(adapter, &taken, &array[i++]);
    }
    iface_select(NULL, 0);
    *adapters = array;

done:
    pcap_freealldevs(listed);
    return count;
}

int free_adapter_list(struct adapter_info **adapters)
{
    if (adapters != NULL && *adapters != NULL)
        free(*adapters);
    return 0;
}
