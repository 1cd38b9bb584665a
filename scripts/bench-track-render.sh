#!/usr/bin/env bash
# The cost of connection tracking in the headless renderer under shapes of TCP traffic
# (scripts/make-track-captures.sh), read with `quorbel-render --speed 0 --text /dev/null`.
# Prints frames per CPU second and the peak resident memory of each run (best of
# $QUORBEL_TRACK_RUNS, default 3, by CPU time):
#
#   bash scripts/bench-track-render.sh
#
#   ten-connections    1,000,000 frames over ten connections
#   opened-closed      1,000,000 frames over 50,000 connections opened and closed properly
#   syn-scan-50k       the first 50,000, 100,000 and 200,000 SYNs of the scan
#   syn-scan-100k
#   syn-scan-200k
#   syn-scan           1,000,000 SYNs from distinct endpoints (half-open connections)
#
# Targets: every shape at least 1,000,000 frames per CPU second, the shapes of 1,000,000 frames
# within 2x of each other, and the full scan's peak memory within 2x of the ten-connection run's.
# QUORBEL_TRACK_SHAPES chooses shapes (for an older renderer whose scans take minutes, e.g.
# "ten-connections opened-closed syn-scan-50k syn-scan-100k syn-scan-200k").
# The renderer is taken from $QUORBEL_RENDER (default build-release/bin/quorbel-render, built
# in Release if missing); captures go to $QUORBEL_TRACK_DIR (default build/track-captures).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
captures=${QUORBEL_TRACK_DIR:-$root/build/track-captures}
render=${QUORBEL_RENDER:-$root/build-release/bin/quorbel-render}
runs=${QUORBEL_TRACK_RUNS:-3}
shapes=${QUORBEL_TRACK_SHAPES:-"ten-connections opened-closed syn-scan-50k syn-scan-100k syn-scan-200k syn-scan"}

if [ ! -x "$render" ]; then
  cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORBEL_BUILD_TESTS=OFF -DQUORBEL_BUILD_BENCH=OFF >/dev/null
  cmake --build "$root/build-release" --target quorbel-render
fi
[ -s "$captures/syn-scan.pcap" ] || bash "$root/scripts/make-track-captures.sh" "$captures" >/dev/null
for count in 50 100 200; do
  cut=$captures/syn-scan-${count}k.pcap
  [ -s "$cut" ] || tcpdump -r "$captures/syn-scan.pcap" -c $((count * 1000)) -w "$cut" 2>/dev/null
done

echo "renderer: $render"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf "%-18s %9s %9s %9s %16s %12s\n" capture frames "wall s" "CPU s" "frames/CPU-s" "peak RSS MB"
summary=()
for shape in $shapes; do
  frames=$(tcpdump -nn -q -r "$captures/$shape.pcap" 2>/dev/null | wc -l)
  best=
  for _ in $(seq "$runs"); do
    line=$(/usr/bin/time -f '%e %U %S %M' "$render" --speed 0 --text /dev/null "$captures/$shape.pcap" 2>&1 >/dev/null | tail -n1)
    read -r wall user system rss <<<"$line"
    cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
    if [ -z "$best" ] || awk -v a="$cpu" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then best="$cpu $wall $rss"; fi
  done
  read -r cpu wall rss <<<"$best"
  printf "%-18s %9d %9.2f %9.2f %16.0f %12.1f\n" "$shape" "$frames" "$wall" "$cpu" \
    "$(awk -v n="$frames" -v c="$cpu" 'BEGIN { print (c > 0 ? n / c : 0) }')" "$(awk -v r="$rss" 'BEGIN { print r / 1024 }')"
  summary+=("$shape $frames $cpu $rss")
done

printf '%s\n' "${summary[@]}" | awk '
  { rate = $3 > 0 ? $2 / $3 : 0; rss[$1] = $4
    # The shorter scans are dominated by the program starting: the targets are for the
    # shapes of 1,000,000 frames.
    if ($2 == 1000000) { if (full_min == "" || rate < full_min) full_min = rate; if (rate > full_max) full_max = rate } }
  END {
    if (full_min > 0) {
      printf "1,000,000-frame shapes: slowest %.0f frames/CPU-s (target >= 1000000: %s)\n", full_min, (full_min >= 1000000 ? "met" : "NOT met")
      printf "1,000,000-frame shapes, fastest/slowest %.2f (target <= 2: %s)\n", full_max / full_min, (full_max / full_min <= 2 ? "met" : "NOT met")
    }
    if (("syn-scan" in rss) && ("ten-connections" in rss))
      printf "scan RSS / ten-connection RSS %.2f (target <= 2: %s)\n", rss["syn-scan"] / rss["ten-connections"],
             (rss["syn-scan"] / rss["ten-connections"] <= 2 ? "met" : "NOT met")
  }'
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
