/*
 * addrtext.h - MAC addresses, IPv4 addresses and serial numbers as text,
 * and text from the wire made printable (internal to the device link
 * library).
 *
 * Every file of the library that writes or reads such text does it here,
 * so that records, log lines and messages show one form: MAC addresses as
 * "02:00:5e:10:00:0a" (lower case, colons), addresses as "198.18.0.10",
 * serial numbers as "0012ABCD".
 */
#ifndef DEVLINK_ADDRTEXT_H
#define DEVLINK_ADDRTEXT_H

#include <stddef.h>
#include <stdint.h>

#include "frame.h"

#define MAC_TEXT_LEN    18 /* "aa:bb:cc:dd:ee:ff" and its zero */
#define IPV4_TEXT_LEN   16 /* "255.255.255.255" and its zero */
#define SERIAL_TEXT_LEN 9  /* "%08X" and its zero */

/* "aa:bb:cc:dd:ee:ff" of a MAC in transmission order, cut to size. */
void format_mac(char *text, size_t size, const uint8_t mac[ETH_ALEN]);

/* "a.b.c.d" of a host-order address, cut to size. */
void format_ipv4(char *text, size_t size, uint32_t address);

/* Eight upper-case hexadecimal digits, cut to size. */
void format_serial(char *text, size_t size, uint32_t serial);

/*
 * Copies text from the wire (at most max_len bytes, up to its first zero)
 * for a message or a person, every byte outside printable ASCII (0x20 to
 * 0x7e) replaced by '?', cut to size bytes with the terminator: the
 * library's one rule for showing such text, so that no device can write
 * to a terminal or forge a line of the log.
 */
void printable_text(char *out, size_t size, const char *text, size_t max_len);

/* The same rule as a test: 1 when the byte is shown as it is. */
int printable_byte(unsigned char byte);

/*
 * Reads "aa:bb:cc:dd:ee:ff" exactly: six pairs of hexadecimal digits in
 * either case joined by colons, nothing before or after.  Returns 0, or
 * -1 leaving mac unchanged.
 */
int parse_mac(const char *text, uint8_t mac[ETH_ALEN]);

/*
 * Reads a MAC as people write it: twelve hexadecimal digits in either
 * case, in pairs joined by ':' or '-' ("02:00:5e:10:00:0a"), in groups of
 * four joined by '.' ("0200.5e10.000a"), or with nothing between them, at
 * most max_len bytes of text.  The reading of same_device.  Returns 0, or
 * -1 leaving mac unchanged.
 */
int parse_mac_written(const char *text, size_t max_len, uint8_t mac[ETH_ALEN]);

/*
 * Reads a serial number as sscanf's %8X reads it: up to eight hexadecimal
 * digits after optional blanks.  Returns 0, or -1 when there is none.
 */
int parse_serial(const char *text, uint32_t *serial);

/* One-bits of a mask (all of them, contiguous or not). */
int prefix_length(uint32_t mask);

/* 1 when the one-bits of the mask are contiguous from the top, at least one. */
int is_netmask(uint32_t mask);

#endif /* DEVLINK_ADDRTEXT_H */
