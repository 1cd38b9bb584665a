#!/usr/bin/env bash
# Builds the decoder fuzzer with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# from the decoder's own sources (listed in parser/decoder-sources.txt) and runs it for a bounded
# time, seeded with the real frames of fuzz/corpus/decoder and the kept crash inputs of
# fuzz/regressions. A crash input it finds is copied into fuzz/regressions (commit it: the unit
# tests replay that folder) and the script fails.
#
#   scripts/fuzz-decoder.sh [SECONDS]        default 60
#   QUORBEL_FUZZ_DIR=dir                     where the binary and the grown corpus go (build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
work=${QUORBEL_FUZZ_DIR:-build-fuzz}
mkdir -p "$work/corpus" "$work/artifacts"

mapfile -t decoder_sources < <(grep -v '^#' parser/decoder-sources.txt)
clang++ -std=c++17 -g -O1 -I. \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  fuzz/DecoderFuzzer.cpp "${decoder_sources[@]}" \
  -o "$work/decoder-fuzzer"

status=0
"$work/decoder-fuzzer" "$work/corpus" fuzz/corpus/decoder fuzz/regressions \
  -max_total_time="$seconds" -max_len=2048 -timeout=10 -rss_limit_mb=1024 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 || status=$?

found=0
for input in "$work"/artifacts/*; do
  [ -e "$input" ] || continue
  cp "$input" fuzz/regressions/
  echo "fuzz-decoder: kept $(basename "$input") in fuzz/regressions" >&2
  rm "$input"
  found=1
done

if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
  echo "fuzz-decoder: FAILED (exit $status)" >&2
  exit 1
fi
echo "fuzz-decoder: no crash in ${seconds}s"
