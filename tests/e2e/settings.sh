#!/usr/bin/env bash
# The Settings tab of the real program under Xvfb, with a JACK server of its own and a veth
# into a network namespace of its own: the audio device selector (with its advanced options),
# the network panel and the graphics panel at their places; a colour picked in the call-out
# selector goes live and a double click restores the default; choosing the veth as capture
# device enables "Apply", and applying it makes the next capture run on the veth.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/xvfb.sh"
source "$here/lib/quorbel_ui.sh"
source "$here/lib/jack.sh"
source "$here/lib/netns.sh"
e2e_on_exit jack_stop
e2e_on_exit netns_down

dark () { local r g b; IFS=, read -r r g b <<<"$1"; [ $((r + g + b)) -lt 240 ]; }
shot () { screenshot "$window" "$1"; echo "$QUORBEL_ARTEFACTS/$1"; }

# Interface indexes of the packet sockets (open capture devices) a process holds.
capture_ifindexes () {
  local inodes
  inodes=$(find "/proc/$1/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null | tr -dc '0-9\n')
  awk -v list="$(echo $inodes)" 'NR > 1 { n = split(list, a, " "); for (i = 1; i <= n; i++) if ($NF == a[i]) print $5 }' /proc/net/packet
}

xvfb_start
jack_start || e2e_fail "the JACK server did not start"
netns_up || e2e_fail "cannot build the test network (needs root)"
veth_index=$(cat "/sys/class/net/$NETNS_HOST_DEV/ifindex")

quorbel_start_listing_devices "$NETNS_HOST_DEV"
window=$MAIN_WINDOW

ui_tab Settings
settings=$(shot settings-tab.png)

[ "$(pixel "$settings" 590 700)" = "128,128,128" ] || e2e_fail "the page is not on the Settings tab's grey"
# Audio: device type, then the advanced rows down to the sample rate.
for spot in "382 115 device type" "382 229 sample rate"; do
  read -r x y what <<<"$spot"
  dark "$(pixel "$settings" "$x" "$y")" || e2e_fail "no audio $what box at $x,$y"
done
# Network: promiscuous box, device box, filter editor, then the disabled Apply.
for spot in "382 322 promiscuous" "382 358 device" "382 400 filter"; do
  read -r x y what <<<"$spot"
  dark "$(pixel "$settings" "$x" "$y")" || e2e_fail "no $what control at $x,$y"
done
apply_disabled=$(pixel "$settings" 300 442)
# Graphics: the info icon beside the slider, and the four colour buttons in their colours.
[ "$(pixel "$settings" 513 565)" != "128,128,128" ] || e2e_fail "no information icon"
for spot in "148 128,0,0 ARP" "240 25,25,112 TCP" "332 0,100,0 UDP" "424 255,255,255 ICMP"; do
  read -r x colour name <<<"$spot"
  [ "$(pixel "$settings" "$x" 637)" = "$colour" ] || e2e_fail "the $name button is not $colour"
done

e2e_log "colour buttons: a pick goes live, a double click restores the default"
xdotool mousemove --window "$window" 265 637 click 1
callout=$(wait_for_window '^$' 10)
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$callout")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1   # the middle of the colour space
sleep 1
[ "$(pixel "$(shot colour-picked.png)" 240 637)" != "25,25,112" ] || e2e_fail "the picked colour did not reach the TCP button"
xdotool key Escape
sleep 1
[ -z "$(quorbel_windows '^$')" ] || e2e_fail "the selector did not close"
# The 500 ms window runs from when the first click is handled: on a loaded machine that can
# be late, so a few tries are allowed. Without the second click reaching the button, none works.
for attempt in 1 2 3; do
  xdotool mousemove --window "$window" 265 637 click --repeat 2 --delay 100 1
  sleep 1.5
  reset=$(pixel "$(shot colour-reset.png)" 240 637)
  [ "$reset" != "25,25,112" ] || break
  e2e_log "  double click $attempt not seen as one"
  xdotool key Escape
  sleep 1
done
[ "$reset" = "25,25,112" ] || e2e_fail "a double click did not restore TCP's colour"
[ -z "$(quorbel_windows '^$')" ] || e2e_fail "a selector stayed open after the double click"

e2e_log "choose the veth and apply it"
ui_choose_capture_device
[ "$(pixel "$(shot device-chosen.png)" 300 442)" != "$apply_disabled" ] || e2e_fail "Apply did not become enabled"
ui_apply
[ -z "$(quorbel_windows '^Error$')" ] || e2e_fail "applying the veth gave an error alert"
[ "$(pixel "$(shot applied.png)" 300 442)" = "$apply_disabled" ] || e2e_fail "Apply stayed enabled after applying"
capture_ifindexes "$QUORBEL_PID" | grep -qx "$veth_index" || e2e_fail "no capture open on $NETNS_HOST_DEV"

e2e_log "capture on the App tab sees the veth's pings"
ui_tab App
before_start=$(shot app-before.png)
ui_start
netns_ping 5 0.2 || e2e_fail "ping across the veth failed"
sleep 1.5
after_pings=$(shot app-after-pings.png)
# The ICMP count label (column four) changed from its initial "0".
[ "$(convert "$before_start" -crop 60x22+498+100 +repage -format '%#' info:)" \
  != "$(convert "$after_pings" -crop 60x22+498+100 +repage -format '%#' info:)" ] \
  || e2e_fail "the ICMP count did not move"
ui_stop
sleep 1.5

close_window "$window"
wait_for_exit "$QUORBEL_PID" 10 || e2e_fail "the program did not quit"
[ "$EXIT_STATUS" -eq 0 ] || e2e_fail "exit status $EXIT_STATUS"
e2e_log "PASS"
