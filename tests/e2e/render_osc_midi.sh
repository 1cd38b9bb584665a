#!/usr/bin/env bash
# The notes of a render for other programs: quorbel-render with --wav, --midi and --osc on a
# capture of a few real frames spaced far apart. An independent OSC receiver (oscdump) on
# loopback records the messages: the session, packets, notes and rates arrive in order with
# the documented types. The MIDI file, read back with mido, has its note-ons where the WAV's
# sound starts (within 5 ms, after the output limiter's 1.5 ms
# look-ahead), on the channel of the protocol's waveform.
set -euo pipefail
bin=${QUORBEL_BIN_DIR:?}
src=${QUORBEL_SOURCE_DIR:?}
source "$src/tests/e2e/lib/osc.sh"

work=$(mktemp -d /tmp/quorbel-render-osc.XXXXXX)
dump_pid=
cleanup () {
  local status=$?
  [ -n "$dump_pid" ] && kill "$dump_pid" 2>/dev/null && wait "$dump_pid" 2>/dev/null
  if [ "$status" != 0 ]; then  # a failed run keeps its WAV, MIDI file, OSC dump and texts
    kept=${QUORBEL_ARTEFACTS:-/tmp/quorbel-artefacts}/render_osc_midi
    rm -rf "$kept" && mkdir -p "$(dirname "$kept")" && cp -r "$work" "$kept" && echo "kept in $kept" >&2
  fi
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
fail () { echo "FAIL: $*" >&2; exit 1; }

frames=$(python3 "$src/tests/e2e/lib/sparse_capture.py" "$src/resources/demo/demo.pcap" "$work/sparse.pcap" 2.0 2)
[ "$frames" = 8 ] || fail "the sparse capture has $frames frames, expected 8"

# A free UDP port on loopback for the receiver.
port=$(osc_free_port) || fail "no free UDP port"
oscdump -L "$port" >"$work/osc.txt" 2>"$work/oscdump.err" &
dump_pid=$!
for _ in $(seq 50); do ss -Hlun "sport = :$port" | grep -q . && break; sleep 0.1; done
kill -0 "$dump_pid" 2>/dev/null || fail "oscdump did not start: $(cat "$work/oscdump.err")"

status=0
"$bin/quorbel-render" --seed 3 --pcm24 --wav "$work/out.wav" --midi "$work/out.mid" --osc "127.0.0.1:$port" \
  --text "$work/out.txt" "$work/sparse.pcap" </dev/null >"$work/render.out" 2>"$work/render.err" || status=$?
sleep 0.5
kill "$dump_pid" 2>/dev/null || true; wait "$dump_pid" 2>/dev/null || true; dump_pid=

[ "$status" = 0 ] || fail "exit status $status: $(cat "$work/render.err")"
[ ! -s "$work/render.err" ] || fail "unexpected messages: $(cat "$work/render.err")"
seconds=$(soxi -D "$work/out.wav")
awk -v s="$seconds" 'BEGIN { exit !(s >= 15) }' || fail "the WAV holds $seconds s, expected at least 15"

# --- OSC: order and types ----------------------------------------------------------------
# oscdump prints the bundle time tag first; the message follows.
osc_messages "$work/osc.txt" > "$work/messages.txt"
osc="$work/messages.txt"
[ "$(head -1 "$osc" | awk '{ print $1, $2, $3 }')" = '/quorbel/session sf "start"' ] || fail "the first message is not the session start: $(head -1 "$osc")"
# After the stop only the notes that were sounding end.
[ "$(grep -v '^/quorbel/note siiif "[A-Z]*" [0-9]* 0 ' "$osc" | tail -1 | awk '{ print $1, $2, $3 }')" = '/quorbel/session sf "stop"' ] \
  || fail "messages other than note-offs follow the session stop: $(tail -3 "$osc")"
osc_types_in_order "$osc" || fail "messages with other types, or out of order"
[ "$(grep -c '^/quorbel/packet ' "$osc")" = 8 ] || fail "expected 8 packet messages: $(grep -c '^/quorbel/packet ' "$osc")"
rates=$(grep -c '^/quorbel/rates ' "$osc")
[ "$rates" -ge 30 ] || fail "only $rates rates messages in about 15 s of capture (every 200 ms)"
# Each protocol's notes are on its waveform's channel (by default ARP 1, TCP 2, UDP 3, ICMP 4).
awk '$1 == "/quorbel/note" { c[$3] = c[$3] " " $6 } END { for (p in c) print p, c[p] }' "$osc" > "$work/channels.txt"
while read -r protocol channels; do
  expected=$(case "$protocol" in '"ARP"') echo 1 ;; '"TCP"') echo 2 ;; '"UDP"') echo 3 ;; '"ICMP"') echo 4 ;; esac)
  for c in $channels; do [ "$c" = "$expected" ] || fail "a $protocol note on channel $c"; done
done < "$work/channels.txt"
[ "$(wc -l < "$work/channels.txt")" -ge 3 ] || fail "notes of fewer than three protocols: $(cat "$work/channels.txt")"

# --- MIDI file against the WAV, and against the OSC notes ---------------------------------
# A note is heard 1.5 ms after its time in the MIDI file: the output limiter's look-ahead (the
# engine's unit tests pin this delay to the sample).
/usr/bin/python3 "$src/tests/e2e/lib/midi_vs_wav.py" "$work/out.mid" "$work/out.wav" 5 1.5 > "$work/midi.txt" \
  || fail "MIDI note-ons and WAV onsets differ:
$(cat "$work/midi.txt")"
# The same notes in both, at the same times: the file's ticks (1920 a second) hold a time to
# within a quarter of a millisecond.
awk '$1 == "/quorbel/note" && $5 > 0 { print $6, $4, $7 }' "$osc" > "$work/osc-notes.txt"
/usr/bin/python3 -c '
import sys, mido
now, midi = 0.0, []
for m in mido.MidiFile(sys.argv[1]):
    now += m.time
    if m.type == "note_on" and m.velocity > 0:
        midi.append((m.channel + 1, m.note, now))
osc = [(int(c), int(n), float(t)) for c, n, t in (line.split() for line in open(sys.argv[2]))]
same = len(midi) == len(osc) and all(a[:2] == b[:2] and abs(a[2] - b[2]) <= 0.0003 for a, b in zip(midi, osc))
if not same:
    print("MIDI:", midi, "\nOSC:", osc)
sys.exit(0 if same and midi else 1)' "$work/out.mid" "$work/osc-notes.txt" > "$work/midi-vs-osc.txt" \
  || fail "the MIDI file and the OSC notes differ: $(cat "$work/midi-vs-osc.txt")"

echo "PASS: $(grep -c '^/quorbel/' "$osc") OSC messages in order; $(head -1 "$work/midi.txt")"
