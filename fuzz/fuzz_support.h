// fuzz_support.h - what the fuzz targets share: a place for a received
// frame whose bytes behind the captured ones can be poisoned, and checks
// (a failed check aborts, which libFuzzer reports with the input).
#ifndef FUZZ_SUPPORT_H
#define FUZZ_SUPPORT_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "devlink.h"
#include "frame.h"

// Offset of len in eth_packet: the poisoned area ends there, because the
// parser reads len and nothing else behind the frame area.
const size_t kLenOffset = offsetof(struct eth_packet, len);

// A packet placed so that its len field starts on an 8-byte boundary:
// AddressSanitizer can then poison everything from the end of the captured
// bytes up to len, with byte precision at the start.
inline struct eth_packet *packet_in_storage()
{
    alignas(8) static uint8_t storage[sizeof(struct eth_packet) + 8];
    size_t shift = (8 - kLenOffset % 8) % 8;
    return reinterpret_cast<struct eth_packet *>(storage + shift);
}

inline void check(bool condition)
{
    if (!condition)
        abort();
}

// The text ends inside the field, and every byte behind its end is zero;
// returns its length.
inline size_t check_text(const char *field, size_t size)
{
    const char *end = static_cast<const char *>(memchr(field, '\0', size));
    check(end != nullptr);
    for (const char *p = end; p < field + size; p++)
        check(*p == '\0');
    return (size_t)(end - field);
}

inline bool is_upper_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

inline bool is_lower_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// A record's fields other than its addresses, in the library's forms: the
// product at most 16 characters, the serial exactly 8 upper-case
// hexadecimal digits, the MAC lower case with colons, dhcp 0 or 1.
inline void check_record_identity(const struct device_info &d)
{
    check(check_text(d.product, sizeof d.product) <= 16);

    check(check_text(d.serial, sizeof d.serial) == 8);
    for (int i = 0; i < 8; i++)
        check(is_upper_hex(d.serial[i]));

    check(check_text(d.mac, sizeof d.mac) == 17);
    for (int i = 0; i < 17; i++)
        check(i % 3 == 2 ? d.mac[i] == ':' : is_lower_hex(d.mac[i]));

    check(d.dhcp == 0 || d.dhcp == 1);
}

#endif // FUZZ_SUPPORT_H
