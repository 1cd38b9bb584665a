#!/usr/bin/env bash
# Frames the kernel drops are reported, never hidden. The consumer is paused (SIGSTOP) while a
# flood crosses the veth, so the capture's kernel buffer overflows; after SIGCONT and a stop,
# the session's report says how many frames were dropped, on the line after "Captured ...":
# in quorbel-render's text, and in the window's Text Output tab.
set -euo pipefail
source "$(dirname "$0")/lib/xvfb.sh"
source "$QUORBEL_SOURCE_DIR/tests/e2e/lib/netns.sh"
e2e_on_exit netns_down
bin=$QUORBEL_BIN_DIR
work=$(mktemp -d /tmp/quorbel-loss-report.XXXXXX)
e2e_on_exit "rm -rf '$work'"

netns_up

# Full-size echo requests and their replies as fast as the link turns them round: far more
# than the kernel buffer holds while nothing reads it.
flood_while_paused () {  # pid
  kill -STOP "$1"
  ping -q -f -s 1400 -w 3 "$NETNS_PEER_IP" >/dev/null 2>&1 || true
  kill -CONT "$1"
}

# The line after the summary: "Dropped N frames (kernel or interface)." with N > 0.
dropped_after_summary () {  # text file
  tr -d '\r' <"$1" | awk '/^Captured [0-9]+ packets/ { getline; getline; print; exit }' | grep -Eq '^Dropped [1-9][0-9]* frames \(kernel or interface\)\.$'
}

e2e_log "quorbel-render, live"
"$bin/quorbel-render" --device "$NETNS_HOST_DEV" --text "$work/render.txt" </dev/null >"$work/render.out" 2>"$work/render.err" &
render_pid=$!
e2e_track_pid "$render_pid"
for _ in $(seq 100); do grep -qs "Didn't grab packet" "$work/render.txt" && break; sleep 0.1; done
grep -qs "Didn't grab packet" "$work/render.txt" || e2e_fail "the render did not start capturing: $(cat "$work/render.err")"
flood_while_paused "$render_pid"
sleep 2
kill -INT "$render_pid"
wait_for_exit "$render_pid" 30 || e2e_fail "the render did not end"
[ "$EXIT_STATUS" = 0 ] || e2e_fail "render exit status $EXIT_STATUS: $(cat "$work/render.err")"
dropped_after_summary "$work/render.txt" || e2e_fail "no drop report after the summary: $(grep -A3 '^Captured' "$work/render.txt")"
# Nothing plays this render's sound, so nothing drains the engine's queue: no loss to report.
! grep -q "Sound engine skipped" "$work/render.txt" || e2e_fail "a text-only render reported packets the sound engine skipped"
e2e_log "render: $(grep -A2 '^Captured' "$work/render.txt" | tr -d '\r' | tr '\n' ' ')"

e2e_log "the window program"
xvfb_start
source "$QUORBEL_SOURCE_DIR/tests/e2e/lib/quorbel_ui.sh"
quorbel_start_listing_devices "$NETNS_HOST_DEV"
ui_tab Settings
ui_choose_capture_device
ui_apply
ui_tab App
ui_start
sleep 1
flood_while_paused "$QUORBEL_PID"
sleep 2
screenshot "$MAIN_WINDOW" loss-report-app.png
# The App page shows the dropped-frames figure in dark red below the waveform boxes.
red=$(convert "$QUORBEL_ARTEFACTS/loss-report-app.png" -crop 570x28+30+188 +repage \
        -fx '(r > 0.35 && g < 0.15 && b < 0.15) ? 1 : 0' -format '%[fx:round(mean * w * h)]' info:)
[ "$red" -ge 20 ] || e2e_fail "no dropped-frames figure on the App page while capturing (see loss-report-app.png)"
ui_stop
sleep 2.5
ui_tab "Text Output"
ui_text_output | tr -d '\r' >"$work/window.txt"
dropped_after_summary "$work/window.txt" || e2e_fail "no drop report in the text view: $(grep -A3 '^Captured' "$work/window.txt")"
e2e_log "window: $(grep -A2 '^Captured' "$work/window.txt" | tr '\n' ' ')"
close_window "$MAIN_WINDOW"
wait_for_exit "$QUORBEL_PID" 10 || true
echo "PASS: dropped frames reported by quorbel-render and in the window"
