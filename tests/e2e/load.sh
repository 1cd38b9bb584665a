#!/usr/bin/env bash
# A busy link: real recorded traffic replayed at 100,000 frames/s onto the veth the program
# captures, a few seconds with each tab showing in turn. No frame may be lost (frames the veth
# carried against the session's "Captured N packets"), each tab switch must take and the App
# page's graph must keep scrolling under the load. The window runs under a window manager with
# sound going to a JACK server.
set -euo pipefail
source "$(dirname "$0")/lib/load.sh"
rate=${LOAD_RATE:-100000}
seconds=${LOAD_SECONDS:-4}

load_up
declare -A hashes
for tab in App Settings Graphics "Text Output"; do
  if [ "$tab" = App ]; then
    # The graph's shape shows it scrolling: 4 s idle draw a flat stretch, then the load lifts
    # the lines to the top. Once the plot is full (after about 5 s) that rising edge must move
    # left between looks; the replay lasts long enough for that even on a slow machine.
    LOAD_LEAD=4 load_session "$rate" $(( seconds > 10 ? seconds : 10 )) "$tab"
  else
    load_session "$rate" "$seconds" "$tab"
  fi
  e2e_log "$tab: carried $LOAD_CARRIED, captured $LOAD_CAPTURED, lost $LOAD_LOST, CPU $LOAD_CPU %, graph edges ${LOAD_GRAPH_EDGES:-none} ($(uptime))"
  [ "$LOAD_CARRIED" -ge $(( rate * seconds )) ] || e2e_fail "the veth carried only $LOAD_CARRIED frames"
  [ "$LOAD_LOST" = 0 ] || e2e_fail "$LOAD_LOST frames lost at $rate frames/s on the $tab tab"
  if [ "$tab" = App ]; then
    screenshot "$MAIN_WINDOW" load-graph.png
    load_graph_scrolled || e2e_fail "the graph did not scroll: the load's edge was at ${LOAD_GRAPH_EDGES:-nothing} in successive looks"
  fi
  for other in "${!hashes[@]}"; do
    [ "${hashes[$other]}" != "$LOAD_TAB_HASH" ] || e2e_fail "the $tab tab looked like the $other tab: the switch did not take"
  done
  hashes[$tab]=$LOAD_TAB_HASH
  screenshot "$MAIN_WINDOW" "load-after-$tab.png"
done
close_window "$MAIN_WINDOW"
wait_for_exit "$QUORBEL_PID" 10 || e2e_fail "the program did not quit"
[ "$EXIT_STATUS" = 0 ] || e2e_fail "exit status $EXIT_STATUS"
echo "PASS: $rate frames/s on every tab without loss; tab switches took, the graph scrolled"
