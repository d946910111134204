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

#include <stddef.h>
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
#if defined(__MINGW_PRINTF_FORMAT)
    /* MinGW: checked against the printf the build uses (its own C99 one
       with __USE_MINGW_ANSI_STDIO, otherwise the system's). */
    __attribute__((format(__MINGW_PRINTF_FORMAT, 2, 3)))
#elif defined(__GNUC__)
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

/*
 * Our extension.  Whether the capture library can be used.  On Windows
 * the library loads Npcap (wpcap.dll and Packet.dll from Npcap's folder in
 * System32) at run time, so that a program starts without it; elsewhere
 * the capture library is linked and always ready.  Returns 0 when ready;
 * -1 otherwise, with a one-line reason in reason (size bytes), which
 * begins "Npcap is not installed: ".  A scan without the capture library
 * fails and logs the same reason.
 */
int capture_library_ready(char *reason, size_t size);

/* ---- Discovery ------------------------------------------------------------ */

/*
 * Opens every usable Ethernet adapter afresh, broadcasts one discovery
 * request on each and collects the devices' offers until the segment has
 * been quiet for five seconds, or for at most 30 seconds while answers
 * keep coming (see scan_begin).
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
 * *devices and *count are updated), 0 when nothing new arrived.  Returns 0
 * at once, without a message, while no adapter is open (no scan, or a
 * failed one) and while a step-wise scan runs (scan_step hands its devices
 * over).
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
 * ends after options->quiet_ms without an answer (or at its limit, see
 * scan_begin).  A null options pointer is the same as discover_devices.
 * Results as discover_devices.
 */
int discover_devices_with(struct device_info **devices, const struct scan_options *options);

/* ---- Step-wise scan (our extension) ----------------------------------------
 *
 * The scan of discover_devices_with cut into steps, for a caller that runs
 * an event loop: scan_begin opens the adapters and broadcasts the request,
 * each scan_step waits at most as long as it is told and hands over each
 * new device as it arrives, scan_cancel ends the scan early.  The scan
 * ends by itself after the quiet period without a frame addressed to one
 * of our adapters, and at the latest at its limit: the larger of 30
 * seconds and six quiet periods after scan_begin, even while such frames
 * keep arriving (the limit is written at level 1; later offers are taken
 * by poll_device_answer like any late answer).  discover_devices and
 * discover_devices_with are loops over these steps.
 *
 * After a scan, running or ended, the adapters stay open and its devices
 * known, for poll_device_answer and configure_device, exactly as after
 * discover_devices.  close_interfaces forgets the scan.
 */

/* Where a scan stands (scan_status.state). */
enum scan_state {
    SCAN_IDLE = 0,        /* no scan since start-up or close_interfaces */
    SCAN_RUNNING,         /* begun, not ended */
    SCAN_ENDED_QUIET,     /* the quiet period passed without an answer */
    SCAN_ENDED_LIMIT,     /* the limit was reached while answers came */
    SCAN_ENDED_CANCELLED, /* scan_cancel ended it */
    SCAN_ENDED_FAILED     /* see scan_status.failure */
};

/* Why a scan failed (scan_status.failure); scan_status.detail names what. */
enum scan_failure {
    SCAN_FAILURE_NONE = 0,
    SCAN_FAILURE_NO_ADAPTER,    /* no Ethernet adapter besides loopbacks
                                   (among the chosen ones); detail empty */
    SCAN_FAILURE_NO_IPV4,       /* Ethernet adapters exist, none with a usable
                                   IPv4 address; detail: their names,
                                   separated by ", " */
    SCAN_FAILURE_NO_PERMISSION, /* the process may not capture; detail:
                                   the adapter refused */
    SCAN_FAILURE_CAPTURE,       /* a capture failed otherwise; detail:
                                   "adapter: capture library's text" */
    SCAN_FAILURE_ENUMERATION,   /* the adapter list could not be read;
                                   detail: the capture library's text */
    SCAN_FAILURE_WAIT           /* waiting for answers failed after the
                                   request was sent (devices found until
                                   then are kept); detail: the system's text */
};

#define SCAN_DETAIL_LEN 256

/* The state of the current or last scan, as scan_get_status reports it. */
struct scan_status {
    int state;                    /* enum scan_state */
    int failure;                  /* enum scan_failure; NONE unless failed */
    char detail[SCAN_DETAIL_LEN]; /* see enum scan_failure; "" when none */
    int found;                    /* devices this scan has handed over */
    int ms_left;                  /* while running: milliseconds until the scan
                                     ends unless another answer arrives (never
                                     past the limit); otherwise 0 */
    unsigned long dropped;        /* frames the adapters' captures had to drop
                                     (capture memory full) since scan_begin:
                                     the list may then be incomplete.  Counted
                                     until the scan ended. */
};

/* Results of scan_step. */
#define SCAN_STEP_NOTHING 0 /* nothing new within the step; still running */
#define SCAN_STEP_DEVICE  1 /* *device holds a new device; call again soon */
#define SCAN_STEP_ENDED   2 /* the scan has ended, in this step or before,
                               or none was begun: see scan_get_status */

/*
 * Begins a scan as discover_devices_with does (a null options pointer: as
 * discover_devices): forgets the previous scan's offers (a running scan
 * ends), opens the adapters afresh and broadcasts the discovery request.
 * Returns 0 when the scan runs, -1 when no adapter could be used; the
 * scan has then ended as SCAN_ENDED_FAILED with the reason in
 * scan_status.  The adapter names in options must stay valid until
 * scan_begin returns.
 */
int scan_begin(const struct scan_options *options);

/*
 * Advances a running scan by at most max_wait_ms milliseconds (0: only
 * what has already arrived; less than 0 counts as 0): waits for frames,
 * reads them and returns as soon as one brings a new device, whose record
 * is copied to *device (unless device is null).  Never waits past the
 * scan's end.  Returns SCAN_STEP_DEVICE, SCAN_STEP_NOTHING or
 * SCAN_STEP_ENDED; the step that finds the scan's end returns
 * SCAN_STEP_ENDED, and so does every later one.
 */
int scan_step(int max_wait_ms, struct device_info *device);

/*
 * Ends a running scan now (SCAN_ENDED_CANCELLED), keeping the devices found
 * and the adapters open.  Does nothing when no scan runs.
 */
void scan_cancel(void);

/* Fills *status with the state of the current or last scan. */
void scan_get_status(struct scan_status *status);

/*
 * Stores a new array of the devices the current or last scan found so far,
 * newest offer first as discover_devices gives them (null when none),
 * through devices; the caller owns it as an array of discover_devices
 * (free_device_list, poll_device_answer).  Returns the number of records,
 * or -1 when devices is null or no scan has run since start-up or
 * close_interfaces (the pointer is then left untouched).
 */
int scan_device_list(struct device_info **devices);

/*
 * Writes the cause of a failed scan and its remedy as one line of text
 * (no line end, starting in lower case, e.g. "no permission to capture
 * frames on eth0: ..."), cut to size bytes with the terminator.  The
 * programs show it as it is, so they tell the same cause in the same
 * words.  Returns 0, or -1 (text empty when size > 0) when the status is
 * not a failure.
 */
int scan_failure_text(const struct scan_status *status, char *text, int size);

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
