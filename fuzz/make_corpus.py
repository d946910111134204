#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets; the files are committed.

fuzz/corpus/ (fuzz_frame): each seed is one received frame (Ethernet
header, PPPoE header, tags), as the capture hands it over: a good offer,
and truncated, inconsistent and over-long variants of it.

fuzz/corpus-receive/ (fuzz_receive): each seed is a sequence of frames,
each written as one byte for the adapter (0 or 1), two bytes of length
(most significant first) and the frame: offers of several devices, the
same device again, on the other adapter, among frames that are not ours.

Run it again after changing a seed.
"""
import os

ADAPTER = bytes.fromhex("02005e102030")
DEVICE = bytes.fromhex("001a2b3c4d5e")
VENDOR_ID = bytes.fromhex("005a4c37")
SERVICE = b"ZELMOR DISCOVERY MAC"



def payload_with_flags(flags):
    """The offer payload of DEVICE, 192.168.1.10/24, with these flag bytes
    (least significant byte first)."""
    return (b"OFER" + DEVICE + bytes.fromhex("0012abcd")
            + b"VEXTRA-CAM4".ljust(16, b"\0") + bytes.fromhex(flags)
            + bytes.fromhex("c0a8010a" "ffffff00" "c0a801ff"))


# Flags 0x106: DHCP off, two other bits set (only bit 0 is DHCP).
PAYLOAD = payload_with_flags("06010000")
PAYLOAD_DHCP = payload_with_flags("01000000")
assert len(PAYLOAD) == 46


def tag(tag_type, value, declared=None):
    length = len(value) if declared is None else declared
    return tag_type.to_bytes(2, "big") + length.to_bytes(2, "big") + value


def frame(tags, ether_type=0x8863, code=0x07, pppoe_len=None):
    length = len(tags) if pppoe_len is None else pppoe_len
    return (ADAPTER + DEVICE + ether_type.to_bytes(2, "big")
            + bytes([0x11, code, 0, 0]) + length.to_bytes(2, "big") + tags)


SVC = tag(0x0101, SERVICE)
OFER_TAG = tag(0x0105, VENDOR_ID + PAYLOAD)
OFFER_TAGS = SVC + OFER_TAG
OFFER = frame(OFFER_TAGS)
OFFER_DHCP = frame(SVC + tag(0x0105, VENDOR_ID + PAYLOAD_DHCP))

# Each seed is also a case of tests/unit/received-frames.list, which says
# what the library reads from it.
SEEDS = {
    "offer": OFFER,
    "offer-dhcp": OFFER_DHCP,
    "offer-flags-big-endian-one": frame(SVC + tag(0x0105, VENDOR_ID + payload_with_flags("00000001"))),
    "offer-1-byte-data": frame(SVC + tag(0x0105, VENDOR_ID + b"O")),
    "end-of-list-between": frame(SVC + tag(0x0000, b"") + OFER_TAG),
    "vendor-tag-only-identifier-first": frame(SVC + tag(0x0105, VENDOR_ID) + OFER_TAG),
    "service-name-one-letter-short": frame(tag(0x0101, SERVICE[:-1]) + OFER_TAG),
    "service-name-twice": frame(tag(0x0101, b"X") + OFFER_TAGS),
    "service-name-empty": frame(tag(0x0101, b"") + OFER_TAG),
    "service-name-missing": frame(OFER_TAG),
    "zero-length-tag-first": frame(tag(0x0103, b"") + OFFER_TAGS),
    "pppoe-length-ends-after-first-tag": frame(OFFER_TAGS, pppoe_len=24),
    "tag-far-past-pppoe-length": frame(OFFER_TAGS, pppoe_len=24 + 4 + 10),
    "pppoe-length-3": frame(OFFER_TAGS, pppoe_len=3),
    "offer-padded-with-fcs": frame(tag(0x0105, VENDOR_ID + PAYLOAD[:12])) + bytes(20) + b"\x12\x34\x56\x78",
    "offer-60-byte-data": frame(SVC + tag(0x0105, VENDOR_ID + PAYLOAD + b"EXTRA-BYTES-60")),
    "offer-4-byte-data": frame(SVC + tag(0x0105, VENDOR_ID + b"OFER")),
    "offer-foreign-vendor-first": frame(SVC + tag(0x0105, bytes.fromhex("00000de9") + b"abcdefgh")
                                        + tag(0x0105, VENDOR_ID + PAYLOAD)),
    "offer-service-name-zero-and-more": frame(tag(0x0101, SERVICE + b"\0zz") + tag(0x0105, VENDOR_ID + PAYLOAD)),
    "end-of-list-first": frame(tag(0x0000, b"") + OFFER_TAGS),
    "other-ethertype": frame(OFFER_TAGS, ether_type=0x8864),
    "truncated-in-vendor-tag": OFFER[:68],
    "truncated-tag-header": OFFER[:46],
    "truncated-19": OFFER[:19],
    "truncated-20": OFFER[:20],
    "empty": b"",
    "tag-past-pppoe-length": frame(OFFER_TAGS, pppoe_len=77),
    "pppoe-length-too-large": frame(OFFER_TAGS, pppoe_len=0x05d0),
    "tag-length-ffff": frame(SVC + tag(0x0105, VENDOR_ID + PAYLOAD, declared=0xffff)),
    # The whole 1500-byte Ethernet payload: the vendor tag fills the tag area.
    "over-long-1514": frame(SVC + tag(0x0105, VENDOR_ID + PAYLOAD + bytes(1494 - 24 - 4 - 50))),
}
assert len(SEEDS["over-long-1514"]) == 1514


OTHER_ADAPTER = bytes.fromhex("02005e102031")


def offer_of(serial, mac, flags=b"\x01\0\0\0", product=b"VEXTRA-CAM4", to=ADAPTER):
    payload = (b"OFER" + mac + serial.to_bytes(4, "big") + product.ljust(16, b"\0")
               + flags + bytes.fromhex("c0a8010a" "ffffff00" "c0a801ff"))
    return (to + mac + (0x8863).to_bytes(2, "big") + bytes([0x11, 0x07, 0, 0])
            + (len(SVC) + 4 + 50).to_bytes(2, "big") + SVC + tag(0x0105, VENDOR_ID + payload))


def sequence(*frames):
    out = b""
    for adapter, data in frames:
        out += bytes([adapter]) + len(data).to_bytes(2, "big") + data
    return out


MAC_B = bytes.fromhex("001a2b3c4d5f")
SEQUENCES = {
    "two-devices": sequence((0, OFFER_DHCP), (0, offer_of(0x0012ABCE, MAC_B))),
    "same-device-twice": sequence((0, OFFER_DHCP), (0, OFFER_DHCP)),
    "same-serial-two-macs": sequence((0, OFFER_DHCP), (0, offer_of(0x0012ABCD, MAC_B))),
    "same-device-on-both-adapters": sequence((0, OFFER_DHCP), (1, offer_of(0x0012ABCD, DEVICE, to=OTHER_ADAPTER))),
    "not-ours-then-offer": sequence((0, offer_of(0x0012ABCD, DEVICE, to=b"\xff" * 6)),
                                    (1, OFFER_DHCP), (0, SEEDS["other-ethertype"]), (0, OFFER_DHCP)),
    "junk-among-offers": sequence((0, SEEDS["offer-4-byte-data"]), (0, OFFER_DHCP),
                                  (0, SEEDS["truncated-in-vendor-tag"]), (0, SEEDS["over-long-1514"]),
                                  (0, offer_of(0xFFFFFFFF, MAC_B, flags=b"\xff\xff\xff\xff",
                                               product=b"\xff" * 16))),
}


def write_seeds(folder, seeds):
    os.makedirs(folder, exist_ok=True)
    for name, data in sorted(seeds.items()):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    write_seeds(os.path.join(here, "corpus"), SEEDS)
    write_seeds(os.path.join(here, "corpus-receive"), SEQUENCES)


if __name__ == "__main__":
    main()
