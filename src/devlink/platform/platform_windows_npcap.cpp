/*
 * platform_windows_npcap.cpp - Npcap, bound at run time (Windows only).
 *
 * The program is not linked with wpcap.dll or Packet.dll, so that it
 * starts, and answers --help and --version, on a machine without Npcap.
 * The first call that needs the capture library loads both from Npcap's
 * own folder, System32\Npcap, by their full paths (the folder, not the
 * search path, decides which capture library is used; wpcap.dll finds
 * Packet.dll beside itself).  A failed load is tried again at the next
 * call, so installing Npcap while the program runs is enough.
 *
 * The capture library's functions that the library calls are defined
 * here, with the declarations of its public header, as forwarders to the
 * loaded wpcap.dll: the rest of the library calls them as on Linux.  The
 * two that come first on every path, pcap_findalldevs and pcap_create,
 * load Npcap and fail with the reason when it is missing; every other one
 * needs a handle or list that only a loaded wpcap.dll can have made.
 */
#include <winsock2.h>
#include <windows.h>
#include <pcap/pcap.h>
#include <stdio.h>
#include <string.h>

#include "platform.h"
#include "platform_windows.h"

#define NPCAP_FOLDER   L"\\Npcap\\"
#define NPCAP_ADVICE   "install Npcap from https://npcap.com/"
#define PATH_TEXT_SIZE (3 * MAX_PATH) /* a path in UTF-8 */

/* The functions of wpcap.dll the library calls, null while not bound. */
static struct {
    int (*findalldevs)(pcap_if_t **, char *);
    void (*freealldevs)(pcap_if_t *);
    pcap_t *(*create)(const char *, char *);
    int (*set_snaplen)(pcap_t *, int);
    int (*set_promisc)(pcap_t *, int);
    int (*set_buffer_size)(pcap_t *, int);
    int (*set_timeout)(pcap_t *, int);
    int (*set_immediate_mode)(pcap_t *, int);
    int (*activate)(pcap_t *);
    int (*setnonblock)(pcap_t *, int, char *);
    int (*setmintocopy)(pcap_t *, int);
    HANDLE (*getevent)(pcap_t *);
    char *(*geterr)(pcap_t *);
    const char *(*statustostr)(int);
    void (*close)(pcap_t *);
    int (*compile)(pcap_t *, struct bpf_program *, const char *, int, bpf_u_int32);
    int (*setfilter)(pcap_t *, struct bpf_program *);
    void (*freecode)(struct bpf_program *);
    int (*sendpacket)(pcap_t *, const u_char *, int);
    int (*next_ex)(pcap_t *, struct pcap_pkthdr **, const u_char **);
    int (*stats)(pcap_t *, struct pcap_stat *);
} wpcap;

static struct packet_driver packet;
static HMODULE wpcap_module;
static HMODULE packet_module;
static int bound;

/* ---- Texts for the reason ------------------------------------------------ */

static void utf8_of(const wchar_t *text, char *out, size_t size)
{
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, out, (int)size, NULL, NULL) == 0)
        snprintf(out, size, "?");
}

/* The system's text for an error code, without its closing period. */
static void system_error_text(DWORD code, char *text, size_t size)
{
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  NULL, code, 0, text, (DWORD)size, NULL);

    while (length > 0 && strchr(" .\r\n", text[length - 1]) != NULL)
        length--;
    text[length] = '\0';
    if (length == 0)
        snprintf(text, size, "no description");
}

/* ---- Loading ------------------------------------------------------------- */

/* System32\Npcap\file in path (count characters); 0, or -1 when it does not fit. */
static int npcap_path(const wchar_t *file, wchar_t *path, size_t count)
{
    UINT length = GetSystemDirectoryW(path, (UINT)count);

    if (length == 0 || length >= count)
        return -1;
    if (length + wcslen(NPCAP_FOLDER) + wcslen(file) >= count)
        return -1;
    wcscat(path, NPCAP_FOLDER);
    wcscat(path, file);
    return 0;
}

static int load_module(const wchar_t *file, HMODULE *module, char *reason, size_t size)
{
    wchar_t path[MAX_PATH];
    char path_text[PATH_TEXT_SIZE];
    char error_text[160];
    DWORD old_mode = 0;
    DWORD code;

    if (npcap_path(file, path, MAX_PATH) != 0) {
        snprintf(reason, size, "Npcap is not installed: the System32 folder was not found; "
                 NPCAP_ADVICE);
        return -1;
    }
    /* No message box from the system about a damaged file: the reason says it. */
    SetThreadErrorMode(SEM_FAILCRITICALERRORS, &old_mode);
    *module = LoadLibraryExW(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    code = GetLastError();
    SetThreadErrorMode(old_mode, NULL);
    if (*module != NULL)
        return 0;

    utf8_of(path, path_text, sizeof path_text);
    system_error_text(code, error_text, sizeof error_text);
    snprintf(reason, size, "Npcap is not installed: %s could not be loaded (error %lu: %s); "
             NPCAP_ADVICE, path_text, (unsigned long)code, error_text);
    return -1;
}

/*
 * Sets api.field to the module's function, through the one function
 * pointer type that converts to every other without a warning.  Makes the
 * enclosing function return the symbol's name when the module lacks it.
 */
#define BIND_OR_RETURN(api, field, module, symbol)                                    \
    do {                                                                              \
        (api).field = (decltype((api).field))(void (*)(void))GetProcAddress(module,   \
                                                                           symbol);  \
        if ((api).field == NULL)                                                      \
            return symbol;                                                            \
    } while (0)

/* Binds every function; null, or the name of the first one missing. */
static const char *bind_functions(void)
{
    BIND_OR_RETURN(wpcap, findalldevs, wpcap_module, "pcap_findalldevs");
    BIND_OR_RETURN(wpcap, freealldevs, wpcap_module, "pcap_freealldevs");
    BIND_OR_RETURN(wpcap, create, wpcap_module, "pcap_create");
    BIND_OR_RETURN(wpcap, set_snaplen, wpcap_module, "pcap_set_snaplen");
    BIND_OR_RETURN(wpcap, set_promisc, wpcap_module, "pcap_set_promisc");
    BIND_OR_RETURN(wpcap, set_buffer_size, wpcap_module, "pcap_set_buffer_size");
    BIND_OR_RETURN(wpcap, set_timeout, wpcap_module, "pcap_set_timeout");
    BIND_OR_RETURN(wpcap, set_immediate_mode, wpcap_module, "pcap_set_immediate_mode");
    BIND_OR_RETURN(wpcap, activate, wpcap_module, "pcap_activate");
    BIND_OR_RETURN(wpcap, setnonblock, wpcap_module, "pcap_setnonblock");
    BIND_OR_RETURN(wpcap, setmintocopy, wpcap_module, "pcap_setmintocopy");
    BIND_OR_RETURN(wpcap, getevent, wpcap_module, "pcap_getevent");
    BIND_OR_RETURN(wpcap, geterr, wpcap_module, "pcap_geterr");
    BIND_OR_RETURN(wpcap, statustostr, wpcap_module, "pcap_statustostr");
    BIND_OR_RETURN(wpcap, close, wpcap_module, "pcap_close");
    BIND_OR_RETURN(wpcap, compile, wpcap_module, "pcap_compile");
    BIND_OR_RETURN(wpcap, setfilter, wpcap_module, "pcap_setfilter");
    BIND_OR_RETURN(wpcap, freecode, wpcap_module, "pcap_freecode");
    BIND_OR_RETURN(wpcap, sendpacket, wpcap_module, "pcap_sendpacket");
    BIND_OR_RETURN(wpcap, next_ex, wpcap_module, "pcap_next_ex");
    BIND_OR_RETURN(wpcap, stats, wpcap_module, "pcap_stats");
    BIND_OR_RETURN(packet, open_adapter, packet_module, "PacketOpenAdapter");
    BIND_OR_RETURN(packet, request, packet_module, "PacketRequest");
    BIND_OR_RETURN(packet, close_adapter, packet_module, "PacketCloseAdapter");
    return NULL;
}

static void report_missing_function(const char *symbol, char *reason, size_t size)
{
    HMODULE module = strncmp(symbol, "pcap_", 5) == 0 ? wpcap_module : packet_module;
    wchar_t path[MAX_PATH];
    char path_text[PATH_TEXT_SIZE];

    if (GetModuleFileNameW(module, path, MAX_PATH) == 0)
        wcscpy(path, L"the capture library");
    utf8_of(path, path_text, sizeof path_text);
    snprintf(reason, size, "Npcap is not installed: %s has no %s (an older or another "
             "capture library); " NPCAP_ADVICE, path_text, symbol);
}

static void unload(void)
{
    memset(&wpcap, 0, sizeof wpcap);
    memset(&packet, 0, sizeof packet);
    if (packet_module != NULL)
        FreeLibrary(packet_module);
    if (wpcap_module != NULL)
        FreeLibrary(wpcap_module);
    packet_module = NULL;
    wpcap_module = NULL;
}

int npcap_bind(char *reason, size_t size)
{
    const char *missing;

    if (bound)
        return 0;
    /* wpcap.dll first: when Npcap is missing, the reason names the file people know. */
    if (load_module(L"wpcap.dll", &wpcap_module, reason, size) != 0)
        goto fail;
    if (load_module(L"Packet.dll", &packet_module, reason, size) != 0)
        goto fail;
    missing = bind_functions();
    if (missing != NULL) {
        report_missing_function(missing, reason, size);
        goto fail;
    }
    bound = 1;
    return 0;

fail:
    unload();
    return -1;
}

const struct packet_driver *npcap_packet_driver(void)
{
    return bound ? &packet : NULL;
}

int plat_capture_library_ready(char *reason, size_t size)
{
    return npcap_bind(reason, size);
}

/* ---- The capture library's functions, forwarded -------------------------- */

int pcap_findalldevs(pcap_if_t **devices, char *errbuf)
{
    if (npcap_bind(errbuf, PCAP_ERRBUF_SIZE) != 0)
        return -1;
    return wpcap.findalldevs(devices, errbuf);
}

pcap_t *pcap_create(const char *source, char *errbuf)
{
    if (npcap_bind(errbuf, PCAP_ERRBUF_SIZE) != 0)
        return NULL;
    return wpcap.create(source, errbuf);
}

void pcap_freealldevs(pcap_if_t *devices)
{
    wpcap.freealldevs(devices);
}

int pcap_set_snaplen(pcap_t *capture, int length)
{
    return wpcap.set_snaplen(capture, length);
}

int pcap_set_promisc(pcap_t *capture, int promiscuous)
{
    return wpcap.set_promisc(capture, promiscuous);
}

int pcap_set_buffer_size(pcap_t *capture, int bytes)
{
    return wpcap.set_buffer_size(capture, bytes);
}

int pcap_set_timeout(pcap_t *capture, int ms)
{
    return wpcap.set_timeout(capture, ms);
}

int pcap_set_immediate_mode(pcap_t *capture, int immediate)
{
    return wpcap.set_immediate_mode(capture, immediate);
}

int pcap_activate(pcap_t *capture)
{
    return wpcap.activate(capture);
}

int pcap_setnonblock(pcap_t *capture, int nonblock, char *errbuf)
{
    return wpcap.setnonblock(capture, nonblock, errbuf);
}

int pcap_setmintocopy(pcap_t *capture, int bytes)
{
    return wpcap.setmintocopy(capture, bytes);
}

HANDLE pcap_getevent(pcap_t *capture)
{
    return wpcap.getevent(capture);
}

char *pcap_geterr(pcap_t *capture)
{
    return wpcap.geterr(capture);
}

const char *pcap_statustostr(int status)
{
    return wpcap.statustostr(status);
}

void pcap_close(pcap_t *capture)
{
    wpcap.close(capture);
}

int pcap_compile(pcap_t *capture, struct bpf_program *program, const char *expression,
                 int optimize, bpf_u_int32 netmask)
{
    return wpcap.compile(capture, program, expression, optimize, netmask);
}

int pcap_setfilter(pcap_t *capture, struct bpf_program *program)
{
    return wpcap.setfilter(capture, program);
}

void pcap_freecode(struct bpf_program *program)
{
    wpcap.freecode(program);
}

int pcap_sendpacket(pcap_t *capture, const u_char *frame, int length)
{
    return wpcap.sendpacket(capture, frame, length);
}

int pcap_next_ex(pcap_t *capture, struct pcap_pkthdr **header, const u_char **data)
{
    return wpcap.next_ex(capture, header, data);
}

int pcap_stats(pcap_t *capture, struct pcap_stat *stats)
{
    return wpcap.stats(capture, stats);
}
