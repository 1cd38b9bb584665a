#!/usr/bin/env bash
# OSC out from the window program: under Xvfb with a JACK server and a veth into a namespace
# of its own, the Settings tab's "OSC out" row refuses a bad port with an "Error" alert,
# then sends to an independent receiver (oscdump) on loopback. A capture of pings on the veth
# arrives as the session start, the packets, ICMP notes on the square waveform's channel, the
# rates every 200 ms and the session stop, in order and with the documented types.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/xvfb.sh"
source "$here/lib/quorbel_ui.sh"
source "$here/lib/jack.sh"
source "$here/lib/netns.sh"
source "$here/lib/osc.sh"
e2e_on_exit jack_stop
e2e_on_exit netns_down

UI_OSC_TOGGLE=(100 688)
UI_OSC_PORT=(500 688)

dump=$QUORBEL_ARTEFACTS/oscdump-live.txt
osc=$QUORBEL_ARTEFACTS/osc-live.txt
port=$(osc_free_port) || e2e_fail "no free UDP port"
oscdump -L "$port" >"$dump" 2>"$QUORBEL_ARTEFACTS/oscdump.err" &
dump_pid=$!
e2e_track_pid "$dump_pid"

type_port () {
  xdotool windowfocus --sync "$MAIN_WINDOW"
  ui_click "${UI_OSC_PORT[@]}"
  sleep 0.3
  xdotool key ctrl+a
  xdotool type --delay 50 "$1"
  sleep 0.3
}

xvfb_start
jack_start || e2e_fail "the JACK server did not start"
netns_up || e2e_fail "cannot build the test network (needs root)"

quorbel_start_listing_devices "$NETNS_HOST_DEV"
ui_tab Settings
ui_choose_capture_device
ui_apply
[ -z "$(quorbel_windows '^Error$')" ] || e2e_fail "applying the veth gave an error alert"
screenshot "$MAIN_WINDOW" osc-settings.png

e2e_log "a port out of range is refused with an alert"
type_port 0
ui_click "${UI_OSC_TOGGLE[@]}"
[ "$(dismiss_alerts Error 2)" = 1 ] || e2e_fail "no Error alert for port 0"

e2e_log "OSC out to 127.0.0.1:$port"
type_port "$port"
ui_click "${UI_OSC_TOGGLE[@]}"
sleep 0.5
[ -z "$(quorbel_windows '^Error$')" ] || e2e_fail "a usable port gave an error alert"
screenshot "$MAIN_WINDOW" osc-on.png

# The toggle keeps the keyboard focus: a Return now would switch OSC off again.
ui_tab App
ui_start
netns_ping 5 0.2 || e2e_fail "ping across the veth failed"
sleep 1
ui_stop
sleep 2
kill "$dump_pid" 2>/dev/null || true
wait "$dump_pid" 2>/dev/null || true

# oscdump prints the bundle time tag first; the message follows.
osc_messages "$dump" > "$osc"
[ -s "$osc" ] || e2e_fail "nothing arrived"
first=$(grep -m1 '^/quorbel/session' "$osc" || true)
[ "$(awk '{ print $1, $2, $3 }' <<<"$first")" = '/quorbel/session sf "start"' ] || e2e_fail "no session start first: $first"
[ "$(grep -v '^/quorbel/note siiif "[A-Z]*" [0-9]* 0 ' "$osc" | tail -1 | awk '{ print $1, $2, $3 }')" = '/quorbel/session sf "stop"' ] \
  || e2e_fail "messages other than note-offs follow the session stop: $(tail -3 "$osc")"
osc_types_in_order "$osc" || e2e_fail "messages with other types, or out of order"
icmp_packets=$(grep -c '^/quorbel/packet siif "ICMP" ' "$osc" || true)
[ "$icmp_packets" -ge 10 ] || e2e_fail "only $icmp_packets ICMP packets (5 pings and their replies)"
grep -q '^/quorbel/note siiif "ICMP" [0-9]* [1-9][0-9]* 4 ' "$osc" || e2e_fail "no ICMP note on channel 4"
grep -q '^/quorbel/note siiif "ICMP" [0-9]* 0 4 ' "$osc" || e2e_fail "no ICMP note ended"
rates=$(grep -c '^/quorbel/rates ' "$osc" || true)
[ "$rates" -ge 10 ] || e2e_fail "only $rates rates messages in about 3 s"

close_window "$MAIN_WINDOW"
wait_for_exit "$QUORBEL_PID" 10 || e2e_fail "the program did not quit"
[ "$EXIT_STATUS" -eq 0 ] || e2e_fail "exit status $EXIT_STATUS"
e2e_log "PASS: $(wc -l < "$osc") OSC messages, $icmp_packets ICMP packets, $rates rates"
