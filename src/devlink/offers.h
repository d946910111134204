/*
 * offers.h - device offers and requests (internal to the device link
 * library): the scan keeps every accepted offer, because a configuration
 * request must go to the device's MAC through the adapter its offer came in on.
 */
#ifndef DEVLINK_OFFERS_H
#define DEVLINK_OFFERS_H

#include <stddef.h>
#include <stdint.h>

#include "adapter.h"
#include "devlink.h"
#include "frame.h"

/* One accepted offer. */
struct device_offer {
    struct device_offer *next;
    struct net_iface *iface;     /* adapter it arrived on; not owned */
    struct disc_payload payload; /* host order */
};

/* Accepted offers, newest first; no two share both serial and MAC. */
extern struct device_offer *offer_list;

/* A parsed configuration request, host order. */
struct setup_request {
    uint32_t serial;
    uint32_t dhcp;
    uint32_t ip;
    uint32_t netmask;
    uint32_t broadcast;
};

/* ---- Scanning (scan.cpp) -------------------------------------------------- */

/*
 * Broadcasts one DISC request on the adapter.  0 once the capture library
 * took the frame; 1 when the adapter is not usable (an error is logged),
 * the frame cannot be built or sending fails.
 */
int send_discovery(struct net_iface *iface);

/*
 * Reads a received PADO as an offer: our Service-Name, our vendor data of
 * at least 4 bytes (what it lacks of the payload reads as zero) with the
 * code OFER.  1: a new device, kept at the head of offer_list with the
 * adapter; -1: a device already listed (the first offer stays); 0: no
 * offer of ours, or no memory to keep it (the reason is logged at level 3).
 * Logs the offer at level 1 whenever it is one.
 */
int ifwait(struct net_iface *iface, const struct eth_packet *packet);

/*
 * What a scan does with one received frame: 1 when it was addressed to the
 * adapter it came through (such a frame holds the scan open), else 0;
 * *added is 1 when it brought a new offer, now the head of offer_list.
 */
int examine_frame(struct net_iface *iface, const struct eth_packet *packet, int *added);

/* Logs the payload's fields one per line at the level (host order). */
void print_offer(int level, const struct disc_payload *payload);

/*
 * The caller's record of an offer: every text written in the library's
 * forms (addrtext.h), the product cut at 16 bytes, the bytes behind each
 * text zero.  info is overwritten whole.
 */
void offer_to_device_info(const struct device_offer *offer, struct device_info *info);

/* Releases every offer; offer_list is null afterwards. */
void free_offers(void);

/* ---- Configuring (configure.cpp) ------------------------------------------ */

/*
 * Sends the device of the offer a STUP request through the adapter the
 * offer arrived on: the offer's own payload with code STUP, the request's
 * DHCP flag as the whole flags word, and its address, mask and broadcast
 * (taken as given: defaults are the caller's).  0 once the capture library
 * took the frame, -1 otherwise.
 */
int send_setup(const struct device_offer *offer, const struct setup_request *request);

/* ---- Checking (setupcheck.cpp) ------------------------------------------- */

/*
 * 1 when no device can use the static address with this mask (see
 * check_setup's SETUP_REFUSED: 0.0.0.0/8, loopback, multicast, reserved,
 * network and broadcast address of a mask of /30 or shorter), with the
 * reason written into text; 0 otherwise.
 */
int address_refusal(uint32_t ip, uint32_t netmask, char *text, size_t size);

/* ---- Finding the offer of a device (configure.cpp) ------------------------ */

/* The newest offer with this serial and, unless mac is null, this MAC. */
struct device_offer *find_offer_by_serial(uint32_t serial, const uint8_t *mac);

/*
 * The offer of a record of the caller's array: by its serial and its MAC
 * text ("aa:bb:cc:dd:ee:ff", either case); null when either cannot be read
 * or no such device answered.
 */
const struct device_offer *offer_of_record(const struct device_info *device);

#endif /* DEVLINK_OFFERS_H */
