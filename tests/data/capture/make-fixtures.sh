#!/usr/bin/env bash
# Rebuilds the capture files used by the capture-file tests from real traffic on a veth into a
# test namespace (needs root, tcpdump, socat, arping, python3). Run from anywhere:
#   bash tests/data/capture/make-fixtures.sh
#   traffic.pcap     Ethernet: ARP, 3 pings 250 ms apart, a TCP exchange, 2 UDP datagrams
#   traffic.pcapng   the same frames in a pcapng file
#   cooked.pcap      a few frames from the "any" device (Linux cooked link type, not Ethernet)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../e2e/lib/netns.sh"
netns_up
dump_pid=
cleanup () {
  [ -n "$dump_pid" ] && kill "$dump_pid" 2>/dev/null && wait "$dump_pid" 2>/dev/null
  netns_down
}
trap cleanup EXIT

# tcpdump on the host end, stopped by PID once the traffic is through.
tcpdump -i "$NETNS_HOST_DEV" -U -n -w "$here/traffic.pcap" 2>/dev/null &
dump_pid=$!
sleep 1
netns_arping 1
netns_ping 3 0.25
netns_tcp_exchange 7100 "quorbel capture fixture" >/dev/null
netns_udp_sink 7101
netns_udp 7101 "datagram" 2
sleep 0.5
kill "$dump_pid"; wait "$dump_pid" 2>/dev/null || true; dump_pid=

# Cooked frames from inside the namespace: only the test traffic is there.
netns_exec timeout 10 tcpdump -i any -U -n -c 4 -w "$here/cooked.pcap" 2>/dev/null &
dump_pid=$!
sleep 1
netns_ping 2 0.1
wait "$dump_pid" 2>/dev/null || true; dump_pid=

python3 - "$here/traffic.pcap" "$here/traffic.pcapng" <<'PY'
import struct, sys
src, dst = sys.argv[1], sys.argv[2]
data = open(src, 'rb').read()
magic, = struct.unpack('<I', data[:4])
assert magic == 0xa1b2c3d4, 'expected a little-endian microsecond pcap'
snaplen, linktype = struct.unpack('<II', data[16:24])

def block(kind, body):
    body += b'\0' * (-len(body) % 4)
    length = 12 + len(body)
    return struct.pack('<II', kind, length) + body + struct.pack('<I', length)

out = block(0x0A0D0D0A, struct.pack('<IHHq', 0x1A2B3C4D, 1, 0, -1))
out += block(1, struct.pack('<HHI', linktype, 0, snaplen))
at = 24
while at + 16 <= len(data):
    sec, usec, caplen, length = struct.unpack('<IIII', data[at:at + 16])
    frame = data[at + 16:at + 16 + caplen]
    stamp = sec * 1000000 + usec
    out += block(6, struct.pack('<IIIII', 0, stamp >> 32, stamp & 0xffffffff, caplen, length) + frame)
    at += 16 + caplen
open(dst, 'wb').write(out)
PY
ls -l "$here"/*.pcap "$here"/*.pcapng
