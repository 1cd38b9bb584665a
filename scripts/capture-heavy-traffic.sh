#!/usr/bin/env bash
# Records heavy real traffic on a test veth: the varied sample exchange replayed in a loop onto
# the host end of a veth into a namespace of this script's own at RATE frames/s (default
# 12,000) for SECONDS (default 20), captured there by tcpdump. Makes the heavy capture the
# sound's level measurements use. Needs root; removes its namespace when it ends.
#
#   scripts/capture-heavy-traffic.sh OUTPUT.pcap [SECONDS] [RATE]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
output=$(realpath -m "${1:?usage: $0 OUTPUT.pcap [SECONDS] [RATE]}")
seconds=${2:-20}
rate=${3:-12000}
source "$here/../tests/e2e/lib/netns.sh"

dump_pid=
cleanup () {
  if [ -n "$dump_pid" ]; then kill "$dump_pid" 2>/dev/null || true; wait "$dump_pid" 2>/dev/null || true; fi
  netns_down
}
trap cleanup EXIT

netns_up
tcpdump -i "$NETNS_HOST_DEV" -n -s 1518 -U -w "$output" 2>/dev/null &
dump_pid=$!
sleep 1   # tcpdump is listening

tcpreplay -q -i "$NETNS_HOST_DEV" --pps="$rate" --limit=$((seconds * rate)) --loop=0 \
  "$here/../tests/data/sample-traffic.pcap" >/dev/null
sleep 0.5

kill -INT "$dump_pid"
wait "$dump_pid" 2>/dev/null || true
dump_pid=
echo "captured $(tcpdump -r "$output" -n 2>/dev/null | wc -l) frames in about $seconds s into $output"
