#!/usr/bin/env bash
# The cost of connection tracking in the headless renderer under three shapes of TCP traffic
# (scripts/make-track-captures.sh): 1,000,000 frames each, read with
# `quorbel-render --speed 0 --text /dev/null`. Prints frames per CPU second and the peak
# resident memory of each run (best of three by CPU time):
#
#   bash scripts/bench-track-render.sh
#
# Targets: every shape at least 1,000,000 frames per CPU second, the three within 2x of each
# other, and the scan's peak memory within 2x of the ten-connection run's.
# The renderer is taken from $QUORBEL_RENDER (default build-release/bin/quorbel-render, built
# in Release if missing); captures go to $QUORBEL_TRACK_DIR (default build/track-captures).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
captures=${QUORBEL_TRACK_DIR:-$root/build/track-captures}
render=${QUORBEL_RENDER:-$root/build-release/bin/quorbel-render}

if [ ! -x "$render" ]; then
  cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORBEL_BUILD_TESTS=OFF -DQUORBEL_BUILD_BENCH=OFF >/dev/null
  cmake --build "$root/build-release" --target quorbel-render
fi
[ -s "$captures/syn-scan.pcap" ] || bash "$root/scripts/make-track-captures.sh" "$captures" >/dev/null

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf "%-18s %9s %9s %16s %12s\n" capture "wall s" "CPU s" "frames/CPU-s" "peak RSS MB"
results=()
for shape in ten-connections opened-closed syn-scan; do
  best=
  for run in 1 2 3; do
    line=$(/usr/bin/time -f '%e %U %S %M' "$render" --speed 0 --text /dev/null "$captures/$shape.pcap" 2>&1 >/dev/null | tail -n1)
    read -r wall user system rss <<<"$line"
    cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
    if [ -z "$best" ] || awk -v a="$cpu" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then best="$cpu $wall $rss"; fi
  done
  read -r cpu wall rss <<<"$best"
  printf "%-18s %9.2f %9.2f %16.0f %12.1f\n" "$shape" "$wall" "$cpu" "$(awk -v c="$cpu" 'BEGIN { print 1000000 / c }')" "$(awk -v r="$rss" 'BEGIN { print r / 1024 }')"
  results+=("$cpu $rss")
done

awk -v a="${results[0]}" -v b="${results[1]}" -v c="${results[2]}" 'BEGIN {
  split(a, x, " "); split(b, y, " "); split(c, z, " ")
  slowest = x[1]; fastest = x[1]
  if (y[1] > slowest) slowest = y[1]; if (z[1] > slowest) slowest = z[1]
  if (y[1] < fastest) fastest = y[1]; if (z[1] < fastest) fastest = z[1]
  printf "slowest %.0f frames/CPU-s (target >= 1000000: %s); slowest/fastest %.2f (target <= 2: %s); scan RSS / ten-connection RSS %.2f (target <= 2: %s)\n",
         1000000 / slowest, (1000000 / slowest >= 1000000 ? "met" : "NOT met"),
         slowest / fastest, (slowest / fastest <= 2 ? "met" : "NOT met"),
         z[2] / x[2], (z[2] / x[2] <= 2 ? "met" : "NOT met")
}'
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
