/*
 * platform_capture.cpp - opening a capture: the steps that are the same on
 * every platform, in the capture library's portable calls only.  Each
 * platform file adds its own steps after activation.
 */
#include <stdio.h>

#include "platform.h"
#include "platform_capture.h"

void plat_capture_reason(char *errbuf, pcap_t *handle, int status)
{
    const char *text = pcap_geterr(handle);

    /* Some activation failures leave the handle's text empty. */
    if (text == NULL || text[0] == '\0')
        text = pcap_statustostr(status);
    snprintf(errbuf, PCAP_ERRBUF_SIZE, "%s", text);
}

/* Sets what must be set before activation; 0 on success. */
static int set_capture_options(pcap_t *handle, int buffer_bytes, int immediate)
{
    if (pcap_set_snaplen(handle, CAPTURE_SNAPSHOT_LEN) != 0)
        return -1;
    if (pcap_set_promisc(handle, 0) != 0)
        return -1;
    if (pcap_set_buffer_size(handle, buffer_bytes) != 0)
        return -1;
    if (pcap_set_timeout(handle, CAPTURE_READ_TIMEOUT_MS) != 0)
        return -1;
    if (pcap_set_immediate_mode(handle, immediate ? 1 : 0) != 0)
        return -1;
    return 0;
}

int plat_activate_capture(const char *name, int buffer_bytes, int immediate, pcap_t **capture,
                          char *errbuf)
{
    pcap_t *handle;
    int status;
    int result = PLAT_CAPTURE_FAILED;

    *capture = NULL;
    errbuf[0] = '\0';
    /* Without Npcap on Windows the reason says so ("Npcap is not installed: ..."). */
    handle = pcap_create(name, errbuf);
    if (handle == NULL)
        return PLAT_CAPTURE_FAILED;

    if (set_capture_options(handle, buffer_bytes, immediate) != 0) {
        snprintf(errbuf, PCAP_ERRBUF_SIZE, "capture options refused");
        goto fail;
    }
    status = pcap_activate(handle);
    if (status < 0) {
        plat_capture_reason(errbuf, handle, status);
        if (status == PCAP_ERROR_PERM_DENIED)
            result = PLAT_CAPTURE_NO_PERMISSION;
        goto fail;
    }
    *capture = handle;
    return PLAT_CAPTURE_OK;

fail:
    pcap_close(handle);
    return result;
}
