#!/usr/bin/env bash
# Captures a short, varied exchange between two network namespaces joined by a veth pair
# and writes it as a pcap file: ARP, ping, TCP transfers of several sizes, UDP datagrams of
# several sizes, and a little IPv6 (neighbour discovery, ping). Nothing leaves the two
# namespaces this script creates; it removes them when it ends. Needs root.
#
# With --ipv6-vlan the exchange is a dual-stack one instead (neighbour discovery, ping -6, HTTP
# and UDP over IPv6, a little ARP and ping over IPv4), and the file holds its frames twice:
# as captured, then inside VLAN tags (802.1Q, and QinQ by turns; see pcap-frames.py add-tagged),
# as a trunk port would show them. The tags are added afterwards because VLAN interfaces need
# the kernel's 802.1Q support, which a test machine may lack.
#
#   scripts/capture-sample-traffic.sh [--ipv6-vlan] OUTPUT.pcap
set -euo pipefail

mode=ipv4
if [ "${1:-}" = --ipv6-vlan ]; then mode=ipv6-vlan; shift; fi
output=$(realpath -m "${1:?usage: $0 [--ipv6-vlan] OUTPUT.pcap}")
tag=qs$$
client=${tag}c
server=${tag}s
work=$(mktemp -d)
pids=()

cleanup () {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  ip netns del "$client" 2>/dev/null || true
  ip netns del "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$client"
ip netns add "$server"
ip link add "${tag}a" netns "$client" type veth peer name "${tag}b" netns "$server"
in_client () { ip netns exec "$client" "$@"; }
in_server () { ip netns exec "$server" "$@"; }
in_client ip addr add 10.77.0.1/30 dev "${tag}a"
in_server ip addr add 10.77.0.2/30 dev "${tag}b"
in_client ip -6 addr add fd77::1/64 dev "${tag}a" nodad
in_server ip -6 addr add fd77::2/64 dev "${tag}b" nodad
for ns in "$client" "$server"; do ip netns exec "$ns" ip link set lo up; done
# One segment per frame, as a real Ethernet interface puts them on the wire.
in_client ip link set dev "${tag}a" gso_max_segs 1 gso_max_size 1500
in_server ip link set dev "${tag}b" gso_max_segs 1 gso_max_size 1500
in_client ip link set "${tag}a" up
in_server ip link set "${tag}b" up

# Files of several sizes for the TCP transfers.
mkdir -p "$work/www"
for size in 1 200 1400 5000 60000; do head -c "$size" /dev/urandom > "$work/www/f$size"; done
printf 'Hello, world!!\r\n' > "$work/www/hello"

if [ "$mode" = ipv6-vlan ]; then
  mkdir -p "$work/www"
  for size in 1 300 1400 5000; do head -c "$size" /dev/urandom > "$work/www/f$size"; done
  ip netns exec "$server" python3 -m http.server 8080 --bind fd77::2 --directory "$work/www" >/dev/null 2>&1 &
  pids+=($!)
  ip netns exec "$server" socat -u 'UDP6-RECV:9999,bind=[fd77::2]' /dev/null &
  pids+=($!)

  ip netns exec "$client" tcpdump -Z root -i "${tag}a" -s 0 -U -w "$work/untagged.pcap" >/dev/null 2>&1 &
  capture=$!
  pids+=($capture)
  sleep 1

  in_client ping -6 -c 3 -i 0.2 fd77::2 >/dev/null
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    in_client curl -s -o /dev/null 'http://[fd77::2]:8080/' && break
    sleep 0.2
  done
  for file in f1 f300 f1400 f5000; do
    in_client curl -s -o /dev/null "http://[fd77::2]:8080/$file"
  done
  for size in 0 16 100 600; do
    head -c "$size" /dev/urandom | in_client socat -u - 'UDP6-SENDTO:[fd77::2]:9999'
  done
  in_client arping -c 1 -I "${tag}a" 10.77.0.2 >/dev/null 2>&1 || true
  in_client ping -c 2 -i 0.2 10.77.0.2 >/dev/null
  sleep 1

  kill -INT "$capture"
  wait "$capture" 2>/dev/null || true
  python3 "$(dirname "$0")/pcap-frames.py" add-tagged "$work/untagged.pcap" "$output"
  echo "wrote $(tcpdump -r "$output" 2>/dev/null | wc -l) frames to $output"
  exit 0
fi

# Background processes are started through "ip netns exec" itself (it execs them), so that
# $! is the process to stop.
ip netns exec "$server" python3 -m http.server 8080 --bind 10.77.0.2 --directory "$work/www" >/dev/null 2>&1 &
pids+=($!)
ip netns exec "$server" socat -u UDP-RECV:9999,bind=10.77.0.2 /dev/null &
pids+=($!)

ip netns exec "$client" tcpdump -Z root -i "${tag}a" -s 0 -U -w "$output" >/dev/null 2>&1 &
capture=$!
pids+=($capture)
sleep 1

in_client arping -c 2 -I "${tag}a" 10.77.0.2 >/dev/null 2>&1 || true
in_client ping -c 3 -i 0.2 10.77.0.2 >/dev/null
in_client ping -c 2 -i 0.2 -s 600 10.77.0.2 >/dev/null
for _ in 1 2 3 4 5 6 7 8 9 10; do
  in_client curl -s -o /dev/null http://10.77.0.2:8080/ && break
  sleep 0.2
done
for file in hello f1 f200 f1400 f5000 f60000; do
  in_client curl -s -o /dev/null "http://10.77.0.2:8080/$file"
done
for size in 0 16 17 100 499 500 1200; do
  head -c "$size" /dev/urandom | in_client socat -u - UDP-SENDTO:10.77.0.2:9999
done
in_client ping -6 -c 2 -i 0.2 fd77::2 >/dev/null
in_client ping -c 1 -t 1 10.77.0.2 >/dev/null
sleep 1

kill -INT "$capture"
wait "$capture" 2>/dev/null || true
echo "wrote $(tcpdump -r "$output" 2>/dev/null | wc -l) frames to $output"
