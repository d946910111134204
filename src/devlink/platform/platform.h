/*
 * platform.h - the seam between the device link library and the operating
 * system.  Everything system-specific the library needs goes through these
 * few calls; one implementation file per system provides them
 * (platform_linux.cpp, platform_windows.cpp), so callers never see which
 * one is built.  What every system does alike is written once beside them:
 * opening a capture (platform_capture.cpp) and reading an IPv4 address of
 * the capture library's adapter list (platform_address.cpp).
 */
#ifndef DEVLINK_PLATFORM_H
#define DEVLINK_PLATFORM_H

#include <pcap/pcap.h>
#include <stddef.h>
#include <stdint.h>

/*
 * The most captures plat_wait_any waits on at once: the size of the
 * library's adapter table (adapter.h), which is set from it.
 */
#define PLAT_MAX_CAPTURES 16

/* Bytes of an Ethernet (MAC) address. */
#define PLAT_MAC_LEN 6

/* Milliseconds of a clock that never jumps (for time-outs and quiet periods). */
long long plat_monotonic_ms(void);

/* Starts the sockets layer.  0 on success, -1 on failure. */
int plat_start_sockets(void);

/*
 * Makes sure the capture library can be called.  Where the program is
 * linked with it (Linux) it always can; where it is loaded at run time
 * (Windows: Npcap's wpcap.dll and Packet.dll) a call that finds it missing
 * tries to load it.  0 when ready; -1 otherwise, with a one-line reason
 * ("Npcap is not installed: ...") in reason, which holds size bytes.
 */
int plat_capture_library_ready(char *reason, size_t size);

/* Results of plat_open_capture. */
enum plat_capture_result {
    PLAT_CAPTURE_OK = 0,
    PLAT_CAPTURE_FAILED = -1,       /* reason in errbuf */
    PLAT_CAPTURE_NO_PERMISSION = -2 /* the process lacks capture rights;
                                       the capture library's text in errbuf */
};

/*
 * Opens a live capture on the named adapter for discovery traffic: frames
 * captured whole up to 1514 bytes (longer ones need only be recognisable
 * as longer: the library refuses frames of 1514 bytes or more), room for
 * 10,000 offers that arrive together and wait to be read (that many
 * devices may answer one request at once) in at most 4 MiB, not
 * promiscuous, each frame delivered within a few milliseconds of its
 * arrival (Linux: 3 ms, or a timer tick; Windows: at once), a read with
 * nothing ready returning at once, and the workstation's own outgoing
 * frames never delivered.  Where the system allows, outgoing frames do not
 * even wake plat_wait_any, so that another program sending on the adapter
 * cannot keep a wait busy.
 * Stores the handle in *capture on success and leaves *capture null
 * otherwise (nothing stays open on failure).  errbuf holds at least
 * PCAP_ERRBUF_SIZE bytes.
 */
int plat_open_capture(const char *name, pcap_t **capture, char *errbuf);

/* Results of plat_wait_any besides a ready index. */
#define PLAT_WAIT_TIMEOUT (-1)
#define PLAT_WAIT_FAILED  (-2)

/*
 * Sleeps in the system until a frame is ready on any of the count captures
 * or timeout_ms milliseconds have passed (0: look once, do not sleep).
 * Returns the lowest index of a ready capture, PLAT_WAIT_TIMEOUT, or
 * PLAT_WAIT_FAILED (also for an empty list, a null capture or more
 * than PLAT_MAX_CAPTURES captures).  "Ready" may be a false alarm:
 * the caller reads and, finding nothing, waits again.
 */
int plat_wait_any(pcap_t *const *captures, int count, int timeout_ms);

/* Results of plat_read_mac. */
enum plat_mac_result {
    PLAT_MAC_OK = 0,
    PLAT_MAC_OPEN_FAILED = -1,  /* the adapter could not be opened; code set */
    PLAT_MAC_NO_MEMORY = -2,    /* the system had no memory for the request */
    PLAT_MAC_QUERY_FAILED = -3  /* the adapter did not give an Ethernet address */
};

/*
 * Reads the adapter's current MAC address into mac (PLAT_MAC_LEN bytes).
 * On PLAT_MAC_OPEN_FAILED, *error_code holds the system's error number.
 */
int plat_read_mac(const char *name, uint8_t mac[PLAT_MAC_LEN], unsigned long *error_code);

/* What the adapter enumeration makes of one entry of an address list. */
enum plat_address_kind {
    PLAT_ADDRESS_IPV4 = 0,  /* an IPv4 address */
    PLAT_ADDRESS_SILENT,    /* IPv6, or the system's link-layer entry:
                               ignored without a word */
    PLAT_ADDRESS_OTHER      /* any other family: reported, then ignored */
};

/* Classifies a non-null address of an adapter's address list. */
int plat_address_kind(const struct sockaddr *address);

/*
 * The IPv4 address held in an address of kind PLAT_ADDRESS_IPV4 (or in the
 * mask of such an entry), in host order; 0 for a null address or one of
 * another family.
 */
uint32_t plat_ipv4_host_order(const struct sockaddr *address);

/*
 * The broadcast address of an IPv4 entry whose address is address, in host
 * order; 0 when the entry has none.
 */
uint32_t plat_ipv4_broadcast(const struct sockaddr *address, const struct sockaddr *broadcast);

/*
 * The adapter as the system shows it to people: its friendly name
 * ("Ethernet 2") in friendly and its description ("Intel(R) Ethernet
 * Connection I219-V") in description, in UTF-8, each cut to size bytes
 * with the terminator (at a whole character).  Both "" where the system
 * has no other name for its adapters than the capture name (Linux, where
 * people know "eth0" by that name) or does not know the named adapter.
 */
void plat_adapter_names(const char *name, char *friendly, char *description, size_t size);

/* ---- What a user can do about a failed scan --------------------------------
 *
 * The remedies of the scan's failure texts name the system's own tools and
 * settings, so they live here.  Each is one clause without a line end.
 */

/* When no Ethernet adapter was found. */
const char *plat_remedy_no_adapter(void);

/*
 * When no Ethernet adapter has an IPv4 address; adapter is the first such
 * adapter's name, for an example.  Written into text (size bytes).
 */
void plat_remedy_no_ipv4(const char *adapter, char *text, size_t size);

/* When the process may not capture frames. */
const char *plat_remedy_no_permission(void);

#endif /* DEVLINK_PLATFORM_H */
