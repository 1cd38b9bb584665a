#!/usr/bin/env bash
# Throughput of the headless renderer's capture, decoding and text path, beside tcpdump on the
# same file in the same run (needs root, tcpdump, socat, arping, python3):
#
#   sudo bash scripts/bench-render.sh [FRAMES]        (default 3000000)
#
# 1. Records real traffic on a veth into a private network namespace: a ping flood, TCP
#    request/response exchanges on several connections, UDP datagrams (some to a closed port,
#    answered with ICMP), ARP.
# 2. Replicates that capture, each copy's time stamps shifted past the previous copy's end,
#    until it holds FRAMES frames.
# 3. Times `quorbel-render --speed 0 --text /dev/null` (every frame decoded and its text
#    written, no sound) and `tcpdump -nn -v -r` on the file, best of three runs each, with the
#    file in the page cache.
#
# The renderer is built in Release in $QUORBEL_BUILD_DIR (default build-release), or taken
# from $QUORBEL_RENDER. Work files go to $QUORBEL_BENCH_DIR (default a fresh /tmp folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
frames=${1:-3000000}
build=${QUORBEL_BUILD_DIR:-$root/build-release}
render=${QUORBEL_RENDER:-}
work=${QUORBEL_BENCH_DIR:-$(mktemp -d /tmp/quorbel-bench-render.XXXXXX)}
mkdir -p "$work"

if [ -z "$render" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORBEL_BUILD_TESTS=OFF -DQUORBEL_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" --target quorbel-render
  render="$build/bin/quorbel-render"
fi

source "$root/tests/e2e/lib/netns.sh"
dump_pid=
cleanup () {
  if [ -n "$dump_pid" ]; then kill "$dump_pid" 2>/dev/null || true; wait "$dump_pid" 2>/dev/null || true; fi
  netns_down
}
trap cleanup EXIT

#-------------------------------------------------------------------------------
seed="$work/seed.pcap"
big="$work/big.pcap"
if [ ! -s "$big" ]; then
  echo "== recording veth traffic"
  netns_up
  netns_spawn socat TCP-LISTEN:7,reuseaddr,fork EXEC:cat >/dev/null
  netns_udp_sink 53
  _netns_wait_listening -ltn 7

  tcpdump -i "$NETNS_HOST_DEV" -s 1518 -U -n -w "$seed" 2>/dev/null &
  dump_pid=$!
  sleep 1

  netns_arping 3 || true
  ping -n -q -f -c 20000 -I "$NETNS_HOST_DEV" "$NETNS_PEER_IP" >/dev/null
  python3 - "$NETNS_PEER_IP" <<'PY'
import random, socket, sys
peer = sys.argv[1]
random.seed(7)
# Request/response exchanges, small enough that every segment is one real frame.
for connection in range(5):
    with socket.create_connection((peer, 7), timeout=5) as s:
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        for i in range(2000):
            message = bytes(random.randrange(32, 127) for _ in range(random.randrange(16, 400)))
            s.sendall(message)
            received = 0
            while received < len(message):
                received += len(s.recv(4096))
with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
    for i in range(20000):
        s.sendto(bytes(random.randrange(0, 256) for _ in range(random.randrange(8, 200))), (peer, 53))
    for i in range(200):
        s.sendto(b'anyone there?', (peer, 9))
PY
  sleep 0.5
  kill "$dump_pid"; wait "$dump_pid" 2>/dev/null || true; dump_pid=
  netns_down

  echo "== replicating to $frames frames"
  python3 - "$seed" "$big" "$frames" <<'PY'
import struct, sys
source, target, wanted = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = open(source, 'rb').read()
assert struct.unpack('<I', data[:4])[0] == 0xa1b2c3d4, 'expected a little-endian microsecond pcap'
records, at = [], 24
while at + 16 <= len(data):
    sec, usec, caplen, length = struct.unpack('<IIII', data[at:at + 16])
    records.append((sec * 1000000 + usec, data[at + 8:at + 16 + caplen]))
    at += 16 + caplen
first, last = records[0][0], records[-1][0]
span = last - first + 1000
written = 0
with open(target, 'wb') as out:
    out.write(data[:24])
    copy = 0
    while written < wanted:
        shift = copy * span
        for stamp, rest in records:
            if written == wanted:
                break
            t = stamp + shift
            out.write(struct.pack('<II', t // 1000000, t % 1000000))
            out.write(rest)
            written += 1
        copy += 1
print(f'{len(records)} recorded frames, {copy} copies, {written} frames')
PY
fi

#-------------------------------------------------------------------------------
count=$(tcpdump -nn -r "$big" 2>/dev/null | wc -l)
size=$(stat -c %s "$big")
cat "$big" >/dev/null   # into the page cache

# Best of three runs by wall time: prints "wall-seconds cpu-seconds" (CPU = user + system).
measure () {
  local i line best_wall= best_cpu=
  for i in 1 2 3; do
    line=$( { TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>&1; } 2>&1 )
    read -r wall user system <<<"$line"
    if [ -z "$best_wall" ] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then
      best_wall=$wall
      best_cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.3f", u + s }')
    fi
  done
  echo "$best_wall $best_cpu"
}

echo "== $count frames, $((size / 1000000)) MB: $big"
echo "   (load average now: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores)"
read -r render_wall render_cpu <<<"$(measure "$render" --speed 0 --text /dev/null "$big")"
read -r tcpdump_wall tcpdump_cpu <<<"$(measure tcpdump -nn -v -r "$big")"

# At --speed 0 a render reports the address books as soon as the last frame is read: the
# wall time is the reading alone. Targets: 1,500,000 frames/s by wall time and 6 times tcpdump.
awk -v n="$count" -v rw="$render_wall" -v rc="$render_cpu" -v tw="$tcpdump_wall" -v tc="$tcpdump_cpu" 'BEGIN {
  printf "%-44s %9s %14s %10s %14s\n", "", "wall s", "frames/s", "CPU s", "frames/CPU-s"
  printf "%-44s %9.3f %14.0f %10.3f %14.0f\n", "quorbel-render --speed 0 --text /dev/null", rw, n / rw, rc, n / rc
  printf "%-44s %9.3f %14.0f %10.3f %14.0f\n", "tcpdump -nn -v -r", tw, n / tw, tc, n / tc
  printf "quorbel-render is %.1f times as fast as tcpdump by wall time, %.1f times by CPU time\n", tw / rw, tc / rc
  printf "targets: >= 1500000 frames/s by wall time: %s; >= 6x tcpdump by wall time: %s\n",
         (n / rw >= 1500000 ? "met" : "NOT met"), (tw / rw >= 6 ? "met" : "NOT met")
}'
echo "   (load average after: $(cut -d' ' -f1-3 /proc/loadavg))"
echo "(work files in $work)"
