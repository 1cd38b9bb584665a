#!/usr/bin/env bash
# Measures the real program under load: the window under Xvfb with openbox, sound to a private
# JACK server, capture on a veth into a namespace of its own, and a real recorded veth capture
# (tests/data/sample-traffic.pcap) replayed onto that veth by tcpreplay at fixed frame rates.
# For each tab: the program's CPU at a few rates, and the highest of the tried rates it follows
# without losing a frame (frames the veth carried against the session's "Captured N packets").
# Prints the figures with the load average; not a test. Needs root and a build in build/.
#
#   scripts/measure-load.sh [seconds per step, default 10] [loss rates] [CPU rates]
#   defaults: loss rates "25000 50000 100000 150000", CPU rates "1000 10000 100000"
set -euo pipefail
cd "$(dirname "$0")/.."
export QUORBEL_SOURCE_DIR=$PWD
source "tests/e2e/lib/load.sh"
step=${1:-10}
loss_rates=${2:-25000 50000 100000 150000}
cpu_rates=${3:-1000 10000 100000}
tabs=(App Settings Graphics "Text Output")

load_up
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

echo "== CPU of the program (percent of one core), ${step} s per step"
for rate in $cpu_rates; do
  for tab in "${tabs[@]}"; do
    load_session "$rate" "$step" "$tab"
    printf '%-12s %7d frames/s: CPU %5.1f %%, lost %d of %d  (load %s)\n' "$tab" "$rate" "$LOAD_CPU" \
      "$LOAD_LOST" "$LOAD_CARRIED" "$(cut -d' ' -f1 /proc/loadavg)"
  done
done

echo "== highest loss-free rate per tab, ${step} s per rate"
for tab in "${tabs[@]}"; do
  best=none
  for rate in $loss_rates; do
    load_session "$rate" "$step" "$tab"
    printf '%-12s %7d frames/s: carried %d, captured %d, lost %d, CPU %5.1f %%  (load %s)\n' "$tab" "$rate" \
      "$LOAD_CARRIED" "$LOAD_CAPTURED" "$LOAD_LOST" "$LOAD_CPU" "$(cut -d' ' -f1 /proc/loadavg)"
    [ "$LOAD_LOST" = 0 ] || break
    best=$rate
  done
  echo "$tab: highest loss-free rate tried: $best frames/s"
done

close_window "$MAIN_WINDOW"
wait_for_exit "$QUORBEL_PID" 10 || true
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
