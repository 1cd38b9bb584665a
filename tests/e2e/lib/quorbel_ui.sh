# Where the controls of the real program are, and how a user works them; for end-to-end checks
# under Xvfb. Source after xvfb.sh. Coordinates are in the main window (600 x 725), whose tab
# bar takes the left 30 pixels and whose pages start at (30, 1).
#
#   quorbel_start_listing_devices DEV [WRAPPER...]
#                                   quorbel_start + wait_for_main_window, knowing where DEV is
#                                   in the program's device list (DEVICE_POSITION)
#   ui_tab NAME                     select App, Settings, Graphics or "Text Output"
#   ui_choose_capture_device        on the Settings tab, choose that device in the device box
#   ui_apply                        press "Apply"
#   ui_start / ui_stop              the App page's start and stop buttons
#   ui_choose_waveform PROTO N      the waveform box of protocol 0-3: move N items down (or up)
#   ui_set_volume FRACTION          drag the App page's volume slider (0.0 to 1.0)
#   ui_text_output                  print the text on the Text Output tab
#   ui_choose_capture_file PATH     on the Settings tab, "Capture file...", type PATH, open it
#   count_protocol_colours FILE GEOMETRY   pixels of each protocol colour: "ARP TCP UDP ICMP"

declare -A UI_TABS=([App]=30 [Settings]=90 [Graphics]=157 ["Text Output"]=236)
UI_APPLY=(382 442)
UI_DEVICE_BOX=(382 358)
UI_CAPTURE_FILE=(314 478)
UI_FILE_SPEED=(424 478)
UI_FILE_LOOP=(490 478)
UI_START=(280 39)
UI_STOP=(348 39)
UI_WAVEFORM_Y=174
UI_WAVEFORM_X=(100 242 384 527)
UI_VOLUME_Y=689
UI_VOLUME_LEFT=116
UI_VOLUME_RIGHT=550

ui_click () { xdotool mousemove --window "$MAIN_WINDOW" "$1" "$2" click 1; }

# The program reads the device list once at start-up, in libpcap's order (tcpdump -D shows
# the same). Other programs may add or remove interfaces meanwhile: start again until the list
# up to the wanted device held still, so that its position is known (DEVICE_POSITION).
quorbel_start_listing_devices () {  # device [wrapper...]
  local device=$1 attempt before after
  shift
  for attempt in 1 2 3 4 5 6; do
    before=$(tcpdump -D | awk -F'[ .]' -v dev="$device" '{ print $2 } $2 == dev { exit }')
    quorbel_start "$@"
    wait_for_main_window
    ui_wait_for_layout
    after=$(tcpdump -D | awk -F'[ .]' -v dev="$device" '{ print $2 } $2 == dev { exit }')
    if [ "$before" = "$after" ] && [ "$(tail -n1 <<<"$before")" = "$device" ]; then
      DEVICE_POSITION=$(wc -l <<<"$before")
      return 0
    fi
    kill -INT "$QUORBEL_PID"
    wait_for_exit "$QUORBEL_PID" 10 || true
  done
  e2e_fail "the device list keeps changing before $device"
}

# The window is mapped before it has its size and layout; the coordinates here hold after.
ui_wait_for_layout () {
  local end=$((SECONDS + 30)) WINDOW X Y WIDTH=0 HEIGHT=0 SCREEN
  while [ $SECONDS -lt $end ]; do
    eval "$(xdotool getwindowgeometry --shell "$MAIN_WINDOW")"
    [ "$WIDTH" -ge 600 ] && [ "$HEIGHT" -ge 725 ] && { sleep 0.5; return 0; }
    sleep 0.2
  done
  screenshot "$MAIN_WINDOW" ui-layout-failed.png
  xprop -id "$MAIN_WINDOW" WM_NORMAL_HINTS >"$QUORBEL_ARTEFACTS/ui-layout-failed-hints.txt" 2>&1 || true
  e2e_fail "the main window is ${WIDTH}x$HEIGHT, not 600x725 (see ui-layout-failed*)"
}

ui_tab () {
  [ -n "${UI_TABS[$1]:-}" ] || e2e_fail "no tab $1"
  ui_click 15 "${UI_TABS[$1]}"
  sleep 1
}

# Chooses the device found by quorbel_start_listing_devices.
ui_choose_capture_device () {
  local i
  xdotool windowfocus --sync "$MAIN_WINDOW"   # keys go to the focused window
  ui_click "${UI_DEVICE_BOX[@]}"              # opens the list ...
  sleep 0.8
  xdotool key Escape                          # ... closed again; the box keeps the focus
  sleep 0.3
  # The first device is selected at start-up; each Down selects the next one.
  for (( i = 1; i < DEVICE_POSITION; i++ )); do xdotool key Down; sleep 0.2; done
  sleep 0.5
}

ui_apply () { ui_click "${UI_APPLY[@]}"; sleep 1.5; }

# Whether the App page's start (or stop) button is enabled: its ring is dark, not grey.
UI_BUTTON_ENABLED="38,70,90"
ui_button_enabled () {  # x y
  [ "$(import -window "$MAIN_WINDOW" png:- | convert - -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:)" \
    = "$UI_BUTTON_ENABLED" ]
}

# Presses start or stop and waits until the other button is the enabled one. On a starved
# machine a look takes a second and a click can land before the window takes input: press
# again once half the time has gone (a second press on a disabled button does nothing).
ui_press_capture_button () {  # name x y other-x other-y
  local start=$SECONDS pressed_again=
  ui_click "$2" "$3"
  while [ $(( SECONDS - start )) -lt 20 ]; do
    ui_button_enabled "$4" "$5" && return 0
    [ -z "$(quorbel_windows '^Error$')" ] || e2e_fail "pressing $1 gave an error alert"
    if [ -z "$pressed_again" ] && [ $(( SECONDS - start )) -ge 10 ]; then
      e2e_log "pressing $1 again"
      ui_click "$2" "$3"
      pressed_again=yes
    fi
    sleep 0.25
  done
  screenshot "$MAIN_WINDOW" "ui-$1-failed.png"
  e2e_fail "pressing $1 did not take"
}
ui_start () { ui_press_capture_button start "${UI_START[@]}" 333 39; }
ui_stop () { ui_press_capture_button stop "${UI_STOP[@]}" 265 39; }

ui_choose_waveform () {
  local steps=$2 key=Down i
  [ "$steps" -ge 0 ] || { key=Up; steps=$(( -steps )); }
  xdotool windowfocus --sync "$MAIN_WINDOW"
  ui_click "${UI_WAVEFORM_X[$1]}" "$UI_WAVEFORM_Y"
  sleep 0.8
  xdotool key Escape
  sleep 0.3
  for (( i = 0; i < steps; i++ )); do xdotool key "$key"; sleep 0.2; done
}

ui_set_volume () {
  local x
  x=$(awk -v f="$1" -v l="$UI_VOLUME_LEFT" -v r="$UI_VOLUME_RIGHT" 'BEGIN { printf "%d", l + f * (r - l) }')
  # Drag the thumb from wherever it is: press at the right end's thumb position is not known,
  # so click on the track at the wanted place (the slider jumps there).
  ui_click "$x" "$UI_VOLUME_Y"
  sleep 0.5
}

# The text of the Text Output tab, copied as a user would (select all, copy; the view is
# read-only but takes these keys). Waits first until the view has shown all it had queued:
# text arriving while everything is selected would replace the selection.
ui_text_output () {
  local previous="" current tries
  ui_tab "Text Output"
  for tries in $(seq 40); do
    current=$(import -window "$MAIN_WINDOW" png:- | convert - -crop 560x715+35+5 +repage -format '%#' info:)
    [ "$current" = "$previous" ] && break
    previous=$current
    sleep 0.5
  done
  xdotool windowfocus --sync "$MAIN_WINDOW"
  ui_click 300 700
  # Selecting a long text takes the editor a while (it lays the selection out), so the copy
  # may come seconds after the keys: wait for it on an emptied clipboard, pressing the keys
  # again now and then in case they were lost.
  "$XCLIENT" clear-clipboard
  for tries in $(seq 60); do
    if (( tries % 15 == 1 )); then
      sleep 0.3
      xdotool key ctrl+a
      sleep 0.3
      xdotool key ctrl+c
    fi
    sleep 0.5
    "$XCLIENT" clipboard && return 0
  done
  e2e_fail "nothing could be copied from the text view"
}

# How many pixels of a screenshot area have each protocol colour, as "ARP TCP UDP ICMP".
protocol_colours=("128,0,0" "25,25,112" "0,100,0" "255,255,255")
count_protocol_colours () {  # file geometry
  convert "$1" -crop "$2" +repage -depth 8 txt:- | awk -v list="${protocol_colours[*]}" '
    BEGIN { n = split(list, c, " ") }
    NR > 1 { gsub(/[()]/, "", $2); seen[$2]++ }
    END { for (i = 1; i <= n; i++) printf "%d ", seen[c[i]]; print "" }'
}

# Opens the file chooser from the Settings tab and types the path into its file name box, as a
# user would; Return takes the typed path, a second Return opens the file.
ui_choose_capture_file () {  # path
  local dialog="" tries
  for tries in 1 2 3; do  # a click on a loaded machine may come before the page is ready
    ui_click "${UI_CAPTURE_FILE[@]}"
    for _ in $(seq 25); do
      dialog=$(quorbel_windows '^Choose a capture file$' | head -n1)
      [ -z "$dialog" ] || break 2
      sleep 0.2
    done
  done
  [ -n "$dialog" ] || e2e_fail "the file chooser did not open"
  xdotool windowfocus --sync "$dialog"
  sleep 0.5
  # The file name box along the dialog's bottom edge.
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  xdotool mousemove --window "$dialog" $(( WIDTH / 2 )) $(( HEIGHT - 64 )) click 1
  sleep 0.3
  xdotool type --delay 20 "$1"
  sleep 0.3
  xdotool key Return
  sleep 0.5
  xdotool key Return
  sleep 1
}
