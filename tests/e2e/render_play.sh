#!/usr/bin/env bash
# --play: the render sounds through the default audio device, here a JACK server of our own on
# its dummy back end, whose clock then drives the engine; the same sound goes to the WAV.
# Without --play no device is opened.
set -euo pipefail
bin=${QUORBEL_BIN_DIR:?}
src=${QUORBEL_SOURCE_DIR:?}
source "$src/tests/e2e/lib/render.sh"

work=$(mktemp -d /tmp/quorbel-render-play.XXXXXX)
server="quorbel-render-$$"
jack_pid=
render_pid=
cleanup () {
  [ -n "$render_pid" ] && kill "$render_pid" 2>/dev/null || true
  if [ -n "$jack_pid" ]; then kill "$jack_pid" 2>/dev/null || true; wait "$jack_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail () { echo "FAIL: $*" >&2; exit 1; }

# A server of its own name, so that no other JACK server on the machine is touched; clients
# of this script find it through JACK_DEFAULT_SERVER.
export JACK_DEFAULT_SERVER=$server
jackd -n "$server" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
jack_pid=$!
jack_wait -s "$server" -w -t 10 >/dev/null 2>&1 || fail "the JACK server did not start: $(cat "$work/jackd.log")"

# Eight times the demo's pace: about 2.4 s of traffic, then 0.19 s (1.5 s on the capture's
# clock) until the address books.
"$bin/quorbel-render" --play --seed 2 --speed 8 --wav "$work/out.wav" "$src/resources/demo/demo.pcap" \
  </dev/null >"$work/render.out" 2>"$work/render.err" &
render_pid=$!

# While it plays, its output ports are on the server.
seen=0
for _ in $(seq 100); do
  if jack_lsp -s "$server" 2>/dev/null | grep -q "^Quorbel:out_1$"; then seen=1; break; fi
  kill -0 "$render_pid" 2>/dev/null || break
  sleep 0.05
done

status=0
wait "$render_pid" || status=$?
render_pid=
[ "$status" = 0 ] || fail "exit status $status: $(cat "$work/render.err")"
[ "$seen" = 1 ] || fail "the render's output ports never appeared on the JACK server"
# The WAV holds the device's blocks, which begin once the JACK client is active, a moment after
# the file's clock started: here 2.50-2.52 s of the 2.55 s of traffic and the report wait, and a
# few blocks fewer when the client's activation is slow (2.496 s seen once).
render_wav_ok "$work/out.wav" 2.3 48000 || fail "the WAV written from the device's blocks"
python3 "$src/scripts/audio-levels.py" --ceiling -1 "$work/out.wav" >"$work/levels.txt" \
  || fail "the WAV goes above -1 dBFS: $(tail -1 "$work/levels.txt")"

# Without --play the device stays closed: no client joins the server.
"$bin/quorbel-render" --seed 2 --speed 8 --wav "$work/quiet.wav" "$src/resources/demo/demo.pcap" </dev/null \
  >"$work/render2.out" 2>"$work/render2.err" &
render_pid=$!
for _ in $(seq 40); do
  jack_lsp -s "$server" 2>/dev/null | grep -q "^Quorbel:" && fail "a render without --play opened the audio device"
  kill -0 "$render_pid" 2>/dev/null || break
  sleep 0.05
done
status=0
wait "$render_pid" || status=$?
render_pid=
[ "$status" = 0 ] || fail "exit status $status without --play: $(cat "$work/render2.err")"
render_wav_ok "$work/quiet.wav" 2.5 48000 || fail "the WAV rendered without a device"

# Dual-stack traffic, bare and inside VLAN tags, through the same server: it is counted,
# printed and sounded like IPv4 traffic.
sample="$src/tests/data/sample-traffic-ipv6-vlan.pcap"
frames=$(tcpdump -r "$sample" 2>/dev/null | wc -l)
"$bin/quorbel-render" --play --seed 3 --speed 8 --text "$work/ipv6.txt" --wav "$work/ipv6.wav" "$sample" \
  </dev/null >"$work/render3.out" 2>"$work/render3.err" || fail "IPv6/VLAN render: $(cat "$work/render3.err")"
render_wav_ok "$work/ipv6.wav" 1.5 48000 || fail "the WAV of the IPv6/VLAN traffic"
render_reports_close "$work/ipv6.txt" "$frames" || fail "the IPv6/VLAN session reports"
text="$work/ipv6.txt"
for line in " VLAN: 100 (IPv6)" " VLAN: 10/20 (IPv6)" " VLAN: 100 (ARP)" " VLAN: 10/20 (IP)" \
            "Source IP: fd77::1 Destination: fd77::2 Hop limit: 64" "(ICMPv6) Type: Echo Request" \
            "(ICMPv6) Type: Neighbor Solicitation" "Who is fd77::2? Tell fd77::1" "(TCP) Source port: " \
            "(UDP) Source port: " "Extension headers: Hop-by-hop options"; do
  grep -qF -- "$line" "$text" || fail "no line with '$line' in the IPv6/VLAN text"
done
# Every frame is decoded: none is left as an unknown EtherType.
grep -q "(UNKNOWN)" "$text" && fail "frames left undecoded: $(grep -m1 "(UNKNOWN)" "$text")"
# Both families share the address books.
books=$(sed -n '/^Source IP addresses:/,$p' "$text")
grep -q "^[0-9]*\. fd77::1 (" <<<"$books" || fail "fd77::1 is not in the address books"
grep -q "^[0-9]*\. 10\.77\.0\.1 (" <<<"$books" || fail "10.77.0.1 is not in the address books"

# IPv6 alone (bare and tagged frames), recorded from the server's ports by an independent
# client: the notes of the IPv6 traffic reach the audio path.
v6="ip6 or (vlan and ip6) or (vlan and vlan and ip6)"
v6frames=$(tcpdump -r "$sample" "$v6" 2>/dev/null | wc -l)
"$bin/quorbel-render" --play --seed 4 --speed 2 --filter "$v6" --text "$work/v6.txt" "$sample" \
  </dev/null >"$work/render4.out" 2>"$work/render4.err" &
render_pid=$!
for _ in $(seq 100); do
  jack_lsp -s "$server" 2>/dev/null | grep -q "^Quorbel:out_2$" && break
  sleep 0.05
done
jack_rec -f "$work/v6-recording.wav" -d 4 -b 32 Quorbel:out_1 Quorbel:out_2 >"$work/jack_rec.log" 2>&1 \
  || fail "jack_rec: $(cat "$work/jack_rec.log")"
status=0
wait "$render_pid" || status=$?
render_pid=
[ "$status" = 0 ] || fail "IPv6-only render: $(cat "$work/render4.err")"
render_reports_close "$work/v6.txt" "$v6frames" || fail "the IPv6-only session reports"
grep -qE "\((IP|ARP)\)$" "$work/v6.txt" && fail "an IPv4 or ARP frame passed the IPv6 filter"
v6peak=$(sox "$work/v6-recording.wav" -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }')
awk -v p="$v6peak" 'BEGIN { exit !(p > 0.05) }' || fail "the JACK recording of IPv6 traffic is silent (peak $v6peak)"
echo "IPv6 alone through JACK: $v6frames frames, recording peak $v6peak"

echo "PASS: --play sounds through JACK and writes the same blocks to the WAV; no device without it; IPv6 and VLAN traffic counted, printed and sounded"
