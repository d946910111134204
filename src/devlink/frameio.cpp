/*
 * frameio.cpp - raw frames in and out of the adapters of the table.
 *
 * Reads never block (the captures are opened that way); the only place
 * that sleeps is the multi-adapter wait, which sleeps in the system until
 * any adapter has a frame ready.  Adapters are always read in table order,
 * so when several have frames waiting the lowest index is served first,
 * and one call hands over exactly one frame.
 */
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>

#include "adapter.h"
#include "devlink.h"
#include "platform/platform.h"

/* A captured frame must be shorter than this to be taken (1514 is refused). */
#define LARGEST_FRAME_TAKEN (ETH_FRAME_AREA - 1)

int send_packet(struct net_iface *iface, const struct eth_packet *packet)
{
    if (iface->capture == NULL) {
        log_message(-1, "Can not send packet: the adapter is closed\n");
        return -1;
    }
    /* Never hand over bytes from outside the frame area. */
    if (packet->len <= 0 || packet->len > ETH_FRAME_AREA) {
        log_message(-1, "Can not send packet: frame length %d out of range\n", (int)packet->len);
        return -1;
    }
    if (pcap_sendpacket(iface->capture, (const u_char *)packet, packet->len) == 0)
        return 0;
    log_message(-1, "Can not send packet: %s\n", pcap_geterr(iface->capture));
    return -1;
}

int GetNextPacket(struct net_iface *iface, struct eth_packet *packet)
{
    struct pcap_pkthdr *header;
    const u_char *data;
    int result;

    if (iface->capture == NULL) {
        snprintf(capture_errbuf, sizeof capture_errbuf, "the adapter is closed");
        log_message(-1, "GetNextPacket failed: %s\n", capture_errbuf);
        return -1;
    }
    result = pcap_next_ex(iface->capture, &header, &data);
    if (result == 1) {
        if (header->caplen > LARGEST_FRAME_TAKEN) {
            /* The snapshot may have cut it: the size is the frame's own. */
            packet->len = 0;
            log_message(-1, "GetNextPacket does not fit in struct eth_packet: size %zd\n",
                        (ssize_t)header->len);
        } else {
            memcpy(packet, data, header->caplen);
            packet->len = (int32_t)header->caplen;
        }
    } else if (result == -1) {
        /* The shared error buffer carries this read's own reason. */
        snprintf(capture_errbuf, sizeof capture_errbuf, "%s", pcap_geterr(iface->capture));
        log_message(-1, "GetNextPacket failed: %s\n", capture_errbuf);
        /* The adapter disappeared or went down: every later read would say
         * so again. */
        iface->lost = 1;
    }
    return result;
}

int adapters_left(void)
{
    int left = 0;

    for (int i = 0; i < iface_count; i++)
        left += iface_table[i].capture != NULL && !iface_table[i].lost;
    return left;
}

int adapters_lost(void)
{
    int lost = 0;

    for (int i = 0; i < iface_count; i++)
        lost += iface_table[i].lost != 0;
    return lost;
}

int timeout_to_ms(const struct timeval *timeout)
{
    long long ms;

    if (timeout == NULL)
        return 0;
    ms = (long long)timeout->tv_sec * 1000 + (long long)timeout->tv_usec / 1000;
    if (ms < 0)
        return 0;
    if (ms > INT_MAX)
        return INT_MAX;
    return (int)ms;
}

static int deliver(int index, struct net_iface **from)
{
    if (from != NULL)
        *from = &iface_table[index];
    return 1;
}

/* Reads every adapter not lost once in table order; the index of the first frame, or -1. */
static int read_pass(struct eth_packet *packet)
{
    int i;

    for (i = 0; i < iface_count; i++) {
        if (!iface_table[i].lost && GetNextPacket(&iface_table[i], packet) == 1)
            return i;
    }
    return -1;
}

/*
 * The captures to wait on, those of the adapters not lost, with their
 * table indexes; how many.
 */
static int wait_list(pcap_t **waits, int *indexes)
{
    int count = 0;

    for (int i = 0; i < iface_count; i++) {
        if (iface_table[i].lost)
            continue;
        waits[count] = iface_table[i].capture;
        indexes[count++] = i;
    }
    return count;
}

int GetNextPacket_All(struct eth_packet *packet, const struct timeval *timeout,
                      struct net_iface **from)
{
    pcap_t *waits[IFACE_TABLE_SIZE];
    int indexes[IFACE_TABLE_SIZE];
    const int timeout_ms = timeout_to_ms(timeout);
    const long long deadline = plat_monotonic_ms() + timeout_ms;
    int wait_ms = timeout_ms;
    int count;
    int index;

    /* First pass: a frame already waiting is taken without sleeping. */
    index = read_pass(packet);
    if (index >= 0)
        return deliver(index, from);
    count = wait_list(waits, indexes);
    if (count == 0 && iface_count > 0)
        return 0; /* every adapter is lost: nothing can arrive */

    for (;;) {
        int ready = plat_wait_any(waits, count, wait_ms);

        if (ready == PLAT_WAIT_FAILED) {
            log_message(-1, "GetNextPacket_All WAIT FAILED\n");
            return -1;
        }
        if (ready != PLAT_WAIT_TIMEOUT) {
            index = indexes[ready];
            if (GetNextPacket(&iface_table[index], packet) == 1)
                return deliver(index, from);
            if (iface_table[index].lost) {
                count = wait_list(waits, indexes);
                if (count == 0)
                    return 0;
            }
        }
        /*
         * A wake-up without a frame (an outgoing frame the system still
         * handed to the capture, a read error) waits again only for the
         * time left: it must not push the end of the wait further out.
         */
        long long left = deadline - plat_monotonic_ms();
        if (ready == PLAT_WAIT_TIMEOUT || left <= 0) {
            /* Second pass: a frame that came in at the last moment. */
            index = read_pass(packet);
            if (index >= 0)
                return deliver(index, from);
            if (timeout_ms != 0)
                log_message(5, "GetNextPacket_All WAIT TIMEOUT\n");
            return 0;
        }
        wait_ms = (int)left;
    }
}

unsigned long capture_dropped(const struct net_iface *iface)
{
    struct pcap_stat stats;

    if (iface->capture == NULL)
        return 0;
    memset(&stats, 0, sizeof stats);
    if (pcap_stats(iface->capture, &stats) != 0)
        return 0;
    return stats.ps_drop;
}
