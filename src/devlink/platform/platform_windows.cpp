/*
 * platform_windows.cpp - the device link library's system layer for Windows.
 *
 * With platform_windows_npcap.cpp (which loads Npcap at run time), the only
 * file of the library that calls the operating system directly.  It gives
 * the rest of the library:
 *
 *  - captures opened for the lowest latency: immediate delivery with a
 *    short read time-out, the read event signalled for every frame, reads
 *    that never block (a read with nothing ready returns 0 at once), room
 *    for ten thousand answers;
 *  - one wait on all captures at once that sleeps in the system until a
 *    frame is ready or the time-out ends: WaitForMultipleObjects over the
 *    captures' read events (pcap_getevent);
 *  - the adapter's current MAC address from the packet driver library
 *    (PacketOpenAdapter, PacketRequest with the 802.3 current-address
 *    object, PacketCloseAdapter);
 *  - Windows sockets, version 1.1;
 *  - the adapters' friendly names and descriptions, as Network Connections
 *    shows them, from the IP helper's list (GetAdaptersAddresses);
 *  - the classification of adapter addresses (Windows numbers IPv6 23) and
 *    their IPv4 values, as the capture library's enumeration lists them.
 *
 * Npcap cannot limit a capture to incoming frames, so the workstation's own
 * frames come back and wake the wait: the scan reads only frames addressed
 * to the adapter, and a wake-up without one never lengthens a wait.
 */
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform.h"
#include "platform_capture.h"
#include "platform_windows.h"

/*
 * Npcap keeps a capture's frames in one kernel buffer, packed one behind
 * the other, each with a header of about 20 bytes.  With the snapshot of
 * 1514 bytes (platform_capture.h), an offer takes about 120 bytes, so the
 * 4 MiB buffer holds the answers of 10,000 devices to one request (1.2 MB)
 * with room to spare, and even 2,700 frames of the largest size.  The same
 * 4 MiB as on Linux; unlike Linux, every frame is handed over as it
 * arrives (immediate mode costs no memory here).
 */
#define CAPTURE_BUFFER_BYTES (4 * 1024 * 1024)

int plat_start_sockets(void)
{
    WSADATA data;

    return WSAStartup(MAKEWORD(1, 1), &data) == 0 ? 0 : -1;
}

/* ---- Captures ------------------------------------------------------------ */

int plat_open_capture(const char *name, pcap_t **capture, char *errbuf)
{
    pcap_t *handle;
    int result;

    *capture = NULL;
    /* Immediate mode: Npcap signals the read event for every frame. */
    result = plat_activate_capture(name, CAPTURE_BUFFER_BYTES, 1, &handle, errbuf);
    if (result != PLAT_CAPTURE_OK)
        return result;
    /*
     * The read event is signalled once this many bytes wait in the kernel
     * buffer: with 0, every single frame wakes the wait (immediate mode
     * asks for the same; this makes sure of it).
     */
    if (pcap_setmintocopy(handle, 0) != 0) {
        plat_capture_reason(errbuf, handle, PCAP_ERROR);
        goto fail;
    }
    /* Reads never block: the library sleeps only in plat_wait_any. */
    if (pcap_setnonblock(handle, 1, errbuf) != 0)
        goto fail;
    if (pcap_getevent(handle) == NULL) {
        snprintf(errbuf, PCAP_ERRBUF_SIZE, "capture has no event to wait on");
        goto fail;
    }
    *capture = handle;
    return PLAT_CAPTURE_OK;

fail:
    pcap_close(handle);
    return PLAT_CAPTURE_FAILED;
}

/* ---- Waiting on all captures --------------------------------------------- */

long long plat_monotonic_ms(void)
{
    return (long long)GetTickCount64();
}

int plat_wait_any(pcap_t *const *captures, int count, int timeout_ms)
{
    HANDLE events[PLAT_MAX_CAPTURES];
    DWORD result;
    int i;

    if (captures == NULL || count <= 0 || count > PLAT_MAX_CAPTURES)
        return PLAT_WAIT_FAILED;
    for (i = 0; i < count; i++) {
        if (captures[i] == NULL)
            return PLAT_WAIT_FAILED;
        events[i] = pcap_getevent(captures[i]);
        if (events[i] == NULL)
            return PLAT_WAIT_FAILED;
    }
    /* Of several signalled events the wait reports the lowest index. */
    result = WaitForMultipleObjects((DWORD)count, events, FALSE,
                                    timeout_ms > 0 ? (DWORD)timeout_ms : 0);
    if (result == WAIT_TIMEOUT)
        return PLAT_WAIT_TIMEOUT;
    if (result < WAIT_OBJECT_0 + (DWORD)count)
        return (int)(result - WAIT_OBJECT_0);
    /* WAIT_FAILED; an abandoned wait cannot happen on events. */
    return PLAT_WAIT_FAILED;
}

/* ---- MAC address ------------------------------------------------------ */

int plat_read_mac(const char *name, uint8_t mac[PLAT_MAC_LEN], unsigned long *error_code)
{
    const struct packet_driver *driver = npcap_packet_driver();
    struct packet_oid_data *request = NULL;
    packet_adapter adapter;
    int result = PLAT_MAC_OK;

    *error_code = 0;
    if (driver == NULL) {
        /* Adapters are only listed once Npcap is loaded; this is a misuse. */
        *error_code = ERROR_MOD_NOT_FOUND;
        return PLAT_MAC_OPEN_FAILED;
    }
    /* The packet driver library takes the name as a writable string. */
    adapter = driver->open_adapter((char *)name);
    if (adapter == NULL) {
        *error_code = GetLastError();
        return PLAT_MAC_OPEN_FAILED;
    }

    /* The record and room behind it for the six address bytes. */
    request = (struct packet_oid_data *)calloc(1, sizeof *request + PLAT_MAC_LEN);
    if (request == NULL) {
        result = PLAT_MAC_NO_MEMORY;
        goto done;
    }
    request->oid = PACKET_OID_802_3_CURRENT_ADDRESS;
    request->length = PLAT_MAC_LEN;
    if (!driver->request(adapter, 0, request) || request->length < PLAT_MAC_LEN) {
        result = PLAT_MAC_QUERY_FAILED;
        goto done;
    }
    memcpy(mac, request->data, PLAT_MAC_LEN);

done:
    free(request);
    driver->close_adapter(adapter);
    return result;
}

/* ---- Adapter addresses --------------------------------------------------- */

int plat_address_kind(const struct sockaddr *address)
{
    switch (address->sa_family) {
    case AF_INET:
        return PLAT_ADDRESS_IPV4;
    case AF_INET6:
        return PLAT_ADDRESS_SILENT;
    default:
        return PLAT_ADDRESS_OTHER;
    }
}

uint32_t plat_ipv4_broadcast(const struct sockaddr *address, const struct sockaddr *broadcast)
{
    /* Npcap lists an IPv4 entry's broadcast address as it is, or none. */
    (void)address;
    return plat_ipv4_host_order(broadcast);
}

/* ---- Names for people ------------------------------------------------------ */

/* Npcap names an adapter after the system's name for it, "{GUID}". */
#define NPCAP_NAME_PREFIX "\\Device\\NPF_"

/*
 * The IP helper's list is a few KiB per adapter.  It is asked for again
 * when adapters came between the two calls, a few times; a list larger
 * than the bound is not read.
 */
#define ADAPTER_LIST_FIRST_BYTES (16 * 1024)
#define ADAPTER_LIST_MOST_BYTES (1024 * 1024)
#define ADAPTER_LIST_TRIES 3

/* Writes wide as UTF-8 into text (size bytes), cut at a whole character. */
static void utf8_of_wide(const wchar_t *wide, char *text, size_t size)
{
    char *whole;
    int length;
    size_t kept;

    text[0] = '\0';
    if (wide == NULL)
        return;
    length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, NULL, 0, NULL, NULL);
    if (length <= 0)
        return;
    whole = (char *)malloc((size_t)length);
    if (whole == NULL)
        return;
    if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, whole, length, NULL, NULL) == length) {
        kept = strlen(whole);
        if (kept >= size) {
            kept = size - 1;
            /* Back to the first byte of a character. */
            while (kept > 0 && ((unsigned char)whole[kept] & 0xc0) == 0x80)
                kept--;
        }
        memcpy(text, whole, kept);
        text[kept] = '\0';
    }
    free(whole);
}

/* The IP helper's list of adapters, without addresses; null on failure. */
static IP_ADAPTER_ADDRESSES *read_adapter_list(void)
{
    const ULONG flags = GAA_FLAG_SKIP_UNICAST | GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                        GAA_FLAG_SKIP_DNS_SERVER;
    ULONG bytes = ADAPTER_LIST_FIRST_BYTES;
    int tries;

    for (tries = 0; tries < ADAPTER_LIST_TRIES; tries++) {
        IP_ADAPTER_ADDRESSES *list = (IP_ADAPTER_ADDRESSES *)malloc(bytes);
        ULONG result;

        if (list == NULL)
            return NULL;
        result = GetAdaptersAddresses(AF_UNSPEC, flags, NULL, list, &bytes);
        if (result == NO_ERROR)
            return list;
        free(list);
        if (result != ERROR_BUFFER_OVERFLOW || bytes > ADAPTER_LIST_MOST_BYTES)
            return NULL;
    }
    return NULL;
}

void plat_adapter_names(const char *name, char *friendly, char *description, size_t size)
{
    const size_t prefix_length = strlen(NPCAP_NAME_PREFIX);
    IP_ADAPTER_ADDRESSES *list;
    const IP_ADAPTER_ADDRESSES *adapter;
    const char *guid;

    if (size == 0)
        return;
    friendly[0] = '\0';
    description[0] = '\0';
    if (name == NULL || _strnicmp(name, NPCAP_NAME_PREFIX, prefix_length) != 0)
        return;
    guid = name + prefix_length;
    list = read_adapter_list();
    for (adapter = list; adapter != NULL; adapter = adapter->Next) {
        if (adapter->AdapterName != NULL && _stricmp(adapter->AdapterName, guid) == 0) {
            utf8_of_wide(adapter->FriendlyName, friendly, size);
            utf8_of_wide(adapter->Description, description, size);
            break;
        }
    }
    free(list);
}

/* ---- Remedies ------------------------------------------------------------ */

/* Windows names adapters by their driver names (\Device\NPF_{...}), which
 * its own settings never show: the remedies point at the settings instead. */

const char *plat_remedy_no_adapter(void)
{
    return "connect the wired adapter and enable it in Network Connections (ncpa.cpl); "
           "'ipconfig /all' shows the adapters Windows can see, and Npcap must have been "
           "installed after the adapter was added";
}

void plat_remedy_no_ipv4(const char *adapter, char *text, size_t size)
{
    (void)adapter;
    snprintf(text, size,
             "give it one in the adapter's IPv4 properties in Network Connections (ncpa.cpl), "
             "for example a link-local one: 169.254.10.1, mask 255.255.0.0");
}

const char *plat_remedy_no_permission(void)
{
    return "Npcap was installed for administrators only: run the program as administrator, "
           "or install Npcap again without \"Restrict Npcap driver's access to "
           "Administrators only\"";
}
