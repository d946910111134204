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
#define CAPTURE_READ_TIMEOUT_MS 1

/*
 * Writes the capture library's reason for a failed call on handle into
 * errbuf (PCAP_ERRBUF_SIZE bytes), or the text of status when the handle
 * holds none.
 */
void plat_capture_reason(char *errbuf, pcap_t *handle, int status);

/*
 * Creates and activates a capture on the adapter name, with the snapshot
 * above, a kernel buffer of buffer_bytes, promiscuous mode off, the short
 * read time-out and immediate delivery.  Returns PLAT_CAPTURE_OK with the
 * active capture in *capture; otherwise PLAT_CAPTURE_FAILED or
 * PLAT_CAPTURE_NO_PERMISSION with the reason in errbuf, nothing left open
 * and *capture NULL.
 */
int plat_activate_capture(const char *name, int buffer_bytes, pcap_t **capture, char *errbuf);

#endif /* PLATFORM_CAPTURE_H */
