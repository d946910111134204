/*
 * dottedquad.h - the one reader of dotted-quad IPv4 addresses, with or
 * without a "/N" prefix length, for the device link library
 * (ipv4_from_text) and the text forms (zmtools::ParseIpv4) alike.  It
 * depends on nothing but the C library's integer types, so that both can
 * use it without either using the other.
 */
#ifndef DOTTEDQUAD_H
#define DOTTEDQUAD_H

#include <stddef.h>
#include <stdint.h>

/*
 * Reads the len bytes at text as inet_pton reads an IPv4 address: exactly
 * four decimal numbers 0..255 joined by single dots, no sign, no blank, no
 * leading zero ("0" alone is fine; "198.018.0.1" is refused, since other
 * readers take 018 as octal), nothing before or after (a zero byte is
 * refused like any other).  Stores the host-order address and returns 0,
 * or returns -1 leaving *address unchanged.
 */
int dotted_quad_read(const char *text, size_t len, uint32_t *address);

/*
 * Reads "A.B.C.D/N": the address as dotted_quad_read reads it, then a
 * slash and the prefix length N, a decimal number 0..32 without leading
 * zero, nothing else.  Stores both and returns 0, or returns -1 leaving
 * them unchanged.
 */
int dotted_quad_prefix_read(const char *text, size_t len, uint32_t *address, int *prefix);

/* The mask of a prefix length 0..32: 24 gives 0xFFFFFF00. */
uint32_t dotted_quad_prefix_mask(int prefix);

#endif /* DOTTEDQUAD_H */
