// standin.h - the stand-in capture driver the Windows tests run the device
// link library against, and how tests script it.
//
// Two small DLLs take the place of Npcap's: Packet.dll holds an in-memory
// Ethernet segment (adapters with names, MAC and IPv4 addresses, each wired
// to devices played by zmifsim's device model, which answer a DISC with
// offers and take STUP requests) and answers the packet driver calls the
// library makes; wpcap.dll is the capture library over that segment, with a
// read event per capture that is signalled while frames wait.  Both are
// installed in Npcap's folder of a throw-away Wine prefix, where the
// library loads them as it would load Npcap.
//
// Tests load Packet.dll from that folder too (the same module as the
// library's) and find the functions below with GetProcAddress.  A program
// that scripts nothing gets the segment described by the environment
// variable ZM_STANDIN_SEGMENT, if set (see standin_load_segment).
#ifndef TESTS_WINDOWS_STANDIN_H
#define TESTS_WINDOWS_STANDIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef STANDIN_BUILDING_PACKET
#define STANDIN_API extern "C" __declspec(dllexport)
#else
#define STANDIN_API extern "C"
#endif

// What an adapter does besides being listed.
enum standin_adapter_flags {
    STANDIN_LOOPBACK = 1 << 0,         // listed as the loopback adapter
    STANDIN_IPV6 = 1 << 1,             // an IPv6 entry ahead of the IPv4 one
    STANDIN_NO_BROADCAST = 1 << 2,     // the IPv4 entry lists no broadcast address
    STANDIN_MAC_QUERY_FAILS = 1 << 3,  // PacketRequest for the address fails
    STANDIN_OPEN_FAILS = 1 << 4,       // PacketOpenAdapter fails, GetLastError 5
    STANDIN_CAPTURE_REFUSED = 1 << 5,  // pcap_activate fails
};

struct standin_adapter_setup {
    const char *name;         // e.g. "\\Device\\NPF_{...}"
    const char *description;
    const char *mac;          // "02:00:5e:00:01:01"
    const char *ipv4;         // "198.18.1.1/24", or null for no IPv4 entry
    unsigned flags;           // standin_adapter_flags
    int buffer_limit;         // capture memory at most this many bytes; 0: as asked
};

// What the capture opened last on an adapter was asked for.  Its memory
// holds each waiting frame with a 20-byte header, in steps of 4 bytes, as
// Npcap's buffer does; a frame that finds no room is dropped and counted.
struct standin_capture_state {
    int open_captures;        // captures open on the adapter now
    int snaplen;
    int promisc;
    int timeout_ms;
    int buffer_size;
    int immediate;
    int nonblock;
    int mintocopy;            // -1 until set
    int filtered;             // 1 once the library's filter is installed: PPPoE
                              // Discovery frames for filter_dst or for every station
    unsigned char filter_dst[6];
};

// Forgets the segment (captures still open keep working on their own).
STANDIN_API void standin_reset(void);

// Adds an adapter; its index (from 0), or -1 when the setup is invalid.
STANDIN_API int standin_add_adapter(const struct standin_adapter_setup *setup);

// Wires a device to the adapter, in zmifsim's --device form
// ("ONSET,0012ABCD,02:00:5e:10:00:0a,no,198.18.1.20,255.255.255.0,198.18.1.255"
// with options such as ",late=1500").  0, or -1 when the text is invalid.
STANDIN_API int standin_add_device(int adapter, const char *device);

// Puts a frame on the adapter's wire now, as if it had just arrived.
STANDIN_API int standin_inject(int adapter, const uint8_t *frame, size_t len);

// Frames the library sent on the adapter, oldest first.
STANDIN_API int standin_sent_count(int adapter);
// Copies sent frame index into buffer; its length, or -1.
STANDIN_API int standin_sent_frame(int adapter, int index, uint8_t *buffer, size_t size);

STANDIN_API int standin_read_capture_state(int adapter, struct standin_capture_state *state);

// Captures and packet driver adapters open across the whole segment.
STANDIN_API void standin_open_handles(int *captures, int *adapters);

// Builds the segment from a description: entries separated by '|', each
//   adapter=NAME MAC IPV4/PREFIX     (a new adapter)
//   device=ZMIFSIM-DEVICE-TEXT       (a device on the last adapter)
// 0, or -1 when an entry is invalid (the segment is then empty).
STANDIN_API int standin_load_segment(const char *description);

#endif  // TESTS_WINDOWS_STANDIN_H
