// wpcap_standin.cpp - the stand-in wpcap.dll: the capture library calls the
// device link library makes, over the segment of the stand-in Packet.dll.
//
// It keeps the rules of the real library that the device link library
// relies on: settings are taken before activation only, reads with nothing
// waiting return 0 at once in non-blocking mode, and a capture's event
// (pcap_getevent) is signalled while frames wait.  The only filter it
// compiles is the library's own, which passes PPPoE Discovery frames for
// one MAC address or for every station.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "standin_driver.h"

namespace {

constexpr char kLibraryFilter[] = "ether proto 0x8863 and (ether dst %02x:%02x:%02x:%02x:%02x:%02x "
                                  "or ether broadcast)";
constexpr size_t kLargestFrame = 65536;

// The MAC address of the library's filter, written exactly as the library
// writes it; false for any other expression.
bool ReadLibraryFilter(const char *expression, unsigned char mac[6])
{
    unsigned b[6];
    if (std::sscanf(expression, "ether proto 0x8863 and (ether dst %2x:%2x:%2x:%2x:%2x:%2x",
                    &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) != 6)
        return false;
    char expected[128];
    std::snprintf(expected, sizeof expected, kLibraryFilter, b[0], b[1], b[2], b[3], b[4], b[5]);
    if (std::strcmp(expression, expected) != 0)
        return false;
    for (int i = 0; i < 6; i++)
        mac[i] = static_cast<unsigned char>(b[i]);
    return true;
}

}  // namespace

struct pcap {
    char device[512];
    bool activated;
    standin_capture_state settings;
    standin_capture *capture;
    char errbuf[PCAP_ERRBUF_SIZE];
    pcap_pkthdr header;
    uint8_t frame[kLargestFrame];
};

namespace {

int set_before_activation(pcap_t *p, int *setting, int value)
{
    if (p->activated)
        return PCAP_ERROR_ACTIVATED;
    *setting = value;
    return 0;
}

// Settings changed after activation reach the segment at once.
void settings_changed(pcap_t *p)
{
    if (p->capture != nullptr)
        standin_driver_update(p->capture, &p->settings);
}

}  // namespace

// Tells the tests that the wpcap.dll loaded from Npcap's folder is this one,
// not a capture library that reaches a real network.
extern "C" __declspec(dllexport) int standin_wpcap(void)
{
    return 1;
}

int pcap_findalldevs(pcap_if_t **devices, char *errbuf)
{
    return standin_driver_list(devices, errbuf);
}

void pcap_freealldevs(pcap_if_t *devices)
{
    standin_driver_free_list(devices);
}

pcap_t *pcap_create(const char *source, char *errbuf)
{
    pcap_t *p = static_cast<pcap_t *>(std::calloc(1, sizeof(pcap_t)));
    if (p == nullptr) {
        std::snprintf(errbuf, PCAP_ERRBUF_SIZE, "stand-in: out of memory");
        return nullptr;
    }
    std::snprintf(p->device, sizeof p->device, "%s", source);
    p->settings.snaplen = 262144;
    p->settings.timeout_ms = 0;
    p->settings.buffer_size = 1000000;
    p->settings.mintocopy = -1;
    return p;
}

int pcap_set_snaplen(pcap_t *p, int length)
{
    return set_before_activation(p, &p->settings.snaplen, length);
}

int pcap_set_promisc(pcap_t *p, int promiscuous)
{
    return set_before_activation(p, &p->settings.promisc, promiscuous);
}

int pcap_set_buffer_size(pcap_t *p, int bytes)
{
    return set_before_activation(p, &p->settings.buffer_size, bytes);
}

int pcap_set_timeout(pcap_t *p, int ms)
{
    return set_before_activation(p, &p->settings.timeout_ms, ms);
}

int pcap_set_immediate_mode(pcap_t *p, int immediate)
{
    return set_before_activation(p, &p->settings.immediate, immediate);
}

int pcap_activate(pcap_t *p)
{
    int no_such_device = 0;
    if (p->activated)
        return PCAP_ERROR_ACTIVATED;
    p->capture = standin_driver_open(p->device, &p->settings, &no_such_device, p->errbuf);
    if (p->capture == nullptr)
        return no_such_device ? PCAP_ERROR_NO_SUCH_DEVICE : PCAP_ERROR;
    p->activated = true;
    return 0;
}

int pcap_setnonblock(pcap_t *p, int nonblock, char *)
{
    p->settings.nonblock = nonblock != 0;
    settings_changed(p);
    return 0;
}

int pcap_setmintocopy(pcap_t *p, int bytes)
{
    if (!p->activated)
        return PCAP_ERROR_NOT_ACTIVATED;
    p->settings.mintocopy = bytes;
    settings_changed(p);
    return 0;
}

HANDLE pcap_getevent(pcap_t *p)
{
    return p->activated ? standin_driver_event(p->capture) : nullptr;
}

char *pcap_geterr(pcap_t *p)
{
    return p->errbuf;
}

const char *pcap_statustostr(int status)
{
    switch (status) {
    case PCAP_ERROR:
        return "Generic error";
    case PCAP_ERROR_ACTIVATED:
        return "The setting can't be changed after the pcap_t is activated";
    case PCAP_ERROR_NO_SUCH_DEVICE:
        return "No such device exists";
    case PCAP_ERROR_NOT_ACTIVATED:
        return "The pcap_t has not been activated";
    default:
        return "Unknown error";
    }
}

void pcap_perror(pcap_t *p, const char *prefix)
{
    std::fprintf(stderr, "%s: %s\n", prefix, p->errbuf);
}

void pcap_close(pcap_t *p)
{
    if (p->capture != nullptr)
        standin_driver_close(p->capture);
    std::free(p);
}

int pcap_compile(pcap_t *p, struct bpf_program *program, const char *expression, int,
                 bpf_u_int32)
{
    unsigned char mac[6];
    if (!ReadLibraryFilter(expression, mac)) {
        std::snprintf(p->errbuf, PCAP_ERRBUF_SIZE, "stand-in: unknown filter \"%s\"", expression);
        return PCAP_ERROR;
    }
    // The "program" is the address it admits besides broadcast.
    program->bf_len = 1;
    program->bf_insns = static_cast<bpf_insn *>(std::calloc(1, sizeof(bpf_insn) + sizeof mac));
    if (program->bf_insns == nullptr)
        return PCAP_ERROR;
    std::memcpy(program->bf_insns, mac, sizeof mac);
    return 0;
}

int pcap_setfilter(pcap_t *p, struct bpf_program *program)
{
    if (!p->activated || program->bf_insns == nullptr) {
        std::snprintf(p->errbuf, PCAP_ERRBUF_SIZE, "stand-in: no filter to set");
        return PCAP_ERROR;
    }
    p->settings.filtered = 1;
    std::memcpy(p->settings.filter_dst, program->bf_insns, sizeof p->settings.filter_dst);
    settings_changed(p);
    return 0;
}

void pcap_freecode(struct bpf_program *program)
{
    std::free(program->bf_insns);
    program->bf_insns = nullptr;
    program->bf_len = 0;
}

int pcap_sendpacket(pcap_t *p, const u_char *frame, int length)
{
    if (!p->activated || length <= 0) {
        std::snprintf(p->errbuf, PCAP_ERRBUF_SIZE, "stand-in: nothing to send");
        return PCAP_ERROR;
    }
    standin_driver_send(p->capture, frame, static_cast<size_t>(length));
    return 0;
}

int pcap_next_ex(pcap_t *p, struct pcap_pkthdr **header, const u_char **data)
{
    size_t len = 0;
    size_t wire_len = 0;
    if (!p->activated)
        return PCAP_ERROR_NOT_ACTIVATED;
    const size_t snaplen = static_cast<size_t>(p->settings.snaplen);
    int got = standin_driver_read(p->capture, p->frame, std::min(snaplen, kLargestFrame), &len,
                                  &wire_len);
    if (got == 0 && !p->settings.nonblock) {
        // A blocking read waits for a frame up to the read time-out.
        DWORD wait = p->settings.timeout_ms > 0 ? static_cast<DWORD>(p->settings.timeout_ms)
                                                : INFINITE;
        WaitForSingleObject(standin_driver_event(p->capture), wait);
        got = standin_driver_read(p->capture, p->frame, std::min(snaplen, kLargestFrame), &len,
                                  &wire_len);
    }
    if (got == 0)
        return 0;
    p->header.caplen = static_cast<bpf_u_int32>(len);
    p->header.len = static_cast<bpf_u_int32>(wire_len);
    FILETIME now;  // 100 ns steps since 1601
    GetSystemTimeAsFileTime(&now);
    const ULONGLONG us = ((static_cast<ULONGLONG>(now.dwHighDateTime) << 32 | now.dwLowDateTime) / 10) -
                         11644473600000000ULL;
    p->header.ts.tv_sec = static_cast<long>(us / 1000000);
    p->header.ts.tv_usec = static_cast<long>(us % 1000000);
    *header = &p->header;
    *data = p->frame;
    return 1;
}

int pcap_stats(pcap_t *p, struct pcap_stat *stats)
{
    if (!p->activated) {
        std::snprintf(p->errbuf, PCAP_ERRBUF_SIZE, "stand-in: not activated");
        return PCAP_ERROR_NOT_ACTIVATED;
    }
    unsigned received = 0;
    unsigned dropped = 0;
    standin_driver_counts(p->capture, &received, &dropped);
    std::memset(stats, 0, sizeof *stats);
    stats->ps_recv = received;
    stats->ps_drop = dropped;
    return 0;
}
