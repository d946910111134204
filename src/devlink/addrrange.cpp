/*
 * addrrange.cpp - the static addresses a batch takes from a range: host
 * addresses of one subnet in order, past the ones already in use.
 *
 * The window hands a selection of devices one address each from a start
 * address; the rules of which addresses a device can use are
 * check_setup's (address_refusal), so that the range never offers what
 * the checks would refuse.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "addrtext.h"
#include "devlink.h"
#include "setupcheck.h"

static int compare_addresses(const void *a, const void *b)
{
    uint32_t x = *(const uint32_t *)a;
    uint32_t y = *(const uint32_t *)b;
    return x < y ? -1 : x > y;
}

/* The used addresses sorted, for a binary search; null without memory. */
static uint32_t *sorted_copy(const uint32_t *used, int used_count)
{
    uint32_t *sorted =
        (uint32_t *)malloc((size_t)(used_count > 0 ? used_count : 1) * sizeof *sorted);
    if (sorted == NULL)
        return NULL;
    if (used_count > 0) {
        memcpy(sorted, used, (size_t)used_count * sizeof *sorted);
        qsort(sorted, (size_t)used_count, sizeof *sorted, compare_addresses);
    }
    return sorted;
}

static int is_used(const uint32_t *sorted, int used_count, uint32_t address)
{
    return used_count > 0 &&
           bsearch(&address, sorted, (size_t)used_count, sizeof *sorted, compare_addresses) != NULL;
}

/* Network and broadcast address of a mask that has them (/30 and shorter). */
static int is_subnet_end(uint32_t address, uint32_t netmask)
{
    uint32_t host = address & ~netmask;
    return prefix_length(netmask) <= 30 && (host == 0 || host == ~netmask);
}

static void say(char *text, int size, const char *reason)
{
    if (text != NULL && size > 0)
        snprintf(text, (size_t)size, "%s", reason);
}

/* The reason the subnet ends before count addresses were found. */
static void say_subnet_ends(char *text, int size, uint32_t start, uint32_t netmask, int found,
                            int count)
{
    char first[IPV4_TEXT_LEN];
    char network[IPV4_TEXT_LEN];
    char reason[SETUP_RANGE_TEXT_LEN];

    format_ipv4(first, sizeof first, start);
    format_ipv4(network, sizeof network, start & netmask);
    snprintf(reason, sizeof reason, "%s/%d ends after %d free address%s from %s: %d %s needed",
             network, prefix_length(netmask), found, found == 1 ? "" : "es", first, count,
             count == 1 ? "is" : "are");
    say(text, size, reason);
}

int setup_address_range(uint32_t start, uint32_t netmask, const uint32_t *used, int used_count,
                        uint32_t *addresses, int count, char *text, int size)
{
    char refusal[SETUP_MESSAGE_LEN];
    int found = 0;

    say(text, size, "");
    if (count < 0 || used_count < 0 || (count > 0 && addresses == NULL) ||
        (used_count > 0 && used == NULL))
        return -1;
    netmask = setup_netmask(netmask);
    if (!is_netmask(netmask)) {
        char mask[IPV4_TEXT_LEN];
        format_ipv4(mask, sizeof mask, netmask);
        snprintf(refusal, sizeof refusal, "%s is not a network mask: its one-bits must come first",
                 mask);
        say(text, size, refusal);
        return -1;
    }
    uint32_t *sorted = sorted_copy(used, used_count);
    if (sorted == NULL) {
        say(text, size, "out of memory");
        return -1;
    }
    const uint32_t last = (start & netmask) | ~netmask;
    int result = -1;
    /* Candidates from start to the subnet's last address; the loop ends
       before the address wraps around past 255.255.255.255. */
    for (uint32_t address = start;; address++) {
        if (found == count) {
            result = count;
            break;
        }
        if (!is_subnet_end(address, netmask) && !is_used(sorted, used_count, address)) {
            if (address_refusal(address, netmask, refusal, sizeof refusal)) {
                say(text, size, refusal);
                break;
            }
            addresses[found++] = address;
        }
        if (address == last) {
            if (found == count)
                result = count;
            else
                say_subnet_ends(text, size, start, netmask, found, count);
            break;
        }
    }
    free(sorted);
    return result;
}
