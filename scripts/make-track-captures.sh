#!/usr/bin/env bash
# Writes three synthetic TCP captures of 1,000,000 frames each, the shapes quorbel-bench's
# Track benchmarks time, for reading with quorbel-render --speed 0:
#
#   scripts/make-track-captures.sh [DIRECTORY]     (default: build/track-captures)
#
#   ten-connections.pcap   ten connections opened, then data on each in turn
#   opened-closed.pcap     50,000 connections, each opened, 14 data segments, closed properly
#   syn-scan.pcap          1,000,000 SYNs from distinct client endpoints (half-open connections)
#
# Frames are 1 ms apart. Clients are 10.0.0.x, 60,000 ports per address; the server is
# 192.168.1.10:80. Nothing is sent anywhere: the files are written directly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/track-captures}
mkdir -p "$out"

python3 - "$out" <<'PY'
import os, struct, sys

out = sys.argv[1]
FRAMES = 1_000_000
PER_SHORT = 20
PORTS_PER_ADDRESS = 60000
SERVER = 0xC0A8010A          # 192.168.1.10
FIRST_CLIENT = 0x0A000000    # 10.0.0.0
FIN, SYN, PSH, ACK = 0x01, 0x02, 0x08, 0x10

def checksum(data):
    total = sum(struct.unpack("!10H", data))
    total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF

def frame(src, dst, sport, dport, flags, payload):
    tcp = struct.pack("!HHIIBBHHH", sport, dport, 1, 0, 5 << 4, flags, 65535, 0, 0) + payload
    ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(tcp), 0, 0x4000, 64, 6, 0,
                     struct.pack("!I", src), struct.pack("!I", dst))
    ip = ip[:10] + struct.pack("!H", checksum(ip)) + ip[12:]
    eth = bytes.fromhex("020000000002" "020000000001" "0800")
    return eth + ip + tcp

DATA = bytes(range(64))

def client(n):
    return FIRST_CLIENT + n // PORTS_PER_ADDRESS, 1024 + n % PORTS_PER_ADDRESS

def seg(n, from_client, flags, payload=b""):
    address, port = client(n)
    if from_client:
        return frame(address, SERVER, port, 80, flags, payload)
    return frame(SERVER, address, 80, port, flags, payload)

def short_connection(i):
    n, step = divmod(i, PER_SHORT)
    fixed = {0: (True, SYN), 1: (False, SYN | ACK), 2: (True, ACK),
             17: (True, FIN | ACK), 18: (False, FIN | ACK), 19: (True, ACK)}
    if step in fixed:
        return seg(n, *fixed[step])
    return seg(n, step % 2 == 1, ACK | PSH, DATA)

def ten_connections(i):
    if i < 30:
        return short_connection((i // 3) * PER_SHORT + i % 3)
    return seg(i % 10, (i // 10) % 2 == 0, ACK | PSH, DATA)

def syn_scan(i):
    return seg(i, True, SYN)

for name, shape in (("ten-connections", ten_connections), ("opened-closed", short_connection),
                    ("syn-scan", syn_scan)):
    path = os.path.join(out, name + ".pcap")
    with open(path, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 1))
        for i in range(FRAMES):
            data = shape(i)
            seconds, micros = divmod(1_700_000_000_000 + i, 1000)
            f.write(struct.pack("<IIII", seconds, micros * 1000, len(data), len(data)))
            f.write(data)
    print(path)
PY
