/*
 * addrtext.cpp - MAC addresses, IPv4 addresses and serial numbers as
 * text: the library's one writer and readers of them (addrtext.h).
 */
#include <stdio.h>
#include <string.h>

#include "addrtext.h"
#include "devlink.h"
#include "dottedquad.h"

/* ---- Writing ------------------------------------------------------------------ */

void format_mac(char *text, size_t size, const uint8_t mac[ETH_ALEN])
{
    snprintf(text, size, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4],
             mac[5]);
}

void format_ipv4(char *text, size_t size, uint32_t address)
{
    // The address is in host order with the first number in the top byte: 0xC0A80001 gives
    // 192.168.0.1. The shifts bind tighter than the masks, so each mask applies to the shifted
    // value.
    snprintf(text, size, "%u.%u.%u.%u", (unsigned)(address >> 24), (unsigned)(address >> 16 & 0xff),
             (unsigned)(address >> 8 & 0xff), (unsigned)(address & 0xff));
}

void format_serial(char *text, size_t size, uint32_t serial)
{
    snprintf(text, size, "%08X", (unsigned)serial);
}

int printable_byte(unsigned char byte)
{
    // The parameter is unsigned so that bytes from 0x80 up compare as large values and fail the
    // upper bound, even where plain char is signed.
    return byte >= 0x20 && byte <= 0x7e;
}

void printable_text(char *out, size_t size, const char *text, size_t max_len)
{
    size_t i = 0;

    if (size == 0)
        return;
    // Testing max_len before text[i] lets a caller pass a fixed field without a terminator; i + 1
    // < size keeps the last byte of out for the terminator.
    for (; i + 1 < size && i < max_len && text[i] != '\0'; i++)
        out[i] = printable_byte((unsigned char)text[i]) ? text[i] : '?';
    out[i] = '\0';
}

/* ---- Reading ------------------------------------------------------------------ */

int parse_mac(const char *text, uint8_t mac[ETH_ALEN])
{
    unsigned int byte[ETH_ALEN];
    int consumed = 0;

    if (strlen(text) != 17)
        return -1;
    // The strict check comes first because sscanf alone is laxer: %2x also skips white space and
    // accepts a sign.
    for (int i = 0; i < 17; i++) {
        char c = text[i];
        int is_separator = (i % 3 == 2);
        int is_hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (is_separator ? c != ':' : !is_hex)
            return -1;
    }
    if (sscanf(text, "%2x:%2x:%2x:%2x:%2x:%2x%n", &byte[0], &byte[1], &byte[2], &byte[3], &byte[4],
               &byte[5], &consumed) != 6 ||
        consumed != 17)
        return -1;
    // The caller's mac is written only here, after every check, so a refused text leaves it
    // unchanged.
    for (int i = 0; i < ETH_ALEN; i++)
        mac[i] = (uint8_t)byte[i];
    return 0;
}

static int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Takes three spellings: six pairs joined by ':' or '-', three groups of four joined by '.', or
// twelve bare digits. Upper and lower case both count, and mac is written only on success.
int parse_mac_written(const char *text, size_t max_len, uint8_t mac[ETH_ALEN])
{
    uint8_t bytes[ETH_ALEN];
    size_t len = 0;
    size_t group = 0; /* digits between separators; 0: no separator */
    char separator = '\0';
    int digits = 0;

    while (len < max_len && text[len] != '\0')
        len++;
    // The length is tested first, so text[2] and text[4] are known to lie within the text. The
    // separator found here must then be used throughout; mixing ':' and '-' is refused.
    if (len == 17 && (text[2] == ':' || text[2] == '-'))
        separator = text[2], group = 2;
    else if (len == 14 && text[4] == '.')
        separator = '.', group = 4;
    else if (len != 12)
        return -1;
    for (size_t i = 0; i < len; i++) {
        int value;
        // Separator places repeat every group + 1 characters: with pairs at 2, 5, 8, 11 and 14,
        // with groups of four at 4 and 9.
        if (group != 0 && i % (group + 1) == group) {
            if (text[i] != separator)
                return -1;
            continue;
        }
        value = hex_digit(text[i]);
        if (value < 0)
            return -1;
        // The high digit assigns and the low digit is OR-ed in, so bytes needs no initial value:
        // "a4" stores 0xa0, then 0xa4.
        if (digits % 2 == 0)
            bytes[digits / 2] = (uint8_t)(value << 4);
        else
            bytes[digits / 2] |= (uint8_t)value;
        digits++;
    }
    // Each accepted length leaves exactly twelve digits (17 - 5, 14 - 2 or 12), so all six bytes
    // are set.
    memcpy(mac, bytes, ETH_ALEN);
    return 0;
}

int ipv4_from_text(const char *text, uint32_t *address)
{
    if (text == NULL)
        return -1;
    return dotted_quad_read(text, strlen(text), address);
}

/* The longest run of digits a fault quotes, and the longest address. */
#define FAULT_DIGITS_LEN  16
#define FAULT_ADDRESS_LEN 48

/* Where a number is missing: the part's place among count parts. */
static const char *missing_number_place(int part, int count)
{
    if (part == 0)
        return "before the first dot";
    if (part == count - 1)
        return "after the last dot";
    return "between two dots";
}

/* The first byte of text that is neither a digit nor a dot, or null. */
static const char *first_stray_byte(const char *text)
{
    for (; *text != '\0'; text++)
        if ((*text < '0' || *text > '9') && *text != '.')
            return text;
    return NULL;
}

/* How many parts the dots cut text into. */
static int part_count(const char *text)
{
    int count = 1;
    for (; *text != '\0'; text++)
        count += *text == '.';
    return count;
}

/*
 * The fault of the first part of text (digits and dots only, split into
 * count parts) that is no number 0..255 as ipv4_from_text reads it,
 * written after "shown: "; 0 when every part is one.
 */
static int describe_part_fault(const char *text, int count, const char *shown, char *out, int size)
{
    const char *p = text;

    for (int part = 0; part < count; part++) {
        const char *start = p;
        size_t digits;
        unsigned long value = 0;

        // Once above 255 the value stops growing, so a digit run of any length cannot overflow:
        // "99999" stays at 999.
        for (; *p >= '0' && *p <= '9'; p++)
            value = value > 255 ? value : value * 10 + (unsigned long)(*p - '0');
        digits = (size_t)(p - start);
        if (digits == 0) {
            snprintf(out, (size_t)size, "%s: a number is missing %s", shown,
                     missing_number_place(part, count));
            return 1;
        }
        if (value > 255) {
            snprintf(out, (size_t)size, "%s: %.*s is larger than 255", shown,
                     (int)(digits < FAULT_DIGITS_LEN ? digits : FAULT_DIGITS_LEN), start);
            return 1;
        }
        // Tested after the range, so "0300" is reported as larger than 255 and "010" as having a
        // leading zero. A single "0" is fine.
        if (digits > 1 && *start == '0') {
            snprintf(out, (size_t)size,
                     "%s: %.*s has a leading zero, which some programs read as octal", shown,
                     (int)digits, start);
            return 1;
        }
        // After the last part this steps past the terminator, but the loop then ends because count
        // is one more than the number of dots, so p is not read again.
        p++; /* over the dot */
    }
    return 0;
}

// Returns 0 with an empty text for a readable address, 1 with the fault described, and -1 for
// unusable arguments.
int ipv4_text_fault(const char *address, char *text, int size)
{
    char shown[FAULT_ADDRESS_LEN];
    const char *stray;
    int count;
    uint32_t value;

    if (address == NULL || text == NULL || size <= 0)
        return -1;
    text[0] = '\0';
    // The real reader decides whether there is a fault; the steps below only look for words to
    // explain its refusal.
    if (ipv4_from_text(address, &value) == 0)
        return 0;
    if (address[0] == '\0') {
        snprintf(text, (size_t)size, "no address given");
        return 1;
    }
    printable_text(shown, sizeof shown, address, strlen(address));
    stray = first_stray_byte(address);
    if (stray != NULL) {
        snprintf(text, (size_t)size, "%s: \"%c\" is not a digit or a dot", shown,
                 printable_byte((unsigned char)*stray) ? *stray : '?');
        return 1;
    }
    count = part_count(address);
    if (describe_part_fault(address, count, shown, text, size))
        return 1;
    // Each part is a valid number by now, so their count is what is left to report: "10.0.1" gives
    // "3 numbers".
    snprintf(text, (size_t)size, "%s: %d number%s, an address has 4", shown, count,
             count == 1 ? "" : "s");
    return 1;
}

int parse_serial(const char *text, uint32_t *serial)
{
    unsigned int value;

    if (sscanf(text, "%8X", &value) != 1)
        return -1;
    *serial = value;
    return 0;
}

/* ---- Masks -------------------------------------------------------------------- */

int prefix_length(uint32_t mask)
{
    int bits = 0;

    // Each round clears the lowest one-bit, so this counts one-bits. That equals the prefix length
    // only for masks is_netmask accepts.
    for (; mask != 0; mask &= mask - 1)
        bits++;
    return bits;
}

int is_netmask(uint32_t mask)
{
    uint32_t host_bits = ~mask;

    return mask != 0 && (host_bits & (host_bits + 1)) == 0;
}

/* ---- Device identity ------------------------------------------------------------ */

/* Serial numbers as text, hexadecimal digits equal but for their case. */
static int same_serial(const char *a, const char *b, size_t size)
{
    for (size_t i = 0; i < size; i++) {
        // Both texts must end together, so "AB" and "00AB" differ although their values are equal.
        if (a[i] == '\0' || b[i] == '\0')
            return a[i] == b[i];
        if (hex_digit(a[i]) < 0 || hex_digit(a[i]) != hex_digit(b[i]))
            return 0;
    }
    return 1;
}

// An identifier counts only when both records have it: one that is missing neither matches nor
// contradicts, but a differing one rules the pair out even if the other agrees.
int same_device(const struct device_info *a, const struct device_info *b)
{
    int serials, macs;

    if (a == NULL || b == NULL)
        return 0;
    serials = a->serial[0] != '\0' && b->serial[0] != '\0';
    macs = a->mac[0] != '\0' && b->mac[0] != '\0';
    if (serials && !same_serial(a->serial, b->serial, sizeof a->serial))
        return 0;
    if (macs) {
        uint8_t mac_a[ETH_ALEN], mac_b[ETH_ALEN];
        // Comparing the parsed bytes makes different spellings of one MAC equal. A MAC that cannot
        // be read counts as a mismatch.
        if (parse_mac_written(a->mac, sizeof a->mac, mac_a) != 0 ||
            parse_mac_written(b->mac, sizeof b->mac, mac_b) != 0 ||
            memcmp(mac_a, mac_b, ETH_ALEN) != 0)
            return 0;
    }
    // With no identifier present in both records, nothing shows they are the same device, so the
    // answer is 0.
    return serials || macs;
}
