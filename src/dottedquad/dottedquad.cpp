/*
 * dottedquad.cpp - dotted quads read by one rule (dottedquad.h).
 */
#include "dottedquad.h"

int dotted_quad_read(const char *text, size_t len, uint32_t *address)
{
    uint32_t value = 0;
    size_t at = 0;

    if (text == NULL || address == NULL)
        return -1;
    for (int octets = 0; octets < 4; octets++) {
        unsigned int octet = 0;
        size_t digits = 0;

        if (octets > 0) {
            if (at >= len || text[at] != '.')
                return -1;
            at++;
        }
        for (; at < len && text[at] >= '0' && text[at] <= '9'; at++, digits++) {
            // After a first digit 0 the octet is still 0, so any second digit is refused: "0"
            // passes, "00" and "018" do not.
            if (digits > 0 && octet == 0)
                return -1; /* a leading zero */
            octet = octet * 10 + (unsigned int)(text[at] - '0');
            // Tested after every digit, so a long run of digits is refused before the octet can
            // overflow.
            if (octet > 255)
                return -1;
        }
        if (digits == 0)
            return -1;
        value = value << 8 | octet;
    }
    if (at != len)
        return -1;
    *address = value;
    return 0;
}

int dotted_quad_prefix_read(const char *text, size_t len, uint32_t *address, int *prefix)
{
    size_t slash = 0;
    size_t digits;
    int bits = 0;
    uint32_t value;

    if (text == NULL || address == NULL || prefix == NULL)
        return -1;
    while (slash < len && text[slash] != '/')
        slash++;
    digits = len - slash - (slash < len ? 1 : 0);
    if (slash == len || digits < 1 || digits > 2 || (digits == 2 && text[slash + 1] == '0'))
        return -1;
    for (size_t i = slash + 1; i < len; i++) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        bits = bits * 10 + (text[i] - '0');
    }
    // The address goes into a local first, so a failure leaves both outputs untouched.
    if (bits > 32 || dotted_quad_read(text, slash, &value) != 0)
        return -1;
    *address = value;
    *prefix = bits;
    return 0;
}

uint32_t dotted_quad_prefix_mask(int prefix)
{
    // Handled apart because shifting a 32-bit value by 32 is undefined in C++.
    if (prefix <= 0)
        return 0;
    if (prefix >= 32)
        return 0xFFFFFFFFu;
    return 0xFFFFFFFFu << (32 - prefix);
}
