/*
 * platform_windows.h - what the two Windows files of the system layer share
 * (internal): Npcap's libraries, bound at run time.
 *
 * The program must start on a machine without Npcap, so it is not linked
 * with wpcap.dll or Packet.dll.  platform_windows_npcap.cpp loads both from
 * Npcap's folder in System32 when the library first needs them, and
 * defines the capture library's functions that the library calls as
 * forwarders to the loaded wpcap.dll.  The packet driver library's
 * records and functions below are declared here from their public
 * documentation.
 */
#ifndef DEVLINK_PLATFORM_WINDOWS_H
#define DEVLINK_PLATFORM_WINDOWS_H

#include <stddef.h>
#include <stdint.h>

/* An adapter opened by the packet driver library; its fields are not used. */
typedef void *packet_adapter;

/*
 * The packet driver library's request record: an NDIS object identifier,
 * the length of the data area, and the data area itself, which runs on
 * behind the record for as many bytes as length says.
 */
struct packet_oid_data {
    uint32_t oid;
    uint32_t length;
    uint8_t data[1];
};

/* Object identifier of an 802.3 adapter's current address (6 bytes). */
#define PACKET_OID_802_3_CURRENT_ADDRESS 0x01010102u

/* The three functions of Packet.dll the library calls. */
struct packet_driver {
    /* PacketOpenAdapter: null on failure, the reason in GetLastError. */
    packet_adapter (*open_adapter)(char *name);
    /* PacketRequest: a query when set is 0; non-zero on success. */
    unsigned char (*request)(packet_adapter adapter, unsigned char set,
                             struct packet_oid_data *request);
    /* PacketCloseAdapter. */
    void (*close_adapter)(packet_adapter adapter);
};

/*
 * Loads wpcap.dll and Packet.dll from Npcap's folder unless they are
 * loaded already, and binds every function the library uses.  0 when
 * bound; -1 otherwise, nothing left loaded, and a one-line reason
 * beginning "Npcap is not installed: " in reason (size bytes).
 */
int npcap_bind(char *reason, size_t size);

/* Packet.dll's functions, or null while Npcap is not bound. */
const struct packet_driver *npcap_packet_driver(void);

#endif /* DEVLINK_PLATFORM_WINDOWS_H */
