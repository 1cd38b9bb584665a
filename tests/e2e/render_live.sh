#!/usr/bin/env bash
# Live capture: quorbel-render on the host end of a veth into a test namespace, with a filter,
# stopped by SIGINT (Ctrl+C). The stop ends the session as in the window program: the summary,
# the address books 1.5 s later, then finalised outputs and exit status 0.
set -euo pipefail
bin=${QUORBEL_BIN_DIR:?}
source "${QUORBEL_SOURCE_DIR:?}/tests/e2e/lib/netns.sh"
source "$QUORBEL_SOURCE_DIR/tests/e2e/lib/render.sh"

work=$(mktemp -d /tmp/quorbel-render-live.XXXXXX)
render_pid=
cleanup () {
  [ -n "$render_pid" ] && kill "$render_pid" 2>/dev/null || true
  netns_down
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
fail () { echo "FAIL: $*" >&2; exit 1; }

netns_up

"$bin/quorbel-render" --device "$NETNS_HOST_DEV" --filter icmp --seed 4 --text "$work/out.txt" --wav "$work/out.wav" \
  </dev/null >"$work/render.out" 2>"$work/render.err" &
render_pid=$!

# A quiet second is reported in the text, which shows that the capture runs.
for _ in $(seq 100); do grep -qs "Didn't grab packet" "$work/out.txt" && break; sleep 0.1; done
grep -qs "Didn't grab packet" "$work/out.txt" || fail "the capture did not start: $(cat "$work/render.err")"

netns_ping 4 0.2
netns_arping 2 || true   # filtered out
netns_ping_from_peer 2 0.2

stopped=$(date +%s%N)
kill -INT "$render_pid"
status=0
wait "$render_pid" || status=$?
render_pid=
took=$(( ($(date +%s%N) - stopped) / 1000000 ))

[ "$status" = 0 ] || fail "exit status $status after SIGINT: $(cat "$work/render.err")"
[ ! -s "$work/render.err" ] || fail "unexpected messages: $(cat "$work/render.err")"
# The address books come 1.5 s after the stop; the outputs are then finalised at once.
[ "$took" -ge 1400 ] && [ "$took" -lt 8000 ] || fail "the render ended ${took} ms after SIGINT"

text="$work/out.txt"
frames=$(grep -c "Ethernet header" "$text")
[ "$(grep -c "(ICMP) Type: Echo Request" "$text")" = 6 ] || fail "expected 6 echo requests"
[ "$(grep -c "(ICMP) Type: Echo Reply" "$text")" = 6 ] || fail "expected 6 echo replies"
[ "$frames" = 12 ] || fail "expected only the 12 ICMP frames, got $frames"
grep -q "(ARP)" "$text" && fail "the filter let ARP through"
render_reports_close "$text" 12 || fail "the session reports"
grep -q "^1\. SELF (" "$text" || fail "this machine's own address is not marked SELF in the books"
render_wav_ok "$work/out.wav" 2 48000 || fail "the WAV"

echo "PASS: live capture with a filter, stopped by SIGINT ${took} ms before the render ended"
