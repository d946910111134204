// standin_driver.h - how the stand-in wpcap.dll reaches the segment that
// the stand-in Packet.dll holds (between the two stand-ins only).
#ifndef TESTS_WINDOWS_STANDIN_DRIVER_H
#define TESTS_WINDOWS_STANDIN_DRIVER_H

#include <winsock2.h>
#include <windows.h>
#include <pcap/pcap.h>

#include "standin.h"

// One open capture on an adapter of the segment.
struct standin_capture;

// The adapters as the capture library lists them; 0, or -1 with errbuf.
STANDIN_API int standin_driver_list(pcap_if_t **list, char *errbuf);
STANDIN_API void standin_driver_free_list(pcap_if_t *list);

// Opens a capture with these settings; null with errbuf when the adapter
// is unknown (*no_such_device set) or refuses captures.
STANDIN_API struct standin_capture *standin_driver_open(const char *name,
                                                        const struct standin_capture_state *settings,
                                                        int *no_such_device, char *errbuf);
// Records settings changed after the capture was opened.
STANDIN_API void standin_driver_update(struct standin_capture *capture,
                                       const struct standin_capture_state *settings);
// The read event: signalled while frames wait, reset once they are read.
STANDIN_API HANDLE standin_driver_event(struct standin_capture *capture);
// Takes the oldest waiting frame: 1 with its length in *len (at most size
// bytes copied, *wire_len the whole), 0 when none waits.
STANDIN_API int standin_driver_read(struct standin_capture *capture, uint8_t *buffer, size_t size,
                                    size_t *len, size_t *wire_len);
// Sends a frame on the capture's adapter.
STANDIN_API void standin_driver_send(struct standin_capture *capture, const uint8_t *frame,
                                     size_t len);
// Frames the capture received, and dropped for want of room, since it was opened.
STANDIN_API void standin_driver_counts(struct standin_capture *capture, unsigned *received,
                                       unsigned *dropped);
STANDIN_API void standin_driver_close(struct standin_capture *capture);

#endif  // TESTS_WINDOWS_STANDIN_DRIVER_H
