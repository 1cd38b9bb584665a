#!/usr/bin/env bash
# The sound engine through a real audio server. With a JACK server running on its dummy
# backend, the engine opens the default output device when it is built (that is JACK), a
# queued TCP handshake becomes a held sine note, and a recording of the program's own output
# ports holds that note at its pitch.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib/jack.sh
source "$here/lib/jack.sh"

bin=${QUORBEL_BIN_DIR:-$here/../../build/bin}
out=${QUORBEL_ARTEFACTS:-/tmp/quorbel-artefacts}/audio_jack
mkdir -p "$out"
rm -f "$out"/*

probe_pid=""
cleanup () {
  if [ -n "$probe_pid" ] && kill -0 "$probe_pid" 2> /dev/null; then
    kill "$probe_pid"
    wait "$probe_pid" 2> /dev/null || true
  fi
  jack_stop
}
trap cleanup EXIT

fail () { echo "audio_jack: $*" >&2; echo "--- probe output:" >&2; cat "$out/probe.log" >&2 || true; exit 1; }

JACK_LOG="$out/jackd.log" jack_start 48000 512

"$bin/quorbel-audio-probe" --seed 20240607 --hold 6 > "$out/probe.log" 2>&1 &
probe_pid=$!

deadline=$((SECONDS + 20))
until grep -q '^holding$' "$out/probe.log"; do
  kill -0 "$probe_pid" 2> /dev/null || fail "the probe ended early"
  [ "$SECONDS" -lt "$deadline" ] || fail "the probe did not start its note"
  sleep 0.2
done

value () { sed -n "s/^$1=//p" "$out/probe.log"; }
[ "$(value device_type)" = "JACK" ] || fail "default device is '$(value device_type)', not JACK"
[ "$(value sample_rate)" = "48000" ] || fail "device runs at $(value sample_rate) Hz"
expected=$(value frequency)

# JUCE registers its JACK client under the name the build gives it.
jack_wait_for_port Quorbel:out_1 10 || fail "no Quorbel output port"
jack_wait_for_port Quorbel:out_2 10 || fail "no second Quorbel output port"

sleep 0.5   # past the attack
jack_rec -f "$out/recording.wav" -d 3 -b 16 Quorbel:out_1 Quorbel:out_2 > "$out/jack_rec.log" 2>&1

# Pitch: the spacing of upward zero crossings (interpolated) on the left channel.
measured=$(sox "$out/recording.wav" -t dat - remix 1 | awk '
  /^;/ { next }
  { t = $1; v = $2
    if (n > 0 && pv < 0 && v >= 0) {
      at = pt + (t - pt) * (pv / (pv - v))
      if (first == "") first = at
      last = at; crossings++
    }
    pt = t; pv = v; n++ }
  END { if (crossings < 2) print 0; else printf "%.3f", (crossings - 1) / (last - first) }')

rms=$(sox "$out/recording.wav" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')

echo "audio_jack: expected ${expected} Hz, recorded ${measured} Hz, RMS ${rms}"
awk -v e="$expected" -v m="$measured" 'BEGIN { d = m - e; if (d < 0) d = -d; exit !(d < 0.005 * e) }' \
  || fail "recorded pitch ${measured} Hz, expected ${expected} Hz"
awk -v r="$rms" 'BEGIN { exit !(r > 0.02) }' || fail "recording too quiet (RMS ${rms})"

wait "$probe_pid" || fail "the probe failed"
probe_pid=""
grep -q '^done$' "$out/probe.log" || fail "the probe did not finish"
echo "audio_jack: passed"
