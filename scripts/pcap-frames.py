#!/usr/bin/env python3
"""Small tools over classic pcap files (microsecond or nanosecond, either byte order).

    scripts/pcap-frames.py split CAPTURE.pcap DIRECTORY
        writes every distinct frame (its captured bytes only) as one file named by its SHA-1,
        the form libFuzzer keeps its corpus in.
    scripts/pcap-frames.py repeat CAPTURE.pcap OUTPUT.pcap COUNT
        writes a pcap holding COUNT frames: the capture's frames over and over, in order.
    scripts/pcap-frames.py add-tagged CAPTURE.pcap OUTPUT.pcap
        writes the capture's frames, then each of them again inside VLAN tags: by turns one
        802.1Q tag (id 100) and a QinQ pair (802.1ad service tag 10 around 802.1Q tag 20).
    scripts/pcap-frames.py tagged CAPTURE.pcap OUTPUT.pcap
        writes only the tagged copies that add-tagged appends.
"""

import hashlib
import os
import struct
import sys

MAGICS = {0xa1b2c3d4: "<", 0xd4c3b2a1: ">", 0xa1b23c4d: "<", 0x4d3cb2a1: ">"}


def read_pcap(path):
    """Returns (global header bytes, byte order, list of (record header bytes, frame bytes))."""
    with open(path, "rb") as capture:
        data = capture.read()
    magic = struct.unpack("<I", data[:4])[0]
    if magic not in MAGICS:
        sys.exit(f"{path}: not a classic pcap file")
    order = MAGICS[magic]
    records, at = [], 24
    while at + 16 <= len(data):
        header = data[at:at + 16]
        caplen = struct.unpack(order + "IIII", header)[2]
        records.append((header, data[at + 16:at + 16 + caplen]))
        at += 16 + caplen
    return data[:24], order, records


def split(capture, directory):
    os.makedirs(directory, exist_ok=True)
    written = 0
    for _, frame in read_pcap(capture)[2]:
        name = os.path.join(directory, hashlib.sha1(frame).hexdigest())
        if not os.path.exists(name):
            with open(name, "wb") as out:
                out.write(frame)
            written += 1
    print(f"{written} new frames in {directory}")


def repeat(capture, output, count):
    header, _, records = read_pcap(capture)
    with open(output, "wb") as out:
        out.write(header)
        for i in range(count):
            record_header, frame = records[i % len(records)]
            out.write(record_header)
            out.write(frame)


def vlan_tags(index):
    if index % 2 == 0:
        return struct.pack(">HH", 0x8100, 100)
    return struct.pack(">HH", 0x88A8, 10) + struct.pack(">HH", 0x8100, 20)


def add_tagged(capture, output, keep_untagged=True):
    header, order, records = read_pcap(capture)
    with open(output, "wb") as out:
        out.write(header)
        for record_header, frame in records if keep_untagged else []:
            out.write(record_header)
            out.write(frame)
        for index, (record_header, frame) in enumerate(records):
            tags = vlan_tags(index)
            seconds, fraction, caplen, length = struct.unpack(order + "IIII", record_header)
            out.write(struct.pack(order + "IIII", seconds, fraction, caplen + len(tags), length + len(tags)))
            out.write(frame[:12] + tags + frame[12:])


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "split":
        split(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 5 and sys.argv[1] == "repeat":
        repeat(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif len(sys.argv) == 4 and sys.argv[1] == "add-tagged":
        add_tagged(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "tagged":
        add_tagged(sys.argv[2], sys.argv[3], keep_untagged=False)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
