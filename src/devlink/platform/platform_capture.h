/*
 * platform_capture.h - the steps of opening a capture that every platform
 * takes alike, for the platform files only (the rest of the library opens
 * captures through plat_open_capture in platform.h).
 */
#ifndef PLATFORM_CAPTURE_H
#define PLATFORM_CAPTURE_H

#include <pcap/pcap.h>

/*
 * The snapshot is 1514 bytes: a frame of up to 1513 bytes is captured
 * whole, and a longer one still shows a captured length of 1514, which the
 * library refuses as too large.
 */
#define CAPTURE_SNAPSHOT_LEN    1514

/*
 * The read time-out.  Where frames are handed over in blocks (Linux, see
 * platform_linux.cpp) it is the longest a frame waits in its block before
 * the block is handed over; kernels that time it in timer ticks round it up
 * to one tick (4 ms at 250 Hz).  The longer it is, the fuller a burst of
 * answers leaves its blocks, and the more of them the ring holds while the
 * reader waits for a core: 13,000 answers from zmifsim that nothing read
 * while they arrived left 5,400 in 4 MiB with one millisecond, more than
 * 10,000 with two.  Two still lost answers of 10,000 devices when the
 * reader (the agent) shared two busy cores with the window and zmifsim;
 * three lost none there, and hand the first answer over 2 ms after it was
 * sent (the median), well within 5 ms.
 */
#define CAPTURE_READ_TIMEOUT_MS 3

/*
 * Writes the capture library's reason for a failed call on handle into
 * errbuf (PCAP_ERRBUF_SIZE bytes), or the text of status when the handle
 * holds none.
 */
void plat_capture_reason(char *errbuf, pcap_t *handle, int status);

/*
 * Creates and activates a capture on the adapter name, with the snapshot
 * above, a kernel buffer of buffer_bytes, promiscuous mode off, the short
 * read time-out, and immediate delivery when immediate is non-zero (each
 * frame handed over as it arrives; otherwise as the capture library's
 * buffering does it within the read time-out).  Returns PLAT_CAPTURE_OK
 * with the active capture in *capture; otherwise PLAT_CAPTURE_FAILED or
 * PLAT_CAPTURE_NO_PERMISSION with the reason in errbuf, nothing left open
 * and *capture NULL.
 */
int plat_activate_capture(const char *name, int buffer_bytes, int immediate, pcap_t **capture,
                          char *errbuf);

#endif /* PLATFORM_CAPTURE_H */
