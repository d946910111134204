/*
 * setupcheck.h - what the set-up takes from the checks before it
 * (internal to the device link library): the parsed request and the rule
 * that refuses addresses no device can use.
 */
#ifndef DEVLINK_SETUPCHECK_H
#define DEVLINK_SETUPCHECK_H

#include <stddef.h>
#include <stdint.h>

/* A parsed configuration request, host order. */
struct setup_request {
    uint32_t serial;
    uint32_t dhcp;
    uint32_t ip;
    uint32_t netmask;
    uint32_t broadcast;
};

/*
 * 1 when no device can use the static address with this mask (see
 * check_setup's SETUP_REFUSED: 0.0.0.0/8, loopback, multicast, reserved,
 * network and broadcast address of a mask of /30 or shorter), with the
 * reason written into text; 0 otherwise.
 */
int address_refusal(uint32_t ip, uint32_t netmask, char *text, size_t size);

#endif /* DEVLINK_SETUPCHECK_H */
