/*
 * scan.h - the scan's frames (internal to the device link library): the
 * discovery broadcast and the reading of received frames into the offer
 * store (offers.h).
 */
#ifndef DEVLINK_SCAN_H
#define DEVLINK_SCAN_H

#include "adapter.h"
#include "frame.h"

/*
 * Broadcasts one DISC request on the adapter.  0 once the capture library
 * took the frame; -1 when the adapter is not usable (an error is logged),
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

/*
 * The longest a scan with this quiet period may run, in milliseconds: 30
 * seconds, or six quiet periods when that is longer.
 */
long long scan_limit_ms(long long quiet_ms);

#endif /* DEVLINK_SCAN_H */
