# Shared helpers for the end-to-end checks of the real program under Xvfb.
# Source this file from a test script (bash, set -euo pipefail). Everything started here is
# recorded by PID and ended by PID when the script exits.
#
#   xvfb_start                 start a private X server; exports DISPLAY
#   quorbel_start [--log F] [WRAPPER...]   start build/bin/quorbel with QUORBEL_ARGS; sets QUORBEL_PID
#   quorbel_windows NAME [PID]             ids of the program's visible windows titled NAME
#   wait_for_window NAME [S] [PID]         print the ids once a window titled NAME shows
#   wait_for_main_window [PID]             sets MAIN_WINDOW once start-up alerts are dismissed
#   dismiss_alerts NAME [S]                press Return on each alert NAME showing within S s
#   close_window WINDOW        send the window manager's close request (WM_DELETE_WINDOW)
#   screenshot WINDOW FILE     save a PNG of a window into $QUORBEL_ARTEFACTS
#   pixel FILE X Y             print a screenshot pixel as "r,g,b"
#   column_runs FILE X H [MIN] runs of one colour down a column: "START LENGTH R G B"
#   wait_for_exit PID S        wait up to S s for the child PID to end; sets EXIT_STATUS

E2E_LIB=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
: "${QUORBEL_SOURCE_DIR:=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)}"
: "${QUORBEL_BIN_DIR:=$QUORBEL_SOURCE_DIR/build/bin}"
: "${QUORBEL_ARTEFACTS:=$QUORBEL_SOURCE_DIR/build/artefacts}"
mkdir -p "$QUORBEL_ARTEFACTS"

QUORBEL_ARGS=()   # the program's own arguments, after the executable
E2E_PIDS=()
E2E_CLEANUPS=()

e2e_log () { echo "[$(date +%H:%M:%S)] $*" >&2; }
e2e_fail () { e2e_log "FAIL: $*"; exit 1; }

# Runs at exit: registered clean-up commands (last first), then the recorded processes.
e2e_cleanup () {
  local i pid
  for (( i=${#E2E_CLEANUPS[@]}-1; i>=0; i-- )); do eval "${E2E_CLEANUPS[$i]}" || true; done
  for (( i=${#E2E_PIDS[@]}-1; i>=0; i-- )); do
    pid=${E2E_PIDS[$i]}
    if kill -0 "$pid" 2>/dev/null; then
      kill -TERM "$pid" 2>/dev/null || true
      for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
      kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
  done
}
trap e2e_cleanup EXIT
trap 'exit 130' INT TERM

e2e_track_pid () { E2E_PIDS+=("$1"); }
e2e_on_exit () { E2E_CLEANUPS+=("$1"); }

xvfb_start () {
  local fdfile
  XCLIENT=$(mktemp -d)/xclient
  e2e_on_exit "rm -rf '$(dirname "$XCLIENT")'"
  cc -O2 -o "$XCLIENT" "$E2E_LIB/xclient.c" -lX11 || e2e_fail "cannot build the X client helper"
  fdfile=$(mktemp)
  # -displayfd lets the server pick a free display itself, so parallel runs never collide.
  # -noreset keeps the atoms made by xclient when their maker disconnects.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fdfile" 2>"$QUORBEL_ARTEFACTS/xvfb.log" &
  XVFB_PID=$!
  e2e_track_pid "$XVFB_PID"
  local n
  for n in $(seq 1 100); do
    [ -s "$fdfile" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || e2e_fail "Xvfb did not start (see xvfb.log)"
    sleep 0.1
  done
  [ -s "$fdfile" ] || e2e_fail "Xvfb gave no display number"
  export DISPLAY=":$(head -n1 "$fdfile" | tr -d '[:space:]')"
  rm -f "$fdfile"
  # There is no window manager: create its atoms so that windows announce that they take
  # WM_DELETE_WINDOW (the close request of close_window) and which actions they allow.
  "$XCLIENT" intern-wm-atoms
  e2e_log "Xvfb pid $XVFB_PID on $DISPLAY"
}

# Starts the program (optionally through a wrapper command, e.g. one that drops privileges);
# sets QUORBEL_PID to the program's PID.
quorbel_start () {
  local log=$QUORBEL_ARTEFACTS/quorbel.log
  # Never join another program's JACK server: a private name unless the test started its own.
  export JACK_DEFAULT_SERVER=${JACK_DEFAULT_SERVER:-quorbel-no-server-$$}
  if [ "${1:-}" = --log ]; then log=$2; shift 2; fi
  "$@" "$QUORBEL_BIN_DIR/quorbel" "${QUORBEL_ARGS[@]}" >"$log" 2>&1 &
  QUORBEL_PID=$!
  e2e_track_pid "$QUORBEL_PID"
  e2e_log "quorbel pid $QUORBEL_PID"
}

# Visible top-level windows of a program (default: the last one started) titled NAME (regex).
quorbel_windows () {
  xdotool search --all --onlyvisible --pid "${2:-$QUORBEL_PID}" --name "$1" 2>/dev/null || true
}

wait_for_window () {
  local name=$1 limit=${2:-30} pid=${3:-$QUORBEL_PID} ids end=$((SECONDS + ${2:-30}))
  while [ $SECONDS -lt $end ]; do
    kill -0 "$pid" 2>/dev/null || e2e_fail "the program ended while waiting for window '$name'"
    ids=$(quorbel_windows "$name" "$pid")
    if [ -n "$ids" ]; then echo "$ids"; return 0; fi
    sleep 0.2
  done
  e2e_fail "no window '$name' within ${limit}s"
}

# Waits for the main window, dismissing the "Error" alerts that the start-up may show before
# it. Sets MAIN_WINDOW to its id and STARTUP_ALERTS to the number of alerts dismissed; call it
# directly, not in a command substitution.
wait_for_main_window () {
  local pid=${1:-$QUORBEL_PID} end=$((SECONDS + 60)) id
  STARTUP_ALERTS=0
  while [ $SECONDS -lt $end ]; do
    kill -0 "$pid" 2>/dev/null || e2e_fail "the program ended during start-up"
    id=$(quorbel_windows '^Error$' "$pid" | head -n1)
    if [ -n "$id" ]; then
      [ -z "$(quorbel_windows '^Quorbel$' "$pid")" ] || e2e_fail "the main window showed before the start-up alert was dismissed"
      screenshot "$id" "startup-alert-$STARTUP_ALERTS.png"
      press_return_in "$id"
      STARTUP_ALERTS=$((STARTUP_ALERTS + 1))
      [ $STARTUP_ALERTS -le 5 ] || e2e_fail "start-up alerts do not go away"
      sleep 0.5
      continue
    fi
    MAIN_WINDOW=$(quorbel_windows '^Quorbel$' "$pid")
    if [ -n "$MAIN_WINDOW" ]; then return 0; fi
    sleep 0.2
  done
  e2e_fail "no main window within 60s"
}

# The key goes through XTEST to the focused window, as a real key press does (the program
# ignores synthetic events sent to a window).
press_return_in () {
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool key Return 2>/dev/null || true
}

# Presses Return on each alert titled NAME until none has shown for S seconds; prints the
# number of alerts dismissed.
dismiss_alerts () {
  local name=$1 quiet=${2:-3} count=0 id end=$((SECONDS + ${2:-3}))
  while [ $SECONDS -lt $end ]; do
    for id in $(quorbel_windows "^$name\$"); do
      screenshot "$id" "alert-$name-$count.png" || true
      press_return_in "$id"
      count=$((count + 1))
      [ $count -le 20 ] || e2e_fail "alert '$name' does not go away"
      end=$((SECONDS + quiet))
      sleep 0.5
    done
    sleep 0.2
  done
  echo "$count"
}

# The close request a window manager sends when the title bar's close button is pressed.
close_window () {
  "$XCLIENT" delete-window "$1"
}

screenshot () {
  import -window "$1" "$QUORBEL_ARTEFACTS/$2"
}

# Runs of one colour down column X of a screenshot, from the top over H rows, as lines
# "START LENGTH R G B"; runs shorter than MIN rows are left out.
column_runs () {
  local file=$1 x=$2 height=$3 min=${4:-1}
  convert "$file" -crop "1x${height}+${x}+0" +repage -depth 8 txt:- \
    | awk -v min="$min" 'BEGIN { start = 0; row = 0 } NR > 1 { gsub(/[()]/, "", $2); split($2, c, ",");
        key = c[1] " " c[2] " " c[3]
        if (key != last) { if (n >= min) print start, n, last; start = row; n = 0; last = key }
        n++; row++ }
      END { if (n >= min) print start, n, last }'
}

pixel () {
  convert "$1" -format '%[fx:int(255*p{'"$2"','"$3"'}.r)],%[fx:int(255*p{'"$2"','"$3"'}.g)],%[fx:int(255*p{'"$2"','"$3"'}.b)]' info:
}

# Waits up to S seconds for the child PID to end; sets EXIT_STATUS. Call it directly, not in
# a command substitution: only this shell can collect its child's status.
wait_for_exit () {
  local pid=$1 end=$((SECONDS + $2))
  EXIT_STATUS=
  while [ $SECONDS -lt $end ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      EXIT_STATUS=0
      wait "$pid" || EXIT_STATUS=$?
      return 0
    fi
    sleep 0.1
  done
  return 1
}
