#!/usr/bin/env bash
# The real program under Xvfb: it opens exactly one window "Quorbel" with 600 x 725 pixels of
# content that it declares not resizable, four tabs down the left edge in the order App,
# Settings, Graphics, Text Output with their colours and "App" current. Started without capture
# rights, it names no device in an alert: the window explains, once it shows. The window manager's close
# request quits through the 500 ms sequence with status 0; SIGINT quits cleanly; a second
# copy runs with its own window.
set -euo pipefail
source "$(dirname "$0")/lib/xvfb.sh"

near () {  # value expected tolerance
  [ $(( $1 > $2 ? $1 - $2 : $2 - $1 )) -le "$3" ]
}

xvfb_start

e2e_log "start without capture privileges: no device can open"
quorbel_start --log "$QUORBEL_ARTEFACTS/window-unprivileged.log" setpriv --bounding-set -net_raw,-net_admin
wait_for_main_window
[ "$STARTUP_ALERTS" -eq 0 ] || e2e_fail "a device's error alert although no device can open at all"
window=$MAIN_WINDOW
notice=$(wait_for_window '^Capture not possible$' 10 | head -n1)
# "Not now" by its key. A key pressed in the moment the alert maps can reach the program
# before the alert takes the keyboard, as a user's might: it is pressed again, three times at most.
for attempt in 1 2 3; do
  xdotool windowfocus --sync "$notice" 2>/dev/null || true
  xdotool key Escape
  sleep 0.5
  [ -n "$(quorbel_windows '^Capture not possible$')" ] || break
  e2e_log "the explanation still shows after Escape $attempt"
done
[ -z "$(quorbel_windows '^Capture not possible$')" ] || e2e_fail "the explanation does not go away"

[ "$(quorbel_windows '^Quorbel$' | wc -l)" -eq 1 ] || e2e_fail "more than one main window"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -eq 600 ] && [ "$HEIGHT" -eq 725 ] || e2e_fail "window is ${WIDTH}x${HEIGHT}, not 600x725"

# What the window tells a window manager it allows: closing, but no resizing.
actions=$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)
[[ $actions == *_NET_WM_ACTION_CLOSE* ]] || e2e_fail "close not allowed: $actions"
[[ $actions != *_NET_WM_ACTION_RESIZE* ]] || e2e_fail "resizing allowed: $actions"
motif_functions=$(xprop -id "$window" _MOTIF_WM_HINTS | awk -F'= ' '{ split($2, v, ", "); print v[2] }')
[ $(( motif_functions & 2 )) -eq 0 ] || e2e_fail "the window offers resizing (functions $motif_functions)"

# Tab buttons down the left edge: runs of their colours, lightly shaded by the look and feel.
# The area the explanation covered is repainted a moment after it goes; a screenshot taken
# before that is kept for a look and taken again, up to five seconds.
expect_tab () {  # index name grey-level tolerance
  local start length r g b
  read -r start length r g b <<<"${tabs[$1]}"
  { near "$r" "$3" "$4" && near "$g" "$3" "$4" && near "$b" "$3" "$4"; } \
    || { tab_fault="tab $(($1 + 1)) ($2) has colour $r,$g,$b"; return 1; }
}
tabs_as_drawn () {
  tab_fault=
  mapfile -t tabs < <(column_runs "$shot" 3 400 20)
  [ "${#tabs[@]}" -ge 4 ] || { tab_fault="fewer than four tab buttons: ${tabs[*]}"; return 1; }
  expect_tab 0 App 211 8 &&           # light grey
    expect_tab 1 Settings 140 14 &&   # grey
    expect_tab 2 Graphics 211 8 &&    # light grey
    expect_tab 3 "Text Output" 250 5  # white
}
shot=$QUORBEL_ARTEFACTS/window-app.png
for attempt in 1 2 3 4 5; do
  sleep 1
  screenshot "$window" window-app.png
  tabs_as_drawn && break
  e2e_log "screenshot $attempt: $tab_fault"
  cp "$shot" "$QUORBEL_ARTEFACTS/window-app-$attempt.png"
done
[ -z "$tab_fault" ] || e2e_fail "$tab_fault"

# The current tab joins its page without the outline between tab bar and page.
read -r app_start app_length _ <<<"${tabs[0]}"
read -r settings_start settings_length _ <<<"${tabs[1]}"
page=$(pixel "$shot" 590 300)
[ "$page" = "211,211,211" ] || e2e_fail "the page is not on the App tab's light grey but $page"
edge_at () { pixel "$shot" 29 "$1"; }
[ "$(edge_at $((app_start + app_length / 2)))" = "$page" ] || e2e_fail "the App tab is not the current one"
[ "$(edge_at $((settings_start + settings_length / 2)))" != "$page" ] || e2e_fail "the Settings tab looks current"

e2e_log "the close request: the window stays for the quit delay, then the program exits with 0"
close_window "$window"
[ -n "$(quorbel_windows '^Quorbel$')" ] || e2e_fail "the window closed at once"
wait_for_exit "$QUORBEL_PID" 10 || e2e_fail "still running 10 s after the close request"
[ "$EXIT_STATUS" -eq 0 ] || e2e_fail "exit status $EXIT_STATUS after the close request"

e2e_log "two copies at once; SIGINT ends one cleanly, the other keeps its window"
quorbel_start --log "$QUORBEL_ARTEFACTS/window-first.log"
first_pid=$QUORBEL_PID
wait_for_main_window "$first_pid"
quorbel_start --log "$QUORBEL_ARTEFACTS/window-second.log"
second_pid=$QUORBEL_PID
wait_for_main_window "$second_pid"
second_window=$MAIN_WINDOW
[ "$(quorbel_windows '^Quorbel$' "$first_pid" | wc -l)" -eq 1 ] || e2e_fail "the first copy lost its window"

kill -INT "$first_pid"
wait_for_exit "$first_pid" 10 || e2e_fail "SIGINT did not end the program within 10 s"
[ "$EXIT_STATUS" -eq 0 ] || e2e_fail "exit status $EXIT_STATUS after SIGINT"
[ -n "$(quorbel_windows '^Quorbel$' "$second_pid")" ] || e2e_fail "the second copy went with the first"

close_window "$second_window"
wait_for_exit "$second_pid" 10 || e2e_fail "the second copy did not quit"
[ "$EXIT_STATUS" -eq 0 ] || e2e_fail "exit status $EXIT_STATUS of the second copy"

e2e_log "PASS"
