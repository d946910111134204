/*
 * adapter.h - the workstation's Ethernet adapters and frame I/O on them
 * (internal to the device link library).
 *
 * The library keeps a fixed table of up to 16 adapters, each with an open,
 * filtered capture.  The table is rebuilt at the start of every scan and
 * stays open afterwards for late answers and configuration requests.
 */
#ifndef DEVLINK_ADAPTER_H
#define DEVLINK_ADAPTER_H

#include <pcap/pcap.h>
#include <stdint.h>
#include <sys/time.h>

#include "devlink.h"
#include "frame.h"
#include "platform/platform.h"

#define IFACE_TABLE_SIZE   PLAT_MAX_CAPTURES /* every adapter's capture is waited on at once */
#define IFACE_NAME_MAX     260
#define CAPTURE_ERRBUF_LEN 256
/*
 * The capture filter: PPPoE Discovery frames (EtherType 0x8863) addressed
 * to the adapter (its MAC address, as "aa:bb:cc:dd:ee:ff", fills in the
 * %s) or to every station.  Session frames (0x8864) carry no tags, so no
 * offer of ours; on a workstation whose uplink is PPPoE they are all its
 * traffic.  Discovery frames for other stations are no answer to us.
 */
#define CAPTURE_FILTER_FORMAT "ether proto 0x8863 and (ether dst %s or ether broadcast)"
#define CAPTURE_FILTER_LEN    80

/* One Ethernet adapter of the table. */
struct net_iface {
    char name[IFACE_NAME_MAX + 4];  /* capture device name */
    uint8_t mac[ETH_ALEN];          /* current MAC, transmission order */
    uint32_t ip;                    /* host order */
    uint32_t netmask;               /* host order */
    uint32_t broadcast;             /* host order */
    int has_ipv4;                   /* 1 when an IPv4 entry was listed */
    int named;                      /* 1 when the scan's options named it:
                                       it may then lack IPv4 */
    int link;                       /* enum adapter_link, when it was listed */
    char friendly[ADAPTER_LABEL_LEN];    /* names for people, "" without */
    char description[ADAPTER_LABEL_LEN]; /* (plat_adapter_names) */
    pcap_t *capture;                /* null when closed */
    struct bpf_program filter_code; /* CAPTURE_FILTER_FORMAT with its MAC */
    int lost;                       /* 1 once a read of its capture failed
                                       (the adapter disappeared or went
                                       down): neither read nor waited on
                                       again until the table is rebuilt */
};

extern struct net_iface iface_table[IFACE_TABLE_SIZE];
extern int iface_count;
extern char capture_errbuf[CAPTURE_ERRBUF_LEN];
extern pcap_if_t *all_devices;

/*
 * Why the last find_interfaces took no usable adapter: a SCAN_FAILURE_*
 * value of devlink.h and the detail text that goes with it (see enum
 * scan_failure); SCAN_FAILURE_NONE and "" when it took one.
 */
extern int iface_failure;
extern char iface_failure_detail[SCAN_DETAIL_LEN];

/* ---- The adapter table ---------------------------------------------------- */

/*
 * Enumerates the adapters and appends every one it takes behind the first
 * iface_count records (the caller releases the previous table and resets
 * iface_count first).  Loopbacks, adapters without addresses or IPv4, and
 * adapters whose MAC, capture or filter fails are skipped; an opened
 * adapter that is not usable stays in the table.  More adapters than the
 * table holds are skipped.  Keeps the capture library's list in
 * all_devices until release_interfaces.  Returns 0 when at least one
 * usable adapter was taken, -1 otherwise, with the reason in
 * iface_failure.
 */
int find_interfaces(void);

/*
 * Fills one record from a listed adapter and opens its filtered capture.
 * Returns 0 when the record is filled and its capture open; -1 otherwise,
 * with nothing left open in the record.
 */
int open_interface(pcap_if_t *device, struct net_iface *iface);

/* Writes the record's capture filter (CAPTURE_FILTER_FORMAT) into text. */
void capture_filter(const struct net_iface *iface, char *text, size_t size);

/*
 * Closes every open capture of the first iface_count records, with its
 * filter, and releases all_devices.  Leaves iface_count unchanged.
 */
void release_interfaces(void);

/*
 * 1 when the record has a MAC and either an IPv4 address with a broadcast
 * address, or no IPv4 address at all and the named flag (discovery needs
 * no IP, so an adapter chosen by name may lack it).
 */
int iface_is_usable(const struct net_iface *iface);

/* 1 when an IPv4 entry was listed for the record (or it holds an address). */
int iface_has_ipv4(const struct net_iface *iface);

/*
 * Which adapters the next enumeration may take: the given names, or every
 * adapter when names is null.  The names must stay valid until then.
 * iface_selected: 1 when the name may be taken; iface_named: 1 when names
 * were given and this is one of them.
 */
void iface_select(const char *const *names, int count);
int iface_selected(const char *name);
int iface_named(const char *name);

/* The link state (enum adapter_link) that the capture library's flags tell. */
int link_of_flags(unsigned int flags);

/* ---- Adapters in text form -------------------------------------------------- */

/* The public record of a table record; use ADAPTER_USED, detail "". */
void fill_adapter_info(const struct net_iface *iface, struct adapter_info *info);

/* ---- Frame I/O on the adapters of the table ------------------------------ */

/*
 * Sends the first packet->len bytes of the record on the adapter.  0 when
 * the capture library took the frame; -1 otherwise, reported as one error
 * message (level -1) "Can not send packet: " with the reason.
 */
int send_packet(struct net_iface *iface, const struct eth_packet *packet);

/*
 * Reads one frame from the adapter without waiting.  1: a frame was read
 * into the record and its length stored in len, or it had 1514 bytes or
 * more and len is 0 (the frame area is then untouched); 0: nothing ready;
 * -1: the read failed (reason in capture_errbuf), and the adapter is lost.
 */
int GetNextPacket(struct net_iface *iface, struct eth_packet *packet);

/*
 * Waits up to the time-out for one frame on any adapter of the table that
 * is not lost, and reads it.  1: a frame was read (as GetNextPacket) and,
 * when from is not null, its adapter stored through from; 0: nothing
 * arrived in time, or every adapter is lost (then at once); -1: the wait
 * failed (also with an empty table).  The lowest table index is served
 * first; a wake-up without a frame waits on for the rest of the time-out,
 * never longer.  An adapter whose read fails is lost: its failure is said
 * once, and the others are waited on as before.
 */
int GetNextPacket_All(struct eth_packet *packet, const struct timeval *timeout,
                      struct net_iface **from);

/* The adapters of the table that are open and not lost. */
int adapters_left(void);

/* The adapters of the table that are lost. */
int adapters_lost(void);

/*
 * Frames the adapter's capture had to drop because its memory was full,
 * since the capture was opened; 0 for a closed adapter or when the
 * capture library cannot tell.
 */
unsigned long capture_dropped(const struct net_iface *iface);

/*
 * The wait's time-out in whole milliseconds: seconds * 1000 + microseconds
 * / 1000, the division truncating; held to 0..INT_MAX.  0 for null.
 */
int timeout_to_ms(const struct timeval *timeout);

#endif /* DEVLINK_ADAPTER_H */
