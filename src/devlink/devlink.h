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
    const char *const *adapters; /* adapter names to use; null: all.  A
                                    named adapter needs no IPv4 address
                                    (see "Adapters" below) */
    int adapter_count;           /* entries in adapters */
    int quiet_ms;                  /* quiet period that ends a scan; 0: 5000 */
};

/*
 * Our extension.  Fills *options for a scan of the count adapters named in
 * names (count 0 or names null: every usable adapter) with a quiet period
 * of quiet_ms (0: the library's five seconds).  The names must stay valid
 * while the options are used.
 */
void set_scan_options(struct scan_options *options, const char *const *names, int count,
                      int quiet_ms);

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
    SCAN_ENDED_FAILED,    /* see scan_status.failure */
    SCAN_ENDED_ADAPTERS_LOST /* every adapter disappeared or went down
                                during the scan (see scan_status.lost);
                                the devices found until then are kept */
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
    int adapters;                 /* adapters the scan listens on (0 before a
                                     scan and after a failed one) */
    int lost;                     /* adapters that could no longer be read
                                     during the scan (they disappeared or
                                     went down): the list may then be
                                     incomplete.  Such an adapter is said
                                     once, and neither read nor waited on
                                     again until the next scan; with none
                                     left the scan ends. */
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
 * Our extension.  scan_step, and with a device the adapter it answered on
 * into *adapter (unless adapter is null; zeroed when the step brings no
 * device): what device_adapter would find for it, without looking it up.
 */
int scan_step_with(int max_wait_ms, struct device_info *device, struct adapter_info *adapter);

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

/*
 * Writes the warning a scan whose captures dropped frames, or whose
 * adapters could no longer be read, calls for (its list may miss
 * devices), as one line of text like scan_failure_text (e.g. "the capture
 * dropped 12 frames during the scan: ..."), cut to size bytes with the
 * terminator.  Returns 0, or -1 (text empty when size > 0) when the status
 * counts neither.
 */
int scan_warning_text(const struct scan_status *status, char *text, int size);

/* ---- Adapters (our extension) ---------------------------------------------
 *
 * What the library makes of the workstation's adapters: the adapter each
 * device of the last scan answered on, and every adapter the capture
 * library lists with the reason a scan would not use it.
 *
 * The rule a scan follows: loopback adapters and adapters that are not
 * Ethernet (no Ethernet address) are never used; when scan_options names
 * adapters, only those are used, and a named adapter needs no IPv4 address
 * (discovery and set-up frames carry none); otherwise every Ethernet
 * adapter with an IPv4 address is used.  The process also needs the right
 * to capture on it.
 */

/* Why a scan would not use an adapter (adapter_info.use). */
enum adapter_use {
    ADAPTER_USED = 0,          /* a scan uses it */
    ADAPTER_LOOPBACK,          /* a loopback adapter */
    ADAPTER_NOT_ETHERNET,      /* no Ethernet address: a pseudo-adapter
                                  ("any", netfilter queues) or another kind
                                  of link (tunnels, CAN, ...) */
    ADAPTER_NOT_CHOSEN,        /* adapters were named, this one was not */
    ADAPTER_NO_IPV4,           /* no IPv4 address, and not named */
    ADAPTER_NO_PERMISSION,     /* the process may not capture on it */
    ADAPTER_CAPTURE_FAILED,    /* its capture failed otherwise; see detail */
    ADAPTER_TABLE_FULL         /* more usable adapters than a scan takes (16) */
};

/*
 * Whether an adapter has a link (adapter_info.link), as the capture
 * library tells when it lists the adapters.
 */
enum adapter_link {
    ADAPTER_LINK_UNKNOWN = 0, /* the system does not tell */
    ADAPTER_LINK_UP,          /* connected: a cable to a powered peer */
    ADAPTER_LINK_DOWN,        /* no link: no cable, a peer that is off, or
                                 the adapter itself switched off */
    ADAPTER_LINK_NONE         /* no link to have: a pseudo-adapter ("any",
                                 nflog, nfqueue, dbus-system, bluetooth-
                                 monitor, ...) or the loopback */
};

#define ADAPTER_NAME_LEN 264
/* Bytes of an adapter's friendly name and of its description, in UTF-8. */
#define ADAPTER_LABEL_LEN 128

/* One adapter, in text form.  Every text is NUL-terminated. */
struct adapter_info {
    char name[ADAPTER_NAME_LEN];  /* the capture library's name ("eth0") */
    char mac[18];                 /* "aa:bb:cc:dd:ee:ff", "" when it has none */
    int has_ipv4;                 /* 1 when it has an IPv4 address */
    char ip[16];                  /* its IPv4 address, "" without one */
    char netmask[16];             /* its mask, "" without an address */
    int prefix_len;               /* one-bits of the mask, 0..32; 0 without
                                     an address */
    int use;                      /* enum adapter_use */
    char detail[SCAN_DETAIL_LEN]; /* ADAPTER_CAPTURE_FAILED: the capture
                                     library's text; "" otherwise */
    int link;                     /* enum adapter_link (our extension) */
    /*
     * Our extension: the adapter as the system shows it to people, where
     * that is not name (Windows: "Ethernet 2", and "Intel(R) Ethernet
     * Connection I219-V"); "" otherwise.  Programs keep name.
     */
    char friendly[ADAPTER_LABEL_LEN];
    char description[ADAPTER_LABEL_LEN];
};

/*
 * Fills *adapter with the adapter the device of the record answered on
 * (found by the record's serial and MAC among the devices of the last scan
 * and its late answers), as it was when the scan opened it; use is
 * ADAPTER_USED.  Returns 0, or -1 (the record zeroed) when an argument is
 * null or no such device answered.  Valid until the next scan or
 * close_interfaces.
 */
int device_adapter(const struct device_info *device, struct adapter_info *adapter);

/*
 * Words the adapter for people, cut to size bytes with the terminator:
 * "eth0, 198.18.0.1/24", or "eth0, no IPv4 address"; an adapter with a
 * friendly name by that name and its description: "Ethernet 2 (Intel(R)
 * Ethernet Connection I219-V), 198.18.0.1/24".  Returns 0, or -1 when an
 * argument is null or size is not positive.
 */
int adapter_text(const struct adapter_info *adapter, char *text, int size);

/*
 * What adapter_info.use means, in a few words without capital or full
 * stop: "used", "loopback", "not Ethernet", "not chosen", "no IPv4
 * address", "no capture permission", "capture failed", "adapter table
 * full"; "unknown" for any other value.  A static text.
 */
const char *adapter_use_text(int use);

/*
 * Our extension.  What adapter_info.link means, one word: "up", "down",
 * "none" (a pseudo-adapter or the loopback) or "unknown" (also for any
 * other value).  A static text.
 */
const char *adapter_link_text(int link);

/*
 * Our extension.  The adapter's name for people: its friendly name where
 * it has one ("Ethernet 2"), else its name ("eth0").  A text of the record.
 */
const char *adapter_shown_name(const struct adapter_info *adapter);

/*
 * Our extension.  Stores a new array of the adapters the current or last
 * scan listens on, in the order it took them, as they were when it opened
 * them (use is ADAPTER_USED; link as the capture library told then), or
 * null when there is none (no scan, a failed one, close_interfaces).
 * The caller releases it with free_adapter_list.  Returns the number of
 * adapters, or -1 when adapters is null (or memory ran out).
 */
int scan_adapter_list(struct adapter_info **adapters);

/*
 * Our extension.  Names each adapter of the current or last scan that has
 * no link (ADAPTER_LINK_DOWN), one line each, "zmeth0: no link: is the
 * cable plugged in?", the lines separated by '\n' without one after the
 * last, as far as they fit whole in size bytes with the terminator.  The
 * programs show it when a scan found no device, so that a pulled cable is
 * not taken for a segment without devices.  Returns the number of such
 * adapters (text "" when 0), or -1 when text is null or size is not
 * positive.
 */
int scan_link_text(char *text, int size);

/*
 * Lists every adapter the capture library sees, in its order, with the
 * reason a scan with these options (only adapters counts; null: no
 * adapter named) would not use it.  To tell whether capturing is allowed
 * it opens each adapter's capture for a moment; it sends nothing and
 * leaves the adapters of the last scan, and the scan itself, untouched.
 *
 * Stores a new array (null when no adapter is listed) through adapters;
 * the caller releases it with free_adapter_list.  Returns the number of
 * adapters, or -1 when adapters is null or the list cannot be read (the
 * capture library's text is then logged as an error).
 */
int list_adapters(const struct scan_options *options, struct adapter_info **adapters);

/* Releases an array of list_adapters.  Accepts null.  Always returns 0. */
int free_adapter_list(struct adapter_info **adapters);

/* ---- Checks before a set-up (our extension) --------------------------------
 *
 * One set of rules for every program that sends devices new settings, so
 * that each refuses, warns and asks about the same requests in the same
 * words.  Call check_setup with the record configure_device will be given,
 * before configure_device:
 *
 *   SETUP_REFUSED  never send: an address or mask that cannot be read, or
 *                  an address no device can use: 0.0.0.0/8, loopback,
 *                  multicast, reserved, and for a mask of /30 or shorter
 *                  the network and the broadcast address of the mask
 *                  (/31 and /32 have none); also a device unknown to the
 *                  last scan;
 *   SETUP_CONFLICT send only when the user insists: another device of the
 *                  last scan (or a later answer) reports the address, or
 *                  it is the address of the adapter the device answered on;
 *   SETUP_WARNING  send only when the user insists: the address lies
 *                  outside the subnet of the adapter the device answered on,
 *                  so that the device will not be reachable by IP from this
 *                  workstation; or the workstation's address on that
 *                  adapter lies outside the device's new subnet (a mask too
 *                  narrow for both), so that the device will not reach the
 *                  workstation; or a broadcast address is given that is not
 *                  the one of the new address and mask;
 *   SETUP_OK       send.
 *
 * A request for DHCP is only checked for the device being known.
 */

/* Verdicts, from the least to the most serious. */
enum setup_verdict {
    SETUP_OK = 0,
    SETUP_WARNING,
    SETUP_CONFLICT,
    SETUP_REFUSED
};

#define SETUP_MESSAGE_LEN 1024

/* The outcome of check_setup. */
struct setup_check {
    int verdict;                     /* enum setup_verdict: the most serious
                                        finding */
    char message[SETUP_MESSAGE_LEN]; /* one sentence per finding, the most
                                        serious first, separated by '\n',
                                        no line end after the last, no full
                                        stop, no capital at the start; bytes
                                        from the wire outside printable
                                        ASCII shown as '?'.  When the adapter
                                        has no IPv4 address, a note saying so
                                        (nothing was checked against a
                                        subnet) is the last line, also with
                                        SETUP_OK.  "" when nothing is said */
    struct device_info other;        /* SETUP_CONFLICT with a device: the first
                                        other device reporting the address;
                                        zeroed when there is none (a conflict
                                        with the adapter alone) */
    struct adapter_info adapter;     /* the adapter the device answered on
                                        (see device_adapter); zeroed when
                                        the device is unknown */
};

/*
 * Checks a request against the rules above and the devices of the last
 * scan, sending nothing.  The record is read as configure_device reads it
 * (serial, MAC, dhcp, ip, netmask, broadcast; a netmask of 0.0.0.0 is
 * 255.255.255.0), except that addresses must be written as inet_pton
 * writes them (see ipv4_from_text).  Fills *check and returns its verdict,
 * or -1 when an argument is null.
 */
int check_setup(const struct device_info *request, struct setup_check *check);

/*
 * Our extension.  Checks count requests that are to be sent together (a
 * selection of the window's list, a plan of zmifctl) as one batch,
 * sending nothing; check_setup is the batch of one.  Each request is
 * judged by the rules above into checks[i], with the addresses of the
 * batch taken as the batch leaves them:
 *
 *   - two requests of the batch that give the same static address
 *     conflict with each other ("198.18.0.40 is also given to ONSET,
 *     serial 0012ABCD, MAC 02:00:5e:10:00:0a in this batch"; other names
 *     that device);
 *   - devices outside the batch conflict with the address they report, as
 *     in check_setup; the address a device of the batch reports now is
 *     left by it and conflicts with nothing;
 *   - a device named by two requests of the batch is refused in both
 *     ("device 0012ABCD (02:00:5e:10:00:0a) is named twice in this batch").
 *
 * Returns the most serious verdict of the batch (SETUP_OK for an empty
 * one), or -1 when count is negative, an array is null while count is
 * not 0, or memory ran out (the checks are then zeroed).
 */
int check_setup_batch(const struct device_info *requests, int count, struct setup_check *checks);

/*
 * Whether a request whose check gave this verdict may be sent: always
 * with SETUP_OK; with SETUP_WARNING or SETUP_CONFLICT only when
 * despite_findings is non-zero (the user chose to send all the same);
 * never with SETUP_REFUSED or a request that could not be judged (any
 * other value).  Returns 1 or 0.  Every program that sends asks this one
 * rule.
 */
int setup_may_be_sent(int verdict, int despite_findings);

/*
 * The part of check_setup that needs no scan: whether a static request's
 * address, mask and broadcast can be read, and whether the mask is one.
 * Fills *check as check_setup would for such a request (SETUP_REFUSED
 * with the same words, or SETUP_OK with an empty message; a DHCP request
 * is SETUP_OK) and returns its verdict, or -1 when an argument is null.
 * For a program that hands requests to another process, whose protocol
 * carries only readable addresses (zmifsetup's agent): it refuses in the
 * same words before it hands them over.
 */
int check_setup_texts(const struct device_info *request, struct setup_check *check);

/*
 * Reads a dotted-quad IPv4 address by inet_pton's rules: exactly four
 * decimal numbers 0..255 joined by single dots, no sign, no blank, no
 * leading zero ("0" alone is fine; "198.018.0.1" is refused, since other
 * readers take 018 as octal), nothing before or after.  Stores the host-
 * order address and returns 0, or returns -1 leaving *address unchanged.
 */
int ipv4_from_text(const char *text, uint32_t *address);

/*
 * Our extension.  Why ipv4_from_text refuses a text, in words for people:
 * the text (bytes outside printable ASCII shown as '?') and its first
 * fault from the left, "198.18.0.300: 300 is larger than 255", or "no
 * address given" for an empty text; one line, no full stop, cut to size
 * bytes with the terminator.  One home for these words, so that every
 * program that reads an address says the same.  Returns 1 with the fault,
 * 0 (text "") when ipv4_from_text reads the text, -1 when an argument is
 * null or size is not positive.
 */
int ipv4_text_fault(const char *address, char *text, int size);

/* ---- Filters (our extension) -----------------------------------------------
 *
 * Which devices a listing shows: one rule for the window's filter fields
 * and zmifctl's --product, --serial, --mac and --ip.  A filter is the text
 * as the user wrote it; blanks around it do not count, and an empty (or
 * null) filter passes every device.  Otherwise a device passes when its
 * field holds the filter, without regard to case:
 *
 *   product  a part of the product name; a filter beginning with the
 *            maker's name, as the window's product list writes them
 *            ("ZELMOR ONSET"), is read without it;
 *   serial   a part of the serial number ("e000318" passes 0E000318);
 *   mac      a part of the MAC address, written with colons, hyphens or
 *            dots between the digits, or none ("02-00-5E-10-00-05",
 *            "5e:10", "0200.5e10.0005"): only the hexadecimal digits of
 *            both are compared;
 *   ip       a part of the IPv4 address ("198.18.0.1" passes 198.18.0.1
 *            and 198.18.0.17), or a subnet A.B.C.D/N, which passes every
 *            address in it (198.18.0.1/32: that address alone).
 *
 * A device passes the filter record when it passes each of its filters.
 */

struct device_filter {
    const char *product;
    const char *serial;
    const char *mac;
    const char *ip;
};

/* The filters of a device_filter, for device_filter_readable. */
enum device_filter_field {
    FILTER_PRODUCT = 0,
    FILTER_SERIAL,
    FILTER_MAC,
    FILTER_IP
};

/*
 * Whether the device passes every filter of the record (null: no
 * filter).  Returns 1 or 0; 0 for a null device.
 */
int device_passes_filter(const struct device_info *device, const struct device_filter *filter);

/*
 * Whether a filter text (blanks around it aside) can pass any device at
 * all: for the product any text; for the serial one to eight hexadecimal
 * digits; for the MAC one to twelve hexadecimal digits, with colons,
 * hyphens or dots among them and nothing else; for the IPv4 address digits
 * and dots (at most 15 characters, no number above 255), or a subnet
 * A.B.C.D/N as ipv4_from_text reads the address, N from 0 to 32.  Returns
 * 1 or 0; 0 also for an empty text, which looks for nothing, and for an
 * unknown field.  For a program that refuses a filter that cannot match
 * (zmifctl) rather than show nothing.
 */
int device_filter_readable(int field, const char *text);

/* ---- Configuration -------------------------------------------------------- */

/*
 * Sends the device named by the record's serial (and MAC) its new IP
 * settings: DHCP when dhcp is non-zero, otherwise the static ip and
 * netmask.  An empty broadcast is derived from ip and netmask; a netmask
 * of 0.0.0.0 becomes 255.255.255.0.  The device must have answered the
 * last scan or a later poll.
 *
 * Returns 0 once the request frame was handed to the adapter, -1 when a
 * text is invalid, no address is given without DHCP, the address is one
 * that check_setup refuses outright (the reason is logged as an error),
 * the device is unknown or the frame could not be sent.  Nothing is
 * awaited: a new scan shows whether the device took the settings.
 * Conflicts and warnings are check_setup's business: call it first.
 */
int configure_device(struct device_info *device);

/* What configure_checked did with a request (our extension). */
enum setup_sending {
    SETUP_SENT = 0,     /* checked, allowed and handed to the adapter */
    SETUP_NOT_ALLOWED,  /* refused by the checks: never sent, insisted on or not */
    SETUP_KEPT_BACK,    /* a conflict or a warning, and the caller did not insist */
    SETUP_SEND_FAILED   /* allowed, but the frame could not be sent (logged) */
};

/*
 * Our extension.  What becomes of a request of that verdict (check_setup):
 * SETUP_SENT when it may be sent (setup_may_be_sent with despite_findings),
 * SETUP_NOT_ALLOWED when it may never be, SETUP_KEPT_BACK when only the
 * caller's word would send it.  For a caller that has more to ask before
 * it sends (the agent's rate of set-ups); others call configure_checked.
 */
int setup_sending(int verdict, int despite_findings);

/*
 * Our extension.  Sends one request with the checks before it, the way
 * every program sends one: check_setup (findings into *check), then
 * configure_device only when setup_may_be_sent(verdict, despite_findings).
 * *sent (null: not wanted) becomes the record as configure_device sent it
 * (an empty broadcast derived), or the request when nothing was sent.
 * Returns an enum setup_sending; SETUP_NOT_ALLOWED also when request or
 * check is null.
 */
int configure_checked(const struct device_info *request, int despite_findings,
                      struct setup_check *check, struct device_info *sent);

/*
 * Our extension.  Sends a batch with the checks before it, the way every
 * program sends one: checks the count requests together (check_setup_batch,
 * findings into checks[i]) and asks setup_may_be_sent of every one of them
 * (despite_findings as for a single request).  When any may not be sent,
 * nothing is sent and the result is -1: a batch goes whole or not at all.
 * Otherwise each request goes out with configure_device, in order, frames
 * back to back (the library paces nothing); sent[i] becomes 1 when request
 * i's frame was handed to its adapter, 0 when it could not be sent (the
 * reason is logged), and the result is the number sent.  -1 also for a
 * negative count or a null array while count is not 0.
 */
int configure_device_batch(const struct device_info *requests, int count, int despite_findings,
                           struct setup_check *checks, int *sent);

/* ---- Request defaults (our extension) ------------------------------------
 *
 * What configure_device sends for the parts of a static request left
 * empty, for programs that show or confirm the settings a device will
 * take (addresses in host order).
 */

/* The mask sent for a netmask of 0.0.0.0: 255.255.255.0. */
#define SETUP_DEFAULT_NETMASK 0xFFFFFF00u

/* The mask sent: netmask, or SETUP_DEFAULT_NETMASK when it is 0. */
uint32_t setup_netmask(uint32_t netmask);

/*
 * The broadcast address sent: broadcast, or when it is 0 the one derived
 * from ip and the mask sent, (ip AND mask) OR NOT mask.
 */
uint32_t setup_broadcast(uint32_t ip, uint32_t netmask, uint32_t broadcast);

/*
 * Whether a device shows the settings a request asks for: the one rule
 * for a set-up being "confirmed" (the device's record from a scan after
 * the request) and for a request being "unchanged" (its record before:
 * nothing needs sending).  For DHCP the device must report DHCP on; for a
 * static request DHCP off and exactly the address, mask and broadcast
 * address configure_device sends for it (setup_netmask, setup_broadcast).
 * The request's texts are read with ipv4_from_text (broadcast may be
 * empty); which device the record belongs to is the caller's matter.
 * Returns 1 or 0, or -1 when an argument is null or the request or the
 * record holds an address that cannot be read.
 */
int setup_confirmed(const struct device_info *request, const struct device_info *device);

/*
 * Our extension.  Whether two records name the same device: the one rule
 * every program follows to find a device again (in the scan after a
 * set-up, for a plan's row, for a serial and MAC typed by a person).  The
 * serial numbers are equal (hexadecimal digits in either case), and so are
 * the MAC addresses, whatever their case and separator ("02:00:5E:10:00:0A",
 * "02-00-5e-10-00-0a", "0200.5e10.000a" and "02005e10000a" are one).  A
 * record that leaves its serial or its MAC empty names the device by the
 * other alone (a command given a serial without a MAC, a plan's row that
 * gives only a MAC); a serial or MAC given that is none matches nothing,
 * and two records that share neither a serial nor a MAC name no device.
 * Returns 1 or 0 (0 when a record is null).
 */
int same_device(const struct device_info *a, const struct device_info *b);

/*
 * Our extension.  The verdict on a set-up after the scan that follows it,
 * in words for people: one line, no line end, no full stop, cut to size
 * bytes with the terminator.  request is the record that was sent (its
 * product and serial name the device), before the device's record when
 * the request was made (null: not known), after its record from the new
 * scan (null: it did not answer).  A device's settings read "A.B.C.D/N"
 * (with ", broadcast B" when that is not the one derived from them),
 * "DHCP" or "DHCP, A.B.C.D/N":
 *
 *   confirmed (setup_confirmed)   "KX2 2D000613 now reports 198.18.0.16/24"
 *   answered with other settings  "KX2 2D000613 did not take the new
 *                                 settings: it still reports
 *                                 198.18.0.50/24" ("it reports" when the
 *                                 settings are not those of before either)
 *   did not answer                "KX2 2D000613 did not answer the new
 *                                 scan: whether it took the new settings
 *                                 is not known"
 *
 * Bytes of the product name outside printable ASCII are shown as '?'.
 * Returns 1 when confirmed, 0 when not (or not known), -1 when request or
 * text is null or size is not positive (text then untouched).
 */
int setup_outcome_text(const struct device_info *request, const struct device_info *before,
                       const struct device_info *after, char *text, int size);

/* ---- Address ranges (our extension) ----------------------------------------- */

#define SETUP_RANGE_TEXT_LEN 256

/*
 * The addresses a batch of static requests takes from a range: the next
 * count host addresses of the subnet of start and netmask (0.0.0.0 is
 * SETUP_DEFAULT_NETMASK), from start on, in order.  The network and the
 * broadcast address of a mask of /30 or shorter are skipped, and so is
 * every address of used[0..used_count-1] (those of the devices on the
 * list, the workstation's own...; used may be null when used_count is 0).
 * Writes them to addresses[0..count-1] (host order) and returns count.
 * Returns -1 with the reason in text (one line as check_setup words its
 * findings, cut to size bytes) when the mask is none, an address of the
 * range is one no device can use, or the subnet ends first: "198.18.0.0/24
 * ends after 3 free addresses from 198.18.0.252: 5 are needed"; the
 * addresses found until then are written.  -1 also when an array is null
 * where one is needed, count is negative or memory ran out.
 */
int setup_address_range(uint32_t start, uint32_t netmask, const uint32_t *used, int used_count,
                        uint32_t *addresses, int count, char *text, int size);

#endif /* DEVLINK_H */
