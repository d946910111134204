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
    struct net_iface *iface;      /* adapter it arrived on; not owned */
    struct disc_payload payload;  /* host order */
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

int send_discovery(struct net_iface *iface);
int ifwait(struct net_iface *iface, const struct eth_packet *packet);
/*
 * What a scan does with one received frame: 1 when it was addressed to the
 * adapter it came through (such a frame holds the scan open), else 0;
 * *added is 1 when it brought a new offer, now the head of offer_list.
 */
int examine_frame(struct net_iface *iface, const struct eth_packet *packet, int *added);
void print_offer(int level, const struct disc_payload *payload);
void offer_to_device_info(const struct device_offer *offer, struct device_info *info);
void free_offers(void);

int send_setup(const struct device_offer *offer, const struct setup_request *request);
/*
 * 1 when no device can use the static address with this mask (see
 * check_setup's SETUP_REFUSED: 0.0.0.0/8, loopback, multicast, reserved,
 * network and broadcast address of a mask of /30 or shorter), with the
 * reason written into text; 0 otherwise.
 */
int address_refusal(uint32_t ip, uint32_t netmask, char *text, size_t size);
/* The newest offer with this serial and, unless mac is null, this MAC. */
struct device_offer *find_offer_by_serial(uint32_t serial, const uint8_t *mac);
/*
 * The offer of a record of the caller's array: by its serial and its MAC
 * text ("aa:bb:cc:dd:ee:ff", either case); null when either cannot be read
 * or no such device answered.
 */
const struct device_offer *offer_of_record(const struct device_info *device);

#endif /* DEVLINK_OFFERS_H */
