/*
 * offers.h - the offer store (internal to the device link library): every
 * offer a scan accepted, because a configuration request must go to the
 * device's MAC through the adapter its offer came in on.  One lookup by a
 * device's identity (serial and MAC) serves the scan, the set-up and the
 * checks before it.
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

/*
 * Accepted offers, newest first; no two share both serial and MAC.  Read
 * it freely; change it only through add_offer and free_offers, which keep
 * the index in step.
 */
extern struct device_offer *offer_list;

/*
 * Puts a copy of the payload at the head of offer_list, with the adapter
 * it arrived on, and indexes it.  The caller has made sure that no listed
 * offer has the same serial and MAC.  Returns the new offer, or null
 * without memory (nothing is kept then).
 */
struct device_offer *add_offer(struct net_iface *iface, const struct disc_payload *payload);

/*
 * The device's offer: the newest with this serial and, unless mac is
 * null, this MAC.  With a MAC the index answers at once; a serial alone
 * walks the list (it may name several devices).
 */
struct device_offer *find_offer_by_serial(uint32_t serial, const uint8_t *mac);

/*
 * The offer of a record of the caller's array: by its serial and its MAC
 * text ("aa:bb:cc:dd:ee:ff", either case); null when either cannot be read
 * or no such device answered.
 */
const struct device_offer *offer_of_record(const struct device_info *device);

/* The number of offers listed. */
int offer_count(void);

/* Releases every offer and the index; offer_list is null afterwards. */
void free_offers(void);

/*
 * The caller's record of an offer: every text written in the library's
 * forms (addrtext.h), the product cut at 16 bytes, the bytes behind each
 * text zero.  info is overwritten whole.
 */
void offer_to_device_info(const struct device_offer *offer, struct device_info *info);

/* Logs the payload's fields one per line at the level (host order). */
void print_offer(int level, const struct disc_payload *payload);

#endif /* DEVLINK_OFFERS_H */
