#!/usr/bin/env bash
# Quitting while frames flow: the window's close request, SIGINT (Ctrl+C) and SIGTERM, each
# during a capture of a ping flood (thousands of frames a second) on a veth into a namespace
# of its own, with the Text Output tab showing. Each must stop the capture thread before
# anything it calls into is destroyed: exit status 0, and with a sanitizer build
# (QUORBEL_BIN_DIR=build-asan/bin) no sanitizer report in the program's output.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/xvfb.sh"
source "$here/lib/quorbel_ui.sh"
source "$here/lib/netns.sh"
e2e_on_exit netns_down

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

xvfb_start
netns_up || e2e_fail "cannot build the test network (needs root)"

flood_pid=
stop_flood () {
  if [ -n "$flood_pid" ]; then kill "$flood_pid" 2>/dev/null || true; wait "$flood_pid" 2>/dev/null || true; fi
  flood_pid=
}
e2e_on_exit stop_flood

for way in close-window SIGINT SIGTERM; do
  log=$QUORBEL_ARTEFACTS/quit-$way.log
  quorbel_start_listing_devices "$NETNS_HOST_DEV" --log "$log"
  ui_tab Settings
  ui_choose_capture_device
  ui_apply
  ui_tab App
  ui_start
  ui_tab "Text Output"

  ping -n -q -f -w 30 -I "$NETNS_HOST_DEV" "$NETNS_PEER_IP" >/dev/null 2>&1 &
  flood_pid=$!
  sleep 3

  e2e_log "quit by $way during the flood"
  case $way in
    close-window) close_window "$MAIN_WINDOW" ;;
    SIGINT) kill -INT "$QUORBEL_PID" ;;
    SIGTERM) kill -TERM "$QUORBEL_PID" ;;
  esac
  wait_for_exit "$QUORBEL_PID" 20 || e2e_fail "$way: the program did not quit"
  stop_flood

  [ "$EXIT_STATUS" -eq 0 ] || { tail -n 40 "$log" >&2; e2e_fail "$way: exit status $EXIT_STATUS"; }
  if grep -E -q 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$log"; then
    grep -E -A30 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$log" | head -n 60 >&2
    e2e_fail "$way: sanitizer report"
  fi
done

echo "PASS: window close, SIGINT and SIGTERM during a ping flood each quit with status 0 and no sanitizer report"
