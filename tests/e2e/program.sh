#!/usr/bin/env bash
# The whole program as a user runs it, under Xvfb with a JACK server of its own and real
# traffic (ping, TCP, UDP, ARP, and replayed IPv6 and VLAN-tagged frames) on a veth into a
# network namespace of its own: the veth is chosen on the Settings tab; Start; the counts,
# rates and graph move; the Graphics tab shows rising blobs in the protocol colours; Text
# Output shows the decoded dump; a waveform is changed and the volume moved; Stop, and 1.5 s
# later the reports are in the text view; quit.
# The sound is recorded from the program's JACK ports: it is not silent, it follows the
# traffic and it follows the volume. Screenshots of every tab stay in the artefacts.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/xvfb.sh"
source "$here/lib/quorbel_ui.sh"
source "$here/lib/jack.sh"
source "$here/lib/netns.sh"
e2e_on_exit jack_stop
e2e_on_exit netns_down

shot () { screenshot "$MAIN_WINDOW" "$1"; echo "$QUORBEL_ARTEFACTS/$1"; }
now () { date +%s.%N; }
since () { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

# RMS of the recording between two offsets, in seconds.
rms_between () {  # from to
  sox "$QUORBEL_ARTEFACTS/program.wav" -n trim "$1" "=$2" stat 2>&1 | awk '/RMS +amplitude/ { print $3 }'
}

# Mixed traffic across the veth for about the given time: pings, UDP datagrams, a TCP
# exchange and an ARP request in every round.
traffic () {  # seconds
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt $end ]; do
    netns_ping 4 0.1 || true
    netns_udp 5000 "quorbel e2e" 3 || true
    netns_tcp_exchange 8080 "quorbel e2e" >/dev/null || true
    netns_arping 1 || true
  done
}

pings () {  # seconds: ICMP only, ten echo requests a second
  netns_ping $(( $1 * 10 )) 0.1 || true
}

xvfb_start
JACK_LOG=$QUORBEL_ARTEFACTS/program-jackd.log jack_start 48000 512 || e2e_fail "the JACK server did not start"
netns_up || e2e_fail "cannot build the test network (needs root)"
netns_udp_sink 5000 || e2e_fail "no UDP receiver in the namespace"
netns_tcp_exchange 8080 warm-up >/dev/null || e2e_fail "no TCP echo server in the namespace"

quorbel_start_listing_devices "$NETNS_HOST_DEV"
jack_wait_for_port Quorbel:out_1 10 || e2e_fail "the program did not open the JACK device"

e2e_log "capture device: the veth"
ui_tab Settings
ui_choose_capture_device
ui_apply
[ -z "$(quorbel_windows '^Error$')" ] || e2e_fail "applying the veth gave an error alert"
ui_tab App
shot tab-app-idle.png >/dev/null

# One recording of both channels for the whole run (32-bit; a large buffer, since the disk
# thread of a loaded machine falls behind).
recording_seconds=80
jack_rec -f "$QUORBEL_ARTEFACTS/program.wav" -d "$recording_seconds" -b 32 -B 1048576 Quorbel:out_1 Quorbel:out_2 \
  >"$QUORBEL_ARTEFACTS/jack_rec.log" 2>&1 &
rec_pid=$!
e2e_track_pid "$rec_pid"
rec_start=$(now)
sleep 4  # silence before the start, and time for the recorder to connect

e2e_log "start, with mixed traffic"
ui_start
traffic_start=$(since "$rec_start" "$(now)")
traffic 14 &
traffic_pid=$!
e2e_track_pid "$traffic_pid"
sleep 4
app=$(shot tab-app.png)
ui_tab Graphics
sleep 1
for i in 1 2 3 4; do shot "tab-graphics-$i.png" >/dev/null; sleep 0.7; done
ui_tab "Text Output"
netns_ping 5 0.1 || true   # traffic while the view shows, whatever the mixed rounds are doing
sleep 1
text_shot=$(shot tab-text-output.png)
ui_tab App
sleep 3
app_later=$(shot tab-app-later.png)
wait "$traffic_pid" || true
traffic_end=$(since "$rec_start" "$(now)")

e2e_log "quiet: no traffic; the ICMP waveform becomes Sine"
ui_choose_waveform 3 -2
sleep 9
quiet_end=$(since "$rec_start" "$(now)")

e2e_log "pings at full volume, then at a tenth"
loud_start=$(since "$rec_start" "$(now)")
pings 6
loud_end=$(since "$rec_start" "$(now)")
ui_set_volume 0.1
soft_start=$(since "$rec_start" "$(now)")
pings 6
soft_end=$(since "$rec_start" "$(now)")
shot tab-app-soft.png >/dev/null

ui_tab "Text Output"
# A dual-stack capture sent out of the host end, bare and inside VLAN tags (802.1Q and QinQ)
# as a trunk port carries it, while the view shows. Last, because its unanswered SYNs hold
# notes for the idle time-out and would fill the quiet spell.
# The view shows one text per tick and drops a backlog, so a few tagged frames go first at a
# pace it shows whole; then the whole capture.
for tags in "vlan 100" "vlan 10"; do
  few="$QUORBEL_ARTEFACTS/program-${tags// /-}.pcap"
  tcpdump -r "$here/../data/sample-traffic-ipv6-vlan.pcap" -w "$few" -c 3 "$tags" 2>/dev/null \
    || e2e_fail "could not take the '$tags' frames from the IPv6/VLAN capture"
  tcpreplay -q -i "$NETNS_HOST_DEV" --pps 4 "$few" >/dev/null 2>&1 || e2e_fail "tcpreplay of the '$tags' frames failed"
done
tcpreplay -q -i "$NETNS_HOST_DEV" --pps 500 "$here/../data/sample-traffic-ipv6-vlan.pcap" >/dev/null 2>&1 \
  || e2e_fail "tcpreplay of the IPv6/VLAN capture failed"
sleep 1
ui_tab App

e2e_log "stop; the reports follow"
ui_stop
sleep 2.5
text=$(ui_text_output)
printf '%s' "$text" >"$QUORBEL_ARTEFACTS/text-output.txt"
shot tab-text-output-reports.png >/dev/null
ui_tab Settings
shot tab-settings.png >/dev/null

close_window "$MAIN_WINDOW"
wait_for_exit "$QUORBEL_PID" 10 || e2e_fail "the program did not quit"
[ "$EXIT_STATUS" -eq 0 ] || e2e_fail "exit status $EXIT_STATUS"
wait "$rec_pid" || e2e_fail "the recording failed (see jack_rec.log)"

e2e_log "the App page moved"
# The count labels' row and the graph changed from the idle page; the graph drew lines in
# the protocol colours (the idle graph has none).
idle=$QUORBEL_ARTEFACTS/tab-app-idle.png
[ "$(convert "$idle" -crop 560x25+30+98 +repage -format '%#' info:)" \
  != "$(convert "$app" -crop 560x25+30+98 +repage -format '%#' info:)" ] || e2e_fail "the counts did not move"
[ "$(convert "$app" -crop 560x25+30+125 +repage -format '%#' info:)" \
  != "$(convert "$app_later" -crop 560x25+30+125 +repage -format '%#' info:)" ] || e2e_fail "the rates did not move"
read -r -a graph_counts <<<"$(count_protocol_colours "$app_later" 520x250+72+420)"
lines=0
for n in "${graph_counts[@]}"; do [ "$n" -eq 0 ] || lines=$((lines + 1)); done
[ $lines -ge 3 ] || e2e_fail "the graph drew only $lines protocol lines (pixels: ${graph_counts[*]})"

# The ICMP waveform box shows the waveform chosen during the quiet spell.
[ "$(convert "$app_later" -crop 140x26+458+161 +repage -format '%#' info:)" \
  != "$(convert "$QUORBEL_ARTEFACTS/tab-app-soft.png" -crop 140x26+458+161 +repage -format '%#' info:)" ] \
  || e2e_fail "the ICMP waveform box did not change"

e2e_log "the Graphics tab showed blobs in the protocol colours"
# Blobs rise and go; the four screenshots together show the protocols that had traffic.
declare -a blob_pixels=(0 0 0 0)
for i in 1 2 3 4; do
  read -r -a counts <<<"$(count_protocol_colours "$QUORBEL_ARTEFACTS/tab-graphics-$i.png" 560x715+35+5)"
  for p in 0 1 2 3; do [ "${counts[$p]}" -le "${blob_pixels[$p]}" ] || blob_pixels[$p]=${counts[$p]}; done
done
e2e_log "  largest blob areas in pixels, ARP TCP UDP ICMP: ${blob_pixels[*]}"
blob_colours=0
for n in "${blob_pixels[@]}"; do [ "$n" -lt 100 ] || blob_colours=$((blob_colours + 1)); done
[ $blob_colours -ge 3 ] || e2e_fail "blobs of only $blob_colours protocols"

e2e_log "the text view held the decoded dump, then the reports"
[ "$(convert "$text_shot" -crop 560x700+35+10 +repage -format '%k' info:)" -gt 1 ] || e2e_fail "the text view was empty"
for expected in "$NETNS_PEER_IP" "Captured " "PPS = " "Source IP addresses:" "Destination IP addresses:" \
                " VLAN: 100 (IPv6)" " VLAN: 10/20 (IPv6)" "Hop limit: 64" "fd77::2"; do
  grep -qF -- "$expected" <<<"$text" || e2e_fail "the text view lacks '$expected'"
done

e2e_log "the sound followed the traffic and the volume"
# The recording began a moment after rec_start; the sound's onset is the press of Start, so
# times measured from that press are placed relative to the onset.
onset=$(sox "$QUORBEL_ARTEFACTS/program.wav" -t dat - remix 1,2 | awk '
  /^;/ { next } { if ($2 > 0.01 || $2 < -0.01) { print $1; exit } }') || true  # sox ends on SIGPIPE
[ -n "$onset" ] || e2e_fail "the recording is silent throughout"
at () { awk -v o="$onset" -v s="$traffic_start" -v t="$1" -v d="${2:-0}" 'BEGIN { printf "%.2f", o + (t - s) + d }'; }
busy_rms=$(rms_between "$(at "$traffic_start" 2)" "$(at "$traffic_end")")
quiet_rms=$(rms_between "$(at "$quiet_end" -4)" "$(at "$quiet_end")")
loud_rms=$(rms_between "$(at "$loud_start" 1)" "$(at "$loud_end")")
soft_rms=$(rms_between "$(at "$soft_start" 1.5)" "$(at "$soft_end")")
peak=$(sox "$QUORBEL_ARTEFACTS/program.wav" -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }')
e2e_log "  onset at ${onset}s (Start pressed at ${traffic_start}s); peak $peak"
e2e_log "  RMS: traffic $busy_rms, quiet $quiet_rms, pings $loud_rms, pings at a tenth of the volume $soft_rms"
awk -v b="$busy_rms" 'BEGIN { exit !(b > 0.005) }' || e2e_fail "the recording is silent during traffic"
awk -v o="$onset" 'BEGIN { exit !(o > 1) }' || e2e_fail "sound before the capture started"
awk -v q="$quiet_rms" -v b="$busy_rms" 'BEGIN { exit !(b > 4 * q) }' || e2e_fail "no quieter once the traffic stopped"
awk -v l="$loud_rms" -v s="$soft_rms" 'BEGIN { exit !(l > 3 * s) }' || e2e_fail "the volume did not lower the sound"

e2e_log "PASS"
