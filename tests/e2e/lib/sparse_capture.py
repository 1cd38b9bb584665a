#!/usr/bin/env python3
"""Writes a capture of a few frames taken from a real capture, spaced far apart in time.

    sparse_capture.py IN.pcap OUT.pcap SECONDS ROUNDS

Takes the first ARP, ICMP, UDP and TCP frame of IN.pcap (classic pcap, Ethernet) and writes
them ROUNDS times over to OUT.pcap, one frame every SECONDS, so that each note they make starts
after the previous one has died away.
"""
import struct
import sys


def frames(path):
    data = open(path, "rb").read()
    order = "<" if struct.unpack("<I", data[:4])[0] in (0xa1b2c3d4, 0xa1b23c4d) else ">"
    at = 24
    while at + 16 <= len(data):
        caplen = struct.unpack(order + "IIII", data[at:at + 16])[2]
        yield data[at + 16:at + 16 + caplen]
        at += 16 + caplen


def kind(frame):
    ethertype = struct.unpack(">H", frame[12:14])[0]
    if ethertype in (0x0806, 0x8035):
        return "arp"
    if ethertype == 0x0800 and len(frame) > 23:
        return {1: "icmp", 6: "tcp", 17: "udp"}.get(frame[23])
    return None


def main(source, target, spacing, rounds):
    chosen = {}
    for frame in frames(source):
        k = kind(frame)
        if k and k not in chosen:
            chosen[k] = frame
    picked = [chosen[k] for k in ("udp", "icmp", "arp", "tcp") if k in chosen]
    with open(target, "wb") as out:
        out.write(struct.pack("<IHHiIII", 0xa1b2c3d4, 2, 4, 0, 0, 65535, 1))
        at = 1.0
        for _ in range(rounds):
            for frame in picked:
                seconds, micros = int(at), int(round((at - int(at)) * 1e6))
                out.write(struct.pack("<IIII", seconds, micros, len(frame), len(frame)) + frame)
                at += spacing
    print(len(picked) * rounds)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], float(sys.argv[3]), int(sys.argv[4]))
