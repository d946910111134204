/*
 * filter.cpp - which devices a listing shows: the one filter rule of the
 * window and zmifctl (see devlink.h, "Filters").
 *
 * Every filter looks for a part of a field without regard to case; the
 * MAC address compares its hexadecimal digits only, so that any of the
 * usual ways to write one finds it, and the IPv4 address also takes a
 * subnet.  Filters are typed by people: blanks around them do not count.
 */
#include <string.h>

#include "addrtext.h"
#include "dottedquad.h"
#include "devlink.h"

#define MAKER_NAME    "ZELMOR"
#define MAC_DIGITS    12                    /* hexadecimal digits of a MAC address */
#define IPV4_TEXT_MAX (IPV4_TEXT_LEN - 1)   /* "255.255.255.255" */
#define CIDR_TEXT_MAX (IPV4_TEXT_MAX + 3)   /* and "/32" */
#define FILTER_TEXT_MAX 64                  /* longer filters match no field */

/* A filter text without the blanks around it: start and length. */
struct trimmed {
    const char *start;
    size_t len;
};

static int is_blank(char c)
{
    return c == ' ' || c == '\t';
}

static struct trimmed trim(const char *text)
{
    struct trimmed t = {"", 0};

    if (text == NULL)
        return t;
    while (is_blank(*text))
        text++;
    t.start = text;
    t.len = strlen(text);
    while (t.len > 0 && is_blank(text[t.len - 1]))
        t.len--;
    return t;
}

static char lower_ascii(char c)
{
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

static int is_hex_digit(char c)
{
    c = lower_ascii(c);
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

static int is_mac_separator(char c)
{
    return c == ':' || c == '-' || c == '.';
}

/* Whether field (read no further than max bytes) holds the part, either case. */
static int holds(const char *field, size_t max, const char *part, size_t part_len)
{
    size_t field_len = strnlen(field, max);

    if (part_len > field_len)
        return 0;
    for (size_t at = 0; at + part_len <= field_len; at++) {
        size_t i = 0;
        while (i < part_len && lower_ascii(field[at + i]) == lower_ascii(part[i]))
            i++;
        if (i == part_len)
            return 1;
    }
    return 0;
}

/* ---- Each field ---------------------------------------------------------------- */

/* The filter with the maker's name and the blanks after it taken off. */
static struct trimmed without_maker(struct trimmed t)
{
    const size_t maker_len = sizeof MAKER_NAME - 1;

    if (t.len < maker_len || !holds(t.start, maker_len, MAKER_NAME, maker_len))
        return t;
    if (t.len > maker_len && !is_blank(t.start[maker_len]))
        return t; /* a longer word that begins like the maker's name */
    t.start += maker_len;
    t.len -= maker_len;
    while (t.len > 0 && is_blank(*t.start)) {
        t.start++;
        t.len--;
    }
    return t;
}

static int product_passes(const struct device_info *device, struct trimmed t)
{
    t = without_maker(t);
    return holds(device->product, sizeof device->product, t.start, t.len);
}

/* The hexadecimal digits of a MAC text, lower case; 0 when there are too many. */
static size_t mac_digits(const char *text, size_t len, char digits[MAC_DIGITS + 1])
{
    size_t count = 0;

    for (size_t i = 0; i < len; i++) {
        if (!is_hex_digit(text[i]))
            continue;
        if (count == MAC_DIGITS)
            return 0;
        digits[count++] = lower_ascii(text[i]);
    }
    digits[count] = '\0';
    return count;
}

static int mac_passes(const struct device_info *device, struct trimmed t)
{
    char wanted[MAC_DIGITS + 1];
    char own[MAC_DIGITS + 1];
    size_t count = mac_digits(t.start, t.len, wanted);

    if (count == 0)
        return 0; /* no digit to look for, or more than a MAC address has */
    mac_digits(device->mac, strnlen(device->mac, sizeof device->mac), own);
    return holds(own, sizeof own, wanted, count);
}

/*
 * Reads "A.B.C.D/N" (the address as ipv4_from_text reads it, N from 0 to
 * 32 without leading zero) into the network and its mask.  0, or -1.
 */
static int read_subnet(const char *text, size_t len, uint32_t *network, uint32_t *mask)
{
    uint32_t ip;
    int bits;

    if (dotted_quad_prefix_read(text, len, &ip, &bits) != 0)
        return -1;
    *mask = dotted_quad_prefix_mask(bits);
    *network = ip & *mask;
    return 0;
}

static int ip_passes(const struct device_info *device, struct trimmed t)
{
    uint32_t network, mask, ip;

    if (memchr(t.start, '/', t.len) == NULL)
        return holds(device->ip, sizeof device->ip, t.start, t.len);
    if (read_subnet(t.start, t.len, &network, &mask) != 0 || ipv4_from_text(device->ip, &ip) != 0)
        return 0;
    return (ip & mask) == network;
}

/* ---- The rule ------------------------------------------------------------------- */

static int field_passes(int field, const struct device_info *device, const char *filter)
{
    struct trimmed t = trim(filter);

    if (t.len == 0)
        return 1;
    if (t.len > FILTER_TEXT_MAX)
        return 0;
    switch (field) {
    case FILTER_PRODUCT:
        return product_passes(device, t);
    case FILTER_SERIAL:
        return holds(device->serial, sizeof device->serial, t.start, t.len);
    case FILTER_MAC:
        return mac_passes(device, t);
    case FILTER_IP:
        return ip_passes(device, t);
    default:
        return 0;
    }
}

int device_passes_filter(const struct device_info *device, const struct device_filter *filter)
{
    if (device == NULL)
        return 0;
    if (filter == NULL)
        return 1;
    return field_passes(FILTER_PRODUCT, device, filter->product) &&
           field_passes(FILTER_SERIAL, device, filter->serial) &&
           field_passes(FILTER_MAC, device, filter->mac) &&
           field_passes(FILTER_IP, device, filter->ip);
}

/* ---- What can match at all --------------------------------------------------------- */

static int serial_readable(struct trimmed t)
{
    if (t.len > SERIAL_TEXT_LEN - 1)
        return 0;
    for (size_t i = 0; i < t.len; i++)
        if (!is_hex_digit(t.start[i]))
            return 0;
    return 1;
}

static int mac_readable(struct trimmed t)
{
    size_t digits = 0;

    for (size_t i = 0; i < t.len; i++) {
        if (is_hex_digit(t.start[i]))
            digits++;
        else if (!is_mac_separator(t.start[i]))
            return 0;
    }
    return digits >= 1 && digits <= MAC_DIGITS;
}

/* Digits and dots of a part of an address: at most four numbers 0..255. */
static int ip_part_readable(struct trimmed t)
{
    int numbers = 1;
    unsigned value = 0;
    size_t digits = 0;

    if (t.len > IPV4_TEXT_MAX)
        return 0;
    for (size_t i = 0; i < t.len; i++) {
        char c = t.start[i];
        if (c == '.') {
            if (++numbers > 4)
                return 0;
            value = 0;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            value = value * 10 + (unsigned)(c - '0');
            if (++digits > 3 || value > 255)
                return 0;
        } else {
            return 0;
        }
    }
    return 1;
}

int device_filter_readable(int field, const char *text)
{
    struct trimmed t = trim(text);
    uint32_t network, mask;

    if (t.len == 0)
        return 0;
    switch (field) {
    case FILTER_PRODUCT:
        return t.len <= FILTER_TEXT_MAX;
    case FILTER_SERIAL:
        return serial_readable(t);
    case FILTER_MAC:
        return mac_readable(t);
    case FILTER_IP:
        if (memchr(t.start, '/', t.len) != NULL)
            return t.len <= CIDR_TEXT_MAX && read_subnet(t.start, t.len, &network, &mask) == 0;
        return ip_part_readable(t);
    default:
        return 0;
    }
}
