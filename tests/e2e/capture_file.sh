#!/usr/bin/env bash
# Capture files in the real window, under Xvfb with a JACK server of its own. The bundled demo
# is chosen through the file chooser by typing its path; Start plays it: the counts and the graph move, blobs rise, the sound is recorded, and when the file ends the
# session ends as a stop does, with the reports in the text view. A damaged file gets its
# "Error" alert and the demo stays the source. Then "quorbel FILE" plays a file given on the
# command line, and a start without capture rights explains itself and plays the demo.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/xvfb.sh"
source "$here/lib/quorbel_ui.sh"
source "$here/lib/jack.sh"
e2e_on_exit jack_stop

demo=$QUORBEL_BIN_DIR/../Resources/resources/demo/demo.pcap
[ -f "$demo" ] || e2e_fail "no demo capture beside the program: $demo"
demo=$(realpath "$demo")

shot () { screenshot "$MAIN_WINDOW" "$1"; echo "$QUORBEL_ARTEFACTS/$1"; }
# The area of the App page's count labels, and of the graph.
counts_of () { convert "$1" -crop 560x25+30+98 +repage -format '%#' info:; }

# Records the program's output for the given time, in the background (REC_PID, file $1).
record () {  # file seconds
  jack_rec -f "$QUORBEL_ARTEFACTS/$1" -d "$2" -b 32 -B 1048576 Quorbel:out_1 Quorbel:out_2 \
    >"$QUORBEL_ARTEFACTS/${1%.wav}-jack_rec.log" 2>&1 &
  REC_PID=$!
  e2e_track_pid "$REC_PID"
  sleep 2  # time for the recorder to connect
}

# Waits for the recording to end; it must hold sound.
expect_sound () {  # file
  local rms
  wait "$REC_PID" || e2e_fail "the recording $1 failed"
  rms=$(sox "$QUORBEL_ARTEFACTS/$1" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
  e2e_log "  RMS of $1: $rms"
  awk -v r="$rms" 'BEGIN { exit !(r > 0.005) }' || e2e_fail "the recording $1 is silent"
}

# Start has been pressed on a capture file: the App page moves, the file plays to its end,
# the session ends by itself (start enabled again after the lock-out) and the text view ends
# with the reports. Screenshots are named after $1.
check_file_session () {  # name idle-screenshot
  local name=$1 idle=$2 started=$SECONDS app app_later text
  sleep 3
  app=$(shot "$name-app.png")
  [ "$(counts_of "$idle")" != "$(counts_of "$app")" ] || e2e_fail "$name: the counts did not move"
  ui_tab Graphics
  local best=0 i n
  for i in 1 2 3 4; do
    sleep 0.7
    read -r -a colours <<<"$(count_protocol_colours "$(shot "$name-graphics-$i.png")" 560x715+35+5)"
    n=$(( colours[1] + colours[2] + colours[3] ))
    [ "$n" -le "$best" ] || best=$n
  done
  [ "$best" -ge 100 ] || e2e_fail "$name: no blobs rose (largest area $best pixels)"

  # Watching the text view until the file has ended (19 s) and its reports followed (1.5 s).
  ui_tab "Text Output"
  while [ $(( SECONDS - started )) -lt 24 ]; do sleep 0.5; done
  shot "$name-text-output.png" >/dev/null
  text=$(ui_text_output)
  printf '%s' "$text" >"$QUORBEL_ARTEFACTS/$name-text-output.txt"
  ui_tab App
  app_later=$(shot "$name-app-later.png")
  read -r -a colours <<<"$(count_protocol_colours "$app_later" 520x250+72+420)"
  [ $(( colours[1] + colours[2] + colours[3] )) -gt 0 ] || e2e_fail "$name: the graph drew no lines"
  ui_button_enabled 265 39 || e2e_fail "$name: the session did not end with the file"
  ui_button_enabled 333 39 && e2e_fail "$name: stop is still enabled after the end of the file"
  [ -z "$(quorbel_windows '^Error$')" ] || e2e_fail "$name: an error alert at the end of the file"
  for expected in "198.51.100.17" "Captured 283 packets" "PPS = " "Source IP addresses:" "Destination IP addresses:"; do
    grep -qF -- "$expected" <<<"$text" || e2e_fail "$name: the text view lacks '$expected'"
  done
  [[ $(tail -n 5 <<<"$text") == *198.51.100.* ]] || e2e_fail "$name: the text view does not end with the address reports"
}

xvfb_start
JACK_LOG=$QUORBEL_ARTEFACTS/capture-file-jackd.log jack_start 48000 512 || e2e_fail "the JACK server did not start"

e2e_log "the demo, chosen in the file chooser"
quorbel_start --log "$QUORBEL_ARTEFACTS/capture-file.log"
wait_for_main_window
jack_wait_for_port Quorbel:out_1 10 || e2e_fail "the program did not open the JACK device"
idle=$(shot file-app-idle.png)
ui_tab Settings
ui_choose_capture_file "$demo"
[ -z "$(quorbel_windows '^Error$')" ] || e2e_fail "choosing the demo gave an error alert"
[ -z "$(quorbel_windows '^Choose a capture file$')" ] || e2e_fail "the file chooser is still open"
settings=$(shot file-settings.png)

record file-demo.wav 30
ui_tab App
ui_start
check_file_session demo "$idle"
expect_sound file-demo.wav

e2e_log "a damaged file: its alert, and the demo stays the source"
damaged=$(mktemp --suffix=.pcap)
e2e_on_exit "rm -f '$damaged'"
head -c 100 "$demo" | tr '\000-\377' '\377\000-\376' >"$damaged"
ui_tab Settings
ui_choose_capture_file "$damaged"
alert=$(wait_for_window '^Error$' 10 | head -n1)
screenshot "$alert" file-damaged-alert.png
press_return_in "$alert"
sleep 1
[ -z "$(quorbel_windows '^Error$')" ] || e2e_fail "the alert did not go"
ui_tab App  # the page is drawn afresh where the alert was
ui_tab Settings
# (file-settings-after-damage.png is the README's screenshot of the file choice)
[ "$(convert "$settings" -crop 270x22+248+347 +repage -format '%#' info:)" \
  = "$(convert "$(shot file-settings-after-damage.png)" -crop 270x22+248+347 +repage -format '%#' info:)" ] \
  || e2e_fail "the device box changed after the damaged file"
ui_tab App
ui_start
sleep 3
[ "$(counts_of "$idle")" != "$(counts_of "$(shot file-app-after-damage.png)")" ] || e2e_fail "the demo did not play again"
ui_stop
close_window "$MAIN_WINDOW"
wait_for_exit "$QUORBEL_PID" 10 || e2e_fail "the program did not quit"
[ "$EXIT_STATUS" -eq 0 ] || e2e_fail "exit status $EXIT_STATUS"

e2e_log "quorbel FILE"
QUORBEL_ARGS=("$demo")
quorbel_start --log "$QUORBEL_ARTEFACTS/capture-file-argument.log"
wait_for_main_window
[ "$STARTUP_ALERTS" -eq 0 ] || e2e_fail "alerts at the start with a file"
jack_wait_for_port Quorbel:out_1 10 || e2e_fail "the program did not open the JACK device"
record file-argument.wav 28
ui_start
check_file_session argument "$idle"
expect_sound file-argument.wav
close_window "$MAIN_WINDOW"
wait_for_exit "$QUORBEL_PID" 10 || e2e_fail "the program did not quit"
QUORBEL_ARGS=()

e2e_log "without capture rights: the window explains and offers the demo"
quorbel_start --log "$QUORBEL_ARTEFACTS/capture-file-unprivileged.log" \
  capsh --drop=cap_net_raw,cap_net_admin -- -c 'exec "$0" "$@"'
wait_for_main_window
[ "$STARTUP_ALERTS" -eq 0 ] || e2e_fail "an error alert about a device instead of the explanation"
notice=$(wait_for_window '^Capture not possible$' 10 | head -n1)
screenshot "$notice" first-run-notice.png
jack_wait_for_port Quorbel:out_1 10 || e2e_fail "the program did not open the JACK device"
record file-first-run.wav 12
press_return_in "$notice"  # "Play the demo"
sleep 4
[ "$(counts_of "$idle")" != "$(counts_of "$(shot first-run-app.png)")" ] || e2e_fail "the demo did not start"
ui_button_enabled 333 39 || e2e_fail "the demo is not playing"
expect_sound file-first-run.wav
close_window "$MAIN_WINDOW"
wait_for_exit "$QUORBEL_PID" 10 || e2e_fail "the program did not quit"
[ "$EXIT_STATUS" -eq 0 ] || e2e_fail "exit status $EXIT_STATUS"

e2e_log "PASS"
