/*
 * platform_address.cpp - the IPv4 value of an adapter address as the
 * capture library lists it, read alike on every platform: which family an
 * entry is stays the platform files' business (plat_address_kind).
 */
#include <stddef.h>

#include "platform.h"

/*
 * An IPv4 address is a sockaddr_in: the family (2 bytes), the port (2
 * bytes), then the address in network order, in the first bytes of
 * sa_data; the layout is the same on every system we build for.  Read
 * byte by byte, so no alignment and no byte-order call is needed.
 */
#define IPV4_OFFSET_IN_DATA 2

uint32_t plat_ipv4_host_order(const struct sockaddr *address)
{
    if (address == NULL || plat_address_kind(address) != PLAT_ADDRESS_IPV4)
        return 0;
    const unsigned char *bytes = (const unsigned char *)address->sa_data + IPV4_OFFSET_IN_DATA;
    return (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 |
           (uint32_t)bytes[3];
}
