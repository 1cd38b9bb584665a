#!/usr/bin/env bash
# A capture stream on standard input: tcpdump captures real traffic on a veth into a test
# namespace and writes it to a pipe, quorbel-render reads the pipe ("-") as it fills, and the
# render ends, with its reports and finalised outputs, when tcpdump closes the stream.
set -euo pipefail
bin=${QUORBEL_BIN_DIR:?}
source "${QUORBEL_SOURCE_DIR:?}/tests/e2e/lib/netns.sh"
source "$QUORBEL_SOURCE_DIR/tests/e2e/lib/render.sh"

work=$(mktemp -d /tmp/quorbel-render-pipe.XXXXXX)
dump_pid=
render_pid=
cleanup () {
  [ -n "$render_pid" ] && kill "$render_pid" 2>/dev/null || true
  [ -n "$dump_pid" ] && kill "$dump_pid" 2>/dev/null || true
  netns_down
  rm -rf "$work"
}
trap cleanup EXIT
fail () { echo "FAIL: $*" >&2; exit 1; }

netns_up

frames=16
# tcpdump -w - | quorbel-render -, with tcpdump's PID noted so that it can be ended.
( tcpdump -i "$NETNS_HOST_DEV" -U -n -c "$frames" -w - 2>"$work/tcpdump.err" &
  echo $! >"$work/tcpdump.pid"; wait ) |
  "$bin/quorbel-render" --seed 3 --text "$work/out.txt" --wav "$work/out.wav" - >"$work/render.out" 2>"$work/render.err" &
render_pid=$!
for _ in $(seq 50); do [ -s "$work/tcpdump.pid" ] && break; sleep 0.1; done
dump_pid=$(cat "$work/tcpdump.pid")

for _ in $(seq 100); do grep -q "listening on" "$work/tcpdump.err" && break; sleep 0.1; done
grep -q "listening on" "$work/tcpdump.err" || fail "tcpdump did not start: $(cat "$work/tcpdump.err")"

# More than enough traffic for the frames tcpdump passes on before it ends the stream.
netns_ping 12 0.1

status=0
for _ in $(seq 300); do kill -0 "$render_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$render_pid" 2>/dev/null && fail "the render did not end with its input"
wait "$render_pid" || status=$?
render_pid=
dump_pid=

[ "$status" = 0 ] || fail "exit status $status: $(cat "$work/render.err")"
[ ! -s "$work/render.err" ] || fail "unexpected messages: $(cat "$work/render.err")"

text="$work/out.txt"
[ "$(grep -c "Ethernet header" "$text")" = "$frames" ] || fail "expected $frames frames in the text"
grep -q "^1\. Ethernet header" "$text" || fail "frames are numbered from 1"
grep -q "^$frames\. Ethernet header" "$text" || fail "the last frame is numbered $frames"
grep -q "(ICMP) Type: Echo Request" "$text" || fail "no echo request in the text"
grep -q "Source IP: $NETNS_PEER_IP Destination: SELF TTL: 64" "$text" || fail "no reply from the peer to this machine"
render_reports_close "$text" "$frames" || fail "the session reports"
render_wav_ok "$work/out.wav" 1.5 48000 || fail "the WAV"

echo "PASS: $frames frames from tcpdump through a pipe into the render"
