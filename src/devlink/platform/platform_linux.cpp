/*
 * platform_linux.cpp - the device link library's system layer for Linux.
 *
 * The only file of the library that calls the operating system directly.
 * It gives the rest of the library what the packet driver, the capture
 * library's system-specific extensions and the system's multi-object wait
 * give it elsewhere:
 *
 *  - captures of 4 MiB that hold ten thousand answers, each frame taking
 *    what its length needs, handed over within 3 ms of its arrival (a
 *    timer tick where the kernel counts in ticks); reads that never block (a read with nothing ready returns 0
 *    at once), incoming frames only (the kernel keeps outgoing ones away
 *    where it can);
 *  - one wait on all captures at once that sleeps in the kernel (poll on
 *    the captures' descriptors) until a frame is ready or the time-out ends;
 *  - the adapter's current MAC address (SIOCGIFHWADDR);
 *  - the classification of adapter addresses (address family numbers are
 *    system-specific: IPv6 is 10 here, and the link-layer entries that the
 *    capture library lists carry AF_PACKET), and their IPv4 values.
 */
#include <errno.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "platform.h"
#include "platform_capture.h"

/*
 * Without immediate mode the capture library uses the kernel's ring of
 * blocks (TPACKET_V3): frames are packed into a block one behind the other,
 * each taking its header area (about 90 bytes) and its own length, rounded
 * up to 16 bytes; an offer of 60 to 120 bytes takes about 200.  A block is
 * handed over when it is full, or once the read time-out has passed since
 * the kernel began to fill it (platform_capture.h, 3 ms), so a frame waits
 * at most that long (a timer tick, 4 ms at 250 Hz, on kernels that count
 * in ticks).  The capture library makes blocks of 256 KiB.
 *
 * 4 MiB is 16 blocks: the answers of 10,000 devices to one request take
 * about 2 MB, less than half of it.  A block handed over by its time-out
 * before it was full holds fewer, so answers that trickle in spread over
 * more blocks; the library reads them as they come and gives each back at
 * once.  (Immediate mode would take the ring of fixed
 * slots instead, one slot of 1584 bytes per frame whatever its length:
 * 23.4 MiB for 12,000 frames.)
 */
#define CAPTURE_BUFFER_BYTES    (4 * 1024 * 1024)

int plat_start_sockets(void)
{
    /* Linux sockets need no start-up. */
    return 0;
}

int plat_capture_library_ready(char *reason, size_t size)
{
    /* libpcap is linked with the program. */
    (void)reason;
    (void)size;
    return 0;
}

/* ---- Captures ------------------------------------------------------------ */

/*
 * The capture library drops outgoing frames only once they are read, after
 * they have woken the wait: any program sending PPPoE on the adapter (a
 * second scan, pppd) would keep waking it.  Since Linux 4.20 the kernel
 * can keep them off the socket altogether.  On older kernels the option is
 * refused, and the library's direction check still drops them.
 */
static void ignore_outgoing(pcap_t *handle)
{
#ifdef PACKET_IGNORE_OUTGOING
    int one = 1;

    (void)setsockopt(pcap_fileno(handle), SOL_PACKET, PACKET_IGNORE_OUTGOING, &one, sizeof one);
#else
    (void)handle;
#endif
}

int plat_open_capture(const char *name, pcap_t **capture, char *errbuf)
{
    pcap_t *handle;
    int result;

    *capture = NULL;
    result = plat_activate_capture(name, CAPTURE_BUFFER_BYTES, 0, &handle, errbuf);
    if (result != PLAT_CAPTURE_OK)
        return result;
    /* Our own discovery broadcasts must not come back as answers. */
    if (pcap_setdirection(handle, PCAP_D_IN) != 0) {
        plat_capture_reason(errbuf, handle, PCAP_ERROR);
        goto fail;
    }
    ignore_outgoing(handle);
    /*
     * Reads never block: the read time-out of a live capture may hold a
     * read far longer than asked on Linux, and the library sleeps only in
     * plat_wait_any.
     */
    if (pcap_setnonblock(handle, 1, errbuf) != 0)
        goto fail;
    if (pcap_get_selectable_fd(handle) < 0) {
        snprintf(errbuf, PCAP_ERRBUF_SIZE, "capture has no descriptor to wait on");
        goto fail;
    }
    *capture = handle;
    return PLAT_CAPTURE_OK;

fail:
    pcap_close(handle);
    return PLAT_CAPTURE_FAILED;
}

/* ---- Waiting on all captures --------------------------------------------- */

long long plat_monotonic_ms(void)
{
    struct timespec now;

    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

/* poll() that a signal does not cut short: it goes on with the time left. */
static int poll_restarting(struct pollfd *fds, nfds_t count, int timeout_ms)
{
    long long deadline = plat_monotonic_ms() + timeout_ms;
    int left = timeout_ms;
    int ready;

    for (;;) {
        ready = poll(fds, count, left);
        if (ready >= 0 || errno != EINTR)
            return ready;
        long long remaining = deadline - plat_monotonic_ms();
        left = remaining > 0 ? (int)remaining : 0;
    }
}

int plat_wait_any(pcap_t *const *captures, int count, int timeout_ms)
{
    struct pollfd fds[PLAT_MAX_CAPTURES];
    int ready;
    int i;

    if (captures == NULL || count <= 0 || count > PLAT_MAX_CAPTURES)
        return PLAT_WAIT_FAILED;
    for (i = 0; i < count; i++) {
        if (captures[i] == NULL)
            return PLAT_WAIT_FAILED;
        fds[i].fd = pcap_get_selectable_fd(captures[i]);
        if (fds[i].fd < 0)
            return PLAT_WAIT_FAILED;
        fds[i].events = POLLIN;
        fds[i].revents = 0;
    }
    ready = poll_restarting(fds, (nfds_t)count, timeout_ms > 0 ? timeout_ms : 0);
    if (ready < 0)
        return PLAT_WAIT_FAILED;
    if (ready == 0)
        return PLAT_WAIT_TIMEOUT;
    for (i = 0; i < count; i++) {
        if (fds[i].revents & POLLNVAL)
            return PLAT_WAIT_FAILED;
        /*
         * An error condition (the adapter went down) counts as ready: the
         * capture library's next read reports and clears it.
         */
        if (fds[i].revents & (POLLIN | POLLERR | POLLHUP))
            return i;
    }
    return PLAT_WAIT_TIMEOUT;
}

/* ---- MAC address ------------------------------------------------------ */

static int out_of_memory(int error)
{
    return error == ENOMEM || error == ENOBUFS;
}

int plat_read_mac(const char *name, uint8_t mac[PLAT_MAC_LEN], unsigned long *error_code)
{
    struct ifreq request;
    int fd;
    int result = PLAT_MAC_OK;

    *error_code = 0;
    if (strlen(name) >= sizeof request.ifr_name) {
        /* No adapter of the system has such a name. */
        *error_code = ENODEV;
        return PLAT_MAC_OPEN_FAILED;
    }
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (out_of_memory(errno))
            return PLAT_MAC_NO_MEMORY;
        *error_code = (unsigned long)errno;
        return PLAT_MAC_OPEN_FAILED;
    }

    memset(&request, 0, sizeof request);
    memcpy(request.ifr_name, name, strlen(name));
    if (ioctl(fd, SIOCGIFHWADDR, &request) < 0) {
        int error = errno;

        if (out_of_memory(error)) {
            result = PLAT_MAC_NO_MEMORY;
        } else if (error == ENODEV || error == ENXIO) {
            /* The adapter vanished since it was listed. */
            *error_code = (unsigned long)error;
            result = PLAT_MAC_OPEN_FAILED;
        } else {
            result = PLAT_MAC_QUERY_FAILED;
        }
    } else if (request.ifr_hwaddr.sa_family != ARPHRD_ETHER) {
        /* Not an 802.3 adapter: it has no Ethernet address to give. */
        result = PLAT_MAC_QUERY_FAILED;
    } else {
        memcpy(mac, request.ifr_hwaddr.sa_data, PLAT_MAC_LEN);
    }
    close(fd);
    return result;
}

/* ---- Adapter addresses --------------------------------------------------- */

int plat_address_kind(const struct sockaddr *address)
{
    switch (address->sa_family) {
    case AF_INET:
        return PLAT_ADDRESS_IPV4;
    case AF_INET6:
    case AF_PACKET:
        return PLAT_ADDRESS_SILENT;
    default:
        return PLAT_ADDRESS_OTHER;
    }
}

uint32_t plat_ipv4_broadcast(const struct sockaddr *address, const struct sockaddr *broadcast)
{
    uint32_t value = plat_ipv4_host_order(broadcast);

    /*
     * For an IPv4 address without a broadcast address the C library's
     * address list carries the address itself in the broadcast field; that
     * is no broadcast address.  (On a /32 network, where the two are the
     * same anyway, the caller derives the same value.)
     */
    if (value == plat_ipv4_host_order(address))
        return 0;
    return value;
}

/* ---- Names for people ------------------------------------------------------ */

/* People know a Linux adapter by its own name ("eth0", "enp3s0"). */
void plat_adapter_names(const char *name, char *friendly, char *description, size_t size)
{
    (void)name;
    if (size == 0)
        return;
    friendly[0] = '\0';
    description[0] = '\0';
}

/* ---- Remedies ------------------------------------------------------------ */

const char *plat_remedy_no_adapter(void)
{
    return "connect the wired adapter and bring it up; "
           "'ip -br link' shows the adapters the program can see";
}

void plat_remedy_no_ipv4(const char *adapter, char *text, size_t size)
{
    snprintf(text, size,
             "give it one, for example a link-local one: "
             "sudo ip address add 169.254.10.1/16 broadcast + dev %s",
             adapter);
}

const char *plat_remedy_no_permission(void)
{
    return "give the program the capture rights with 'sudo zmifsetup-capture-rights grant', "
           "or run it as root";
}
