#!/usr/bin/env bash
# The output limit through the real audio path: quorbel-render captures live on the host end
# of a test veth and plays through a JACK server on its dummy backend while about 10,000
# frames/s of varied real traffic are replayed onto the veth; a recording of its output ports
# is loud, and no sample of it exceeds -1 dBFS, even in cycles the server reports as late.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=${QUORBEL_SOURCE_DIR:-$here/../..}
bin=${QUORBEL_BIN_DIR:-$src/build/bin}
source "$here/lib/jack.sh"
source "$here/lib/netns.sh"

work=$(mktemp -d /tmp/quorbel-jack-limit.XXXXXX)
render_pid=
replay_pid=
cleanup () {
  for pid in "$replay_pid" "$render_pid"; do
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  done
  netns_down
  jack_stop
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
fail () { echo "audio_jack_limit: $*" >&2; cat "$work/render.err" >&2 2>/dev/null || true; exit 1; }

JACK_LOG="$work/jackd.log" jack_start 48000 1024 || fail "no JACK server"
netns_up || fail "no test network"

"$bin/quorbel-render" --device "$NETNS_HOST_DEV" --play --seed 7 </dev/null >"$work/render.out" 2>"$work/render.err" &
render_pid=$!
jack_wait_for_port Quorbel:out_1 15 || fail "no Quorbel output port"
jack_wait_for_port Quorbel:out_2 5 || fail "no second Quorbel output port"

tcpreplay -q -i "$NETNS_HOST_DEV" --pps=10000 --limit=80000 --loop=0 "$src/tests/data/sample-traffic.pcap" \
  >"$work/tcpreplay.log" 2>&1 &
replay_pid=$!

sleep 2   # the voices fill up and the rates reach the engine
jack_rec -f "$work/recording.wav" -d 4 -b 32 Quorbel:out_1 Quorbel:out_2 >"$work/jack_rec.log" 2>&1 \
  || fail "jack_rec failed: $(cat "$work/jack_rec.log")"
kill -0 "$replay_pid" 2>/dev/null || fail "the replay ended before the recording did: $(cat "$work/tcpreplay.log")"

kill -INT "$render_pid"
status=0
wait "$render_pid" || status=$?
render_pid=
[ "$status" = 0 ] || fail "exit status $status after SIGINT"

levels=$(python3 "$src/scripts/audio-levels.py" --ceiling -1 "$work/recording.wav") \
  || fail "the recording goes above -1 dBFS: $(tail -1 <<<"$levels")"
total=$(tail -1 <<<"$levels")
# Overruns (a late cycle of ours) must not let the bare mix through either.
late=$(grep -c "Quorbel was not finished" "$work/jackd.log" || true)
echo "audio_jack_limit: $total; late cycles: $late"
awk '{ for (i = 1; i <= NF; ++i) if ($i == "peak") p = $(i + 1) } END { exit !(p > 0.3) }' <<<"$total" \
  || fail "the recording is too quiet for heavy traffic: $total"
echo "audio_jack_limit: passed"
