/*
 * bytes.h - bounds-checked access to byte buffers (internal to the device
 * link library).
 *
 * Every byte that comes from the wire is read through these helpers: each
 * takes the buffer, the number of bytes that are really there and an
 * offset, and never touches a byte at or past that length.  A read that
 * does not fit yields 0 and a write that does not fit writes nothing, so a
 * caller that forgot a test still stays inside the buffer; callers test
 * with bytes_fit first wherever a short buffer changes the meaning.
 *
 * Multi-byte values are assembled from single bytes, so the results do not
 * depend on the host's byte order or on alignment.
 */
#ifndef DEVLINK_BYTES_H
#define DEVLINK_BYTES_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

/* 1 when the n bytes starting at off lie inside a buffer of len bytes. */
static inline int bytes_fit(size_t len, size_t off, size_t n)
{
    return off <= len && n <= len - off;
}

static inline uint8_t bytes_get_u8(const uint8_t *buf, size_t len, size_t off)
{
    return bytes_fit(len, off, 1) ? buf[off] : 0;
}

/* Big-endian (network order) 16-bit value. */
static inline uint16_t bytes_get_be16(const uint8_t *buf, size_t len, size_t off)
{
    if (!bytes_fit(len, off, 2))
        return 0;
    return (uint16_t)((buf[off] << 8) | buf[off + 1]);
}

/* Big-endian (network order) 32-bit value. */
static inline uint32_t bytes_get_be32(const uint8_t *buf, size_t len, size_t off)
{
    if (!bytes_fit(len, off, 4))
        return 0;
    return ((uint32_t)buf[off] << 24) | ((uint32_t)buf[off + 1] << 16) |
           ((uint32_t)buf[off + 2] << 8) | (uint32_t)buf[off + 3];
}

/* Little-endian 32-bit value (least significant byte first). */
static inline uint32_t bytes_get_le32(const uint8_t *buf, size_t len, size_t off)
{
    if (!bytes_fit(len, off, 4))
        return 0;
    return (uint32_t)buf[off] | ((uint32_t)buf[off + 1] << 8) |
           ((uint32_t)buf[off + 2] << 16) | ((uint32_t)buf[off + 3] << 24);
}

/* Copies n bytes from off to dst; copies nothing and returns 0 unless all
 * n bytes are inside the buffer, else returns n. */
static inline size_t bytes_copy_out(void *dst, const uint8_t *buf, size_t len,
                                    size_t off, size_t n)
{
    if (!bytes_fit(len, off, n))
        return 0;
    if (n > 0)
        memcpy(dst, buf + off, n);
    return n;
}

static inline void bytes_put_be16(uint8_t *buf, size_t len, size_t off, uint16_t value)
{
    if (!bytes_fit(len, off, 2))
        return;
    buf[off] = (uint8_t)(value >> 8);
    buf[off + 1] = (uint8_t)value;
}

static inline void bytes_put_be32(uint8_t *buf, size_t len, size_t off, uint32_t value)
{
    if (!bytes_fit(len, off, 4))
        return;
    buf[off] = (uint8_t)(value >> 24);
    buf[off + 1] = (uint8_t)(value >> 16);
    buf[off + 2] = (uint8_t)(value >> 8);
    buf[off + 3] = (uint8_t)value;
}

static inline void bytes_put_le32(uint8_t *buf, size_t len, size_t off, uint32_t value)
{
    if (!bytes_fit(len, off, 4))
        return;
    buf[off] = (uint8_t)value;
    buf[off + 1] = (uint8_t)(value >> 8);
    buf[off + 2] = (uint8_t)(value >> 16);
    buf[off + 3] = (uint8_t)(value >> 24);
}

#endif /* DEVLINK_BYTES_H */
