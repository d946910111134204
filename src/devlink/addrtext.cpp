/*
 * addrtext.cpp - MAC addresses, IPv4 addresses and serial numbers as
 * text: the library's one writer and readers of them (addrtext.h).
 */
#include <stdio.h>
#include <string.h>

#include "addrtext.h"
#include "devlink.h"

/* ---- Writing ------------------------------------------------------------------ */

void format_mac(char *text, size_t size, const uint8_t mac[ETH_ALEN])
{
    snprintf(text, size, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4],
             mac[5]);
}

void format_ipv4(char *text, size_t size, uint32_t address)
{
    snprintf(text, size, "%u.%u.%u.%u", (unsigned)(address >> 24), (unsigned)(address >> 16 & 0xff),
             (unsigned)(address >> 8 & 0xff), (unsigned)(address & 0xff));
}

void format_serial(char *text, size_t size, uint32_t serial)
{
    snprintf(text, size, "%08X", (unsigned)serial);
}

int printable_byte(unsigned char byte)
{
    return byte >= 0x20 && byte <= 0x7e;
}

void printable_text(char *out, size_t size, const char *text, size_t max_len)
{
    size_t i = 0;

    if (size == 0)
        return;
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
    for (int i = 0; i < ETH_ALEN; i++)
        mac[i] = (uint8_t)byte[i];
    return 0;
}

int ipv4_from_text(const char *text, uint32_t *address)
{
    uint32_t value = 0;
    int octets = 0;

    if (text == NULL || address == NULL)
        return -1;
    for (const char *p = text;; p++) {
        unsigned int octet = 0;
        int digits = 0;

        for (; *p >= '0' && *p <= '9'; p++, digits++) {
            if (digits > 0 && octet == 0)
                return -1; /* a leading zero */
            octet = octet * 10 + (unsigned int)(*p - '0');
            if (octet > 255)
                return -1;
        }
        if (digits == 0)
            return -1;
        value = value << 8 | octet;
        if (++octets == 4) {
            if (*p != '\0')
                return -1;
            *address = value;
            return 0;
        }
        if (*p != '.')
            return -1;
    }
}

int parse_ipv4_lenient(const char *text, uint32_t *address)
{
    unsigned int octet[4];

    if (sscanf(text, "%u.%u.%u.%u", &octet[0], &octet[1], &octet[2], &octet[3]) != 4)
        return -1;
    *address = 0;
    for (int i = 0; i < 4; i++) {
        if (octet[i] > 255)
            return -1;
        *address = (*address << 8) | octet[i];
    }
    return 0;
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

    for (; mask != 0; mask &= mask - 1)
        bits++;
    return bits;
}

int is_netmask(uint32_t mask)
{
    uint32_t host_bits = ~mask;

    return mask != 0 && (host_bits & (host_bits + 1)) == 0;
}
