#!/usr/bin/env bash
# Records the bundled demo capture, resources/demo/demo.pcap, from real traffic on a veth pair
# into a private network namespace (needs root, tcpdump, socat, arping, python3):
#
#   sudo bash scripts/make-demo-capture.sh [OUT.pcap]
#
# About 18 seconds and a few hundred frames: pings every quarter second throughout (so the
# capture never falls quiet for a second), ARP requests and replies, TCP exchanges with the
# echo service (one held open with traffic for three seconds, some with payloads too large for
# the hex dump), UDP datagrams to the domain service, a burst of datagrams and a burst of pings,
# and datagrams to closed ports that are answered with ICMP port-unreachable messages.
#
# Both ends use addresses of a documentation block, 198.51.100.16/30, which real machines do
# not carry, so that a render of the capture reads the same everywhere (no address in it is the
# rendering machine's own). Traffic goes only into the namespace the script creates.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/resources/demo/demo.pcap}
mkdir -p "$(dirname "$out")"

source "$root/tests/e2e/lib/netns.sh"
netns_up --no-host-address
dump_pid=
cleanup () {
  if [ -n "$dump_pid" ]; then kill "$dump_pid" 2>/dev/null || true; wait "$dump_pid" 2>/dev/null || true; fi
  netns_down
}
trap cleanup EXIT

ip -n "$NETNS_NAME" addr flush dev "$NETNS_PEER_DEV"
NETNS_HOST_IP=198.51.100.17
NETNS_PEER_IP=198.51.100.18
if ip -4 -o addr show | grep -qE " ($NETNS_HOST_IP|$NETNS_PEER_IP)/"; then
  echo "make-demo-capture: this machine already uses $NETNS_HOST_IP or $NETNS_PEER_IP" >&2
  exit 1
fi
ip addr add "$NETNS_HOST_IP/30" dev "$NETNS_HOST_DEV"
ip -n "$NETNS_NAME" addr add "$NETNS_PEER_IP/30" dev "$NETNS_PEER_DEV"

# Servers in the namespace: TCP echo (port 7), a UDP receiver for the domain port (53).
netns_spawn socat TCP-LISTEN:7,reuseaddr,fork EXEC:cat >/dev/null
netns_udp_sink 53
_netns_wait_listening -ltn 7

tcpdump -i "$NETNS_HOST_DEV" -U -n -w "$out" 2>/dev/null &
dump_pid=$!
sleep 1

ping -n -q -c 72 -i 0.25 -W 2 -I "$NETNS_HOST_DEV" "$NETNS_PEER_IP" >/dev/null &
pinger=$!
sleep 0.3

netns_arping 2
printf 'hello from quorbel' | timeout 10 socat -t 2 - "TCP:$NETNS_PEER_IP:7" >/dev/null
netns_udp 53 "quorbel demo query" 3
netns_udp 9 "nobody listens on the discard port"

# A connection held open for three seconds, a line every 200 ms.
python3 - "$NETNS_PEER_IP" <<'PY'
import socket, sys, time
with socket.create_connection((sys.argv[1], 7), timeout=5) as s:
    for i in range(15):
        s.sendall(b'line %02d of a long conversation\n' % i)
        s.recv(4096)
        time.sleep(0.2)
PY

# Payloads too large for the hex dump.
head -c 600 /dev/zero | tr '\0' 'q' | timeout 10 socat -t 2 - "TCP:$NETNS_PEER_IP:7" >/dev/null
head -c 1400 /dev/zero | tr '\0' 'Q' | timeout 10 socat -t 2 - "TCP:$NETNS_PEER_IP:7" >/dev/null

# Bursts: twelve datagrams at once, then ten pings 10 ms apart from the other side.
python3 - "$NETNS_PEER_IP" <<'PY'
import socket, sys
with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
    for i in range(12):
        s.sendto(b'burst %02d' % i, (sys.argv[1], 53))
PY
netns_exec ping -n -q -c 10 -i 0.01 -W 2 "$NETNS_HOST_IP" >/dev/null

printf 'GET / HTTP/1.0\r\n\r\n' | timeout 10 socat -t 2 - "TCP:$NETNS_PEER_IP:7" >/dev/null
netns_arping 1
netns_udp 123 "time?"

wait "$pinger"
sleep 0.5
kill "$dump_pid"; wait "$dump_pid" 2>/dev/null || true; dump_pid=
echo "wrote $out: $(tcpdump -nn -r "$out" 2>/dev/null | wc -l) frames"
