#!/usr/bin/env bash
# Decoding speed beside tcpdump's, measured in the same run on the same frames: the frame mix
# of tests/data/sample-traffic.pcap, which the Decode benchmarks of quorbel-bench decode
# from memory, is written FRAMES times over into a pcap that `tcpdump -nn -v -r` reads, its
# text thrown away. Prints frames per second of each and the ratio. Single-threaded both.
#
#   scripts/bench-decode-vs-tcpdump.sh [BUILD_DIR] [FRAMES]     defaults: build 200000
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
count=${2:-200000}
bench="$build/bin/quorbel-bench"
[ -x "$bench" ] || { echo "build quorbel-bench first: cmake --build $build --target quorbel-bench" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 scripts/pcap-frames.py repeat tests/data/sample-traffic.pcap "$work/mix.pcap" "$count"

"$bench" --benchmark_filter='^Decode' --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
         --benchmark_format=json > "$work/bench.json"

# Both sides are timed in CPU seconds, so that other load on the machine does not count:
# the benchmark's items per second are per CPU second, and tcpdump's user and system time
# are read from the kernel's accounting of the child (best of three runs).
python3 - "$work/bench.json" "$count" "$work/mix.pcap" <<'PY'
import json, resource, subprocess, sys

results = json.load(open(sys.argv[1]))["benchmarks"]
frames, capture = int(sys.argv[2]), sys.argv[3]

def tcpdump_cpu_seconds():
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(["tcpdump", "-nn", "-v", "-r", capture], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)

seconds = min(tcpdump_cpu_seconds() for _ in range(3))
tcpdump_rate = frames / seconds
print(f"{'tcpdump -nn -v -r':<26} {tcpdump_rate / 1e6:8.3f} M frames/s  ({frames} frames in {seconds:.3f} CPU s)")
for r in results:
    if r.get("aggregate_name") == "median":
        rate = r["items_per_second"]
        print(f"{r['run_name']:<26} {rate / 1e6:8.3f} M frames/s  {rate / tcpdump_rate:6.1f} x tcpdump")
PY
