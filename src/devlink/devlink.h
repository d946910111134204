/*
 * devlink.h - public interface of the ZELMOR device link library.
 *
 * The library finds ZELMOR devices on the workstation's Ethernet segments
 * and sends them new IP settings.  It speaks raw Ethernet frames shaped as
 * PPPoE Discovery packets, so a device needs no usable IP address to be
 * found or configured.
 *
 * The library is single-threaded and not re-entrant: call it from one
 * thread only.  Results follow one rule: a count or 0 on success, -1 on
 * failure.
 */
#ifndef DEVLINK_H
#define DEVLINK_H

#include <stdint.h>

/*
 * One discovered device, in text form.  Every text is NUL-terminated and
 * the bytes behind the terminator are zero.
 */
struct device_info {
    char product[17];   /* product name, at most 16 characters */
    char serial[9];     /* serial number, 8 upper-case hex digits */
    char mac[18];       /* MAC address, "aa:bb:cc:dd:ee:ff" (lower case) */
    int32_t dhcp;       /* 1 when the device uses DHCP, else 0 */
    char ip[16];        /* IPv4 address, dotted decimal */
    char netmask[16];   /* network mask, dotted decimal */
    char broadcast[16]; /* broadcast address, dotted decimal */
};

/* ---- Diagnostic messages ------------------------------------------------
 *
 * Levels: -1 error, 0 notice, 1 progress, 2 detail, 3 per-frame trace,
 * 5 wait trace.  Smaller is more important; every negative level counts
 * as an error.
 */

/* A message sink receives the level and the formatted, NUL-terminated text. */
typedef void (*log_callback)(int level, const char *text);

/*
 * Formats a message (printf rules, cut at 1023 characters) and hands it to
 * the current sink.  No prefix, no line end is added.
 */
void log_message(int level, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

/* Installs the sink for all later messages; null restores default_log_sink. */
void set_log_callback(log_callback sink);

/* Default sink: errors (level < 0) to standard error, the rest to standard
 * output, text written unchanged. */
void default_log_sink(int level, const char *text);

/* ---- Start-up ------------------------------------------------------------ */

/*
 * Starts the system's sockets layer, which some systems need before any
 * network call.  Call once at program start.  Returns 0 on success, -1 on
 * failure.
 */
int start_sockets(void);

/* ---- Discovery ------------------------------------------------------------ */

/*
 * Opens every usable Ethernet adapter afresh, broadcasts one discovery
 * request on each and collects the devices' offers until the segment has
 * been quiet for five seconds.
 *
 * Stores a new array of device records (newest offer first), or null when
 * no device answered, through devices.  The caller owns the array and
 * releases it with free_device_list; it must release its previous array
 * before calling.  Returns the number of devices, or -1 when devices is
 * null or no usable adapter exists (the pointer is then left untouched).
 * The adapters stay open for poll_device_answer and configure_device.
 */
int discover_devices(struct device_info **devices);

/*
 * Takes at most one device that answered after the scan, without waiting.
 * Returns 1 when a record was appended to the array (which may have moved;
 * *devices and *count are updated), 0 when nothing new arrived.
 */
int poll_device_answer(struct device_info **devices, int *count);

/*
 * Releases a device array made by discover_devices or poll_device_answer.
 * Accepts null.  Does not reset the caller's pointer.  Always returns 0.
 */
int free_device_list(struct device_info **devices);

/*
 * Forgets the offers of the last scan and closes every adapter.  Safe to
 * call when no scan has ever run.
 */
void close_interfaces(void);

/*
 * Choices for a scan beyond what discover_devices does.  A zeroed record
 * means: every usable adapter, a five-second quiet period.
 */
struct scan_options {
    const char *const *interfaces; /* adapter names to use; null: all */
    int interface_count;           /* entries in interfaces */
    int quiet_ms;                  /* quiet period that ends a scan; 0: 5000 */
};

/*
 * discover_devices with options: only the named adapters are opened (and
 * so used for late answers and configuration requests too), and the scan
 * ends after options->quiet_ms without an answer.  A null options pointer
 * is the same as discover_devices.  Results as discover_devices.
 */
int discover_devices_with(struct device_info **devices, const struct scan_options *options);

/* ---- Configuration -------------------------------------------------------- */

/*
 * Sends the device named by the record's serial (and MAC) its new IP
 * settings: DHCP when dhcp is non-zero, otherwise the static ip and
 * netmask.  An empty broadcast is derived from ip and netmask; a netmask
 * of 0.0.0.0 becomes 255.255.255.0.  The device must have answered the
 * last scan or a later poll.
 *
 * Returns 0 once the request frame was handed to the adapter, -1 when a
 * text is invalid, no address is given without DHCP, the device is
 * unknown or the frame could not be sent.  Nothing is awaited: a new scan
 * shows whether the device took the settings.
 */
int configure_device(struct device_info *device);

#endif /* DEVLINK_H */
