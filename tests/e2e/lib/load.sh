# Load on the real program: the window under Xvfb with a window manager (openbox), sound through
# a private JACK server on its dummy backend, capture on the host end of a veth into a test
# namespace, and a real recorded veth capture replayed onto that veth by tcpreplay at fixed
# frame rates. Shared by the load check, scripts/measure-load.sh and scripts/soak.sh.
# Brings in xvfb.sh, quorbel_ui.sh, jack.sh and netns.sh. Needs root.
#
#   load_up                          everything above, the device chosen and applied, App tab
#   load_replay RATE SECONDS         replay at RATE frames/s for SECONDS (waits for the end)
#   load_replay_start RATE SECONDS   the same in the background (LOAD_REPLAY_PID)
#   load_frames                      frames the veth carried so far (both directions)
#   load_ticks                       CPU ticks the program used so far
#   load_session RATE SECONDS TAB    one session: start on App, show TAB, wait LOAD_LEAD seconds
#                                    (default 0.5), replay, back to App, stop; sets LOAD_CARRIED,
#                                    LOAD_CAPTURED, LOAD_LOST, LOAD_CPU, LOAD_TAB_HASH (the tab bar
#                                    while TAB shows) and, App tab only, LOAD_GRAPH_EDGES (where
#                                    the load's rising edge was in the graph, looks about a
#                                    second apart)
#   load_tab_bar_hash                a hash of the tab bar, which marks the current tab
#   load_graph_hash                  a hash of the App page's graph area
#   load_graph_edge                  the x (0-515) of the leftmost point of the graph's top line,
#                                    or -1 when no line is at full scale
#   load_graph_scrolled              whether two successive edges in LOAD_GRAPH_EDGES moved left
#   load_rss_kb                      the program's resident memory

_load_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$_load_lib/xvfb.sh"
source "$_load_lib/quorbel_ui.sh"
source "$_load_lib/jack.sh"
source "$_load_lib/netns.sh"

: "${LOAD_CAPTURE:=$QUORBEL_SOURCE_DIR/tests/data/sample-traffic.pcap}"
LOAD_REPLAY_PID=

load_up () {
  xvfb_start
  openbox --sm-disable >"$QUORBEL_ARTEFACTS/openbox.log" 2>&1 &
  e2e_track_pid $!
  # A window mapped while the window manager is still starting can be left at 128 x 128:
  # wait until it announces itself on the root window.
  local end=$((SECONDS + 30))
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    [ $SECONDS -lt $end ] || e2e_fail "openbox did not start (see openbox.log)"
    sleep 0.2
  done
  JACK_LOG=$QUORBEL_ARTEFACTS/load-jackd.log jack_start 48000 512 || e2e_fail "no JACK server"
  e2e_on_exit jack_stop
  netns_up
  e2e_on_exit netns_down
  quorbel_start_listing_devices "$NETNS_HOST_DEV"
  ui_tab Settings
  ui_choose_capture_device
  ui_apply
  ui_tab App
}

load_frames () {
  echo $(( $(cat "/sys/class/net/$NETNS_HOST_DEV/statistics/rx_packets") + $(cat "/sys/class/net/$NETNS_HOST_DEV/statistics/tx_packets") ))
}

load_ticks () { awk '{ print $14 + $15 }' "/proc/$QUORBEL_PID/stat"; }
load_rss_kb () { awk '/^VmRSS:/ { print $2 }' "/proc/$QUORBEL_PID/status"; }

# The recorded capture, looped as often as needed; exactly RATE * SECONDS frames.
load_replay () {  # rate seconds
  tcpreplay -q -K -i "$NETNS_HOST_DEV" --pps="$1" --loop=0 --limit=$(( $1 * $2 )) "$LOAD_CAPTURE" \
    >>"$QUORBEL_ARTEFACTS/tcpreplay.log" 2>&1 || e2e_fail "tcpreplay failed (see tcpreplay.log)"
}

load_replay_start () {  # rate seconds
  tcpreplay -q -K -i "$NETNS_HOST_DEV" --pps="$1" --loop=0 --limit=$(( $1 * $2 )) "$LOAD_CAPTURE" \
    >>"$QUORBEL_ARTEFACTS/tcpreplay.log" 2>&1 &
  LOAD_REPLAY_PID=$!
  e2e_track_pid "$LOAD_REPLAY_PID"
}

load_tab_bar_hash () {
  import -window "$MAIN_WINDOW" png:- | convert - -crop 30x720+0+3 +repage -format '%#' info:
}

load_graph_hash () {
  import -window "$MAIN_WINDOW" png:- | convert - -crop 560x420+35+225 +repage -format '%#' info:
}

# Rates far above the graph's full scale draw at its top edge (window rows 216-222), idle ones
# at its axis: the leftmost column there that is not the background is where the load began.
load_graph_edge () {
  import -window "$MAIN_WINDOW" png:- | convert - -crop 516x7+72+216 +repage -depth 8 txt:- \
    | awk -F'[ ,:()]+' 'NR > 1 { n[$3 "," $4 "," $5]++; x[NR] = $1; r[NR] = $3; g[NR] = $4; b[NR] = $5 }
        function diff (a, b) { return a > b ? a - b : b - a }
        END {
          for (k in n) if (n[k] > most) { most = n[k]; background = k }
          split(background, c, ",")
          for (i in x)
            if (diff(r[i], c[1]) + diff(g[i], c[2]) + diff(b[i], c[3]) > 40 && (edge == "" || x[i] < edge)) edge = x[i]
          print (edge == "" ? -1 : edge)
        }'
}

# Once the plot is full every point moves one pixel left per tick: the edge must be seen moving
# left between two looks (it may also leave the plot, which proves nothing on its own).
load_graph_scrolled () {
  local previous=-1 edge
  for edge in $LOAD_GRAPH_EDGES; do
    [ "$previous" -ge 0 ] && [ "$edge" -ge 0 ] && [ "$edge" -le $(( previous - 10 )) ] && return 0
    previous=$edge
  done
  return 1
}

# The frames of the newest "Captured N packets" report in the text view.
load_captured_report () {
  ui_text_output | tr -d '\r' >"$QUORBEL_ARTEFACTS/load-text.txt"
  grep -o '^Captured [0-9]* packets' "$QUORBEL_ARTEFACTS/load-text.txt" | tail -n1 | awk '{ print $2 }'
}

load_session () {  # rate seconds tab
  local rate=$1 seconds=$2 tab=$3 f0 f1 t0 t1 s0 s1 hz
  hz=$(getconf CLK_TCK)
  ui_tab App
  ui_start
  [ "$tab" = App ] || ui_tab "$tab"
  sleep "${LOAD_LEAD:-0.5}"
  f0=$(load_frames); t0=$(load_ticks); s0=$(date +%s.%N)
  load_replay_start "$rate" "$seconds"
  LOAD_TAB_HASH=$(load_tab_bar_hash)
  LOAD_GRAPH_EDGES=
  while kill -0 "$LOAD_REPLAY_PID" 2>/dev/null; do
    [ "$tab" != App ] || LOAD_GRAPH_EDGES+="$(load_graph_edge) "
    sleep 1
  done
  wait "$LOAD_REPLAY_PID" || e2e_fail "tcpreplay failed (see tcpreplay.log)"
  t1=$(load_ticks); s1=$(date +%s.%N)
  sleep 1
  f1=$(load_frames)
  [ "$tab" = App ] || ui_tab App
  ui_stop
  sleep 2.5
  LOAD_CARRIED=$((f1 - f0))
  LOAD_CAPTURED=$(load_captured_report)
  # More than the veth carried is the previous session's report, read before this one's
  # arrived: read again.
  if [ "${LOAD_CAPTURED:-0}" -gt $(( LOAD_CARRIED + 1000 )) ]; then
    sleep 2
    LOAD_CAPTURED=$(load_captured_report)
  fi
  LOAD_CAPTURED=${LOAD_CAPTURED:-0}
  LOAD_LOST=$(( LOAD_CARRIED > LOAD_CAPTURED ? LOAD_CARRIED - LOAD_CAPTURED : 0 ))
  LOAD_CPU=$(awk -v t="$((t1 - t0))" -v hz="$hz" -v a="$s0" -v b="$s1" 'BEGIN { printf "%.1f", 100 * t / hz / (b - a) }')
  ui_tab App
}
