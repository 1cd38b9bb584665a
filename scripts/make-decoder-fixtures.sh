#!/usr/bin/env bash
# Captures the decoder's reference fixtures from real traffic between two network namespaces
# this script creates and joins by a veth pair (nothing else is touched; both are removed when
# it ends), and writes tcpdump's text of each capture beside it. Needs root, tcpdump, tcpreplay,
# socat, arping and python3. The unit tests hold the decoder against these files.
#
#   scripts/make-decoder-fixtures.sh [DIRECTORY]      default tests/fixtures/decoder
#
#   ipv4.pcap   ARP, pings both ways, TCP echoes of 1, 100, 499, 500 and 3000 bytes, UDP
#               datagrams of 0, 16, 17, 499, 500 and 1400 bytes, one to a closed port (ICMP port
#               unreachable), then the kernel's own IPv6 announcements as IPv6 comes on
#   ipv6.pcap   IPv6: neighbour discovery, multicast listener reports, ping, UDP datagrams of
#               16 and 40 bytes, TCP echoes of 1, 300 and 600 bytes, and a little ARP
#   vlan.pcap   the frames of both again inside VLAN tags (802.1Q id 100, and a QinQ pair 10
#               around 20, by turns), sent through the veth as a trunk port carries them
#   NAME.txt    `tcpdump -nn -e -v -r NAME.pcap`, with times in UTC
#   host.txt    the capturing end ("this machine"): its hardware, IPv4 and IPv6 addresses
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/tests/fixtures/decoder}")
mkdir -p "$out"

tag=qf$$
host=${tag}h        # the capturing end: "this machine"
peer=${tag}p
hostDev=${tag}a
peerDev=${tag}b
work=$(mktemp -d)
pids=()

cleanup () {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  ip netns del "$host" 2>/dev/null || true
  ip netns del "$peer" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

in_host () { ip netns exec "$host" "$@"; }
in_peer () { ip netns exec "$peer" "$@"; }

ip netns add "$host"
ip netns add "$peer"
ip link add "$hostDev" netns "$host" type veth peer name "$peerDev" netns "$peer"
# Fixed hardware addresses, so that a new capture names the same ends as the last one.
in_host ip link set dev "$hostDev" address 02:00:00:77:00:01
in_peer ip link set dev "$peerDev" address 02:00:00:77:00:02
for ns in "$host" "$peer"; do
  ip netns exec "$ns" ip link set lo up
  # Quiet until the IPv6 part asks for it.
  ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
done
# One segment per frame, as a real Ethernet interface puts them on the wire.
in_host ip link set dev "$hostDev" gso_max_segs 1 gso_max_size 1500
in_peer ip link set dev "$peerDev" gso_max_segs 1 gso_max_size 1500
in_host ip addr add 10.77.0.1/30 dev "$hostDev"
in_peer ip addr add 10.77.0.2/30 dev "$peerDev"
in_host ip link set "$hostDev" up
in_peer ip link set "$peerDev" up

# Background processes are started through "ip netns exec" itself (it execs them), so that
# $! is the process to stop.
start_in () { local ns=$1; shift; ip netns exec "$ns" "$@" >/dev/null 2>&1 & pids+=($!); }

capture_pid=
start_capture () {  # file
  ip netns exec "$host" tcpdump -Z root --immediate-mode -i "$hostDev" -s 0 -U -w "$1" 2>"$work/tcpdump.log" &
  capture_pid=$!
  pids+=($capture_pid)
  for _ in $(seq 100); do grep -q "listening on" "$work/tcpdump.log" 2>/dev/null && return; sleep 0.05; done
  echo "tcpdump did not start: $(cat "$work/tcpdump.log")" >&2; exit 1
}
stop_capture () {
  sleep 1
  kill -INT "$capture_pid"; wait "$capture_pid" 2>/dev/null || true
}

wait_for_port () {  # ss filter
  for _ in $(seq 100); do in_peer ss -H -lnt "$1" 2>/dev/null | grep -q . && return; sleep 0.05; done
  echo "nothing listens: $1" >&2; exit 1
}

# Sends a payload of N bytes to the peer's echo server and reads the echo back.
tcp_echo () {  # address-for-socat size
  head -c "$2" /dev/zero | tr '\0' q | in_host socat -t 2 - "$1" >/dev/null
}
udp_send () {  # family address port sizes...
  local family=$1 address=$2 port=$3; shift 3
  in_host python3 -c '
import socket, sys
family = socket.AF_INET6 if sys.argv[1] == "6" else socket.AF_INET
s = socket.socket(family, socket.SOCK_DGRAM)
for size in sys.argv[4:]:
    s.sendto(b"u" * int(size), (sys.argv[2], int(sys.argv[3])))
' "$family" "$address" "$port" "$@"
}

# --- IPv4 -------------------------------------------------------------------------------
start_in "$peer" socat TCP-LISTEN:18000,reuseaddr,fork PIPE
start_in "$peer" socat -u UDP-RECV:9999 /dev/null
wait_for_port "sport = :18000"

start_capture "$work/ipv4.pcap"
in_host arping -c 1 -I "$hostDev" 10.77.0.2 >/dev/null
in_host ping -c 2 -i 0.2 10.77.0.2 >/dev/null
in_peer ping -c 1 10.77.0.1 >/dev/null
for size in 1 100 499 500 3000; do tcp_echo TCP:10.77.0.2:18000 "$size"; done
udp_send 4 10.77.0.2 9999 0 16 17 499 500 1400
udp_send 4 10.77.0.2 9998 14                      # nobody listens: port unreachable
# The peer's end announces itself once IPv6 may run there.
in_peer sysctl -qw "net.ipv6.conf.$peerDev.disable_ipv6=0"
sleep 1.5
in_peer sysctl -qw "net.ipv6.conf.$peerDev.disable_ipv6=1"
stop_capture

# --- IPv6 -------------------------------------------------------------------------------
start_capture "$work/ipv6.pcap"
in_host sysctl -qw "net.ipv6.conf.$hostDev.disable_ipv6=0"
in_peer sysctl -qw "net.ipv6.conf.$peerDev.disable_ipv6=0"
in_host ip -6 addr add fd77::1/64 dev "$hostDev" nodad
in_peer ip -6 addr add fd77::2/64 dev "$peerDev" nodad
start_in "$peer" socat TCP6-LISTEN:18006,reuseaddr,fork PIPE
start_in "$peer" socat -u UDP6-RECV:9996 /dev/null
wait_for_port "sport = :18006"
sleep 1
in_host ping -6 -c 2 -i 0.2 fd77::2 >/dev/null
udp_send 6 fd77::2 9996 16 40
for size in 1 300 600; do tcp_echo "TCP6:[fd77::2]:18006" "$size"; done
in_host arping -c 1 -I "$hostDev" 10.77.0.2 >/dev/null
stop_capture

# --- VLAN tags --------------------------------------------------------------------------
# The peer sends the tagged copies; the host's kernel has no VLAN interfaces and drops them
# unanswered, while the capture sees them arrive.
python3 "$root/scripts/pcap-frames.py" tagged "$work/ipv4.pcap" "$work/tagged4.pcap"
python3 "$root/scripts/pcap-frames.py" tagged "$work/ipv6.pcap" "$work/tagged6.pcap"
# Room for the tags of a full-sized frame.
in_host ip link set dev "$hostDev" mtu 1508
in_peer ip link set dev "$peerDev" mtu 1508
start_capture "$work/vlan.pcap"
for file in tagged4 tagged6; do
  in_peer tcpreplay -q -i "$peerDev" --pps=200 "$work/$file.pcap" >/dev/null
done
stop_capture

# --- Text and facts -----------------------------------------------------------------------
for name in ipv4 ipv6 vlan; do
  cp "$work/$name.pcap" "$out/$name.pcap"
  TZ=UTC tcpdump -nn -e -v -r "$out/$name.pcap" >"$out/$name.txt" 2>/dev/null
  echo "$name: $(wc -l <"$out/$name.txt") lines of text, $(stat -c %s "$out/$name.pcap") bytes"
done
{
  echo "hardware $(in_host cat "/sys/class/net/$hostDev/address")"
  echo "ipv4 10.77.0.1"
  in_host ip -6 -o addr show dev "$hostDev" | sed -n 's/.* inet6 \([0-9a-f:]*\)\/.*/ipv6 \1/p'
} >"$out/host.txt"
cat "$out/host.txt"
