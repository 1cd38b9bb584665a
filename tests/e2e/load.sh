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
  load_session "$rate" "$seconds" "$tab"
  e2e_log "$tab: carried $LOAD_CARRIED, captured $LOAD_CAPTURED, lost $LOAD_LOST, CPU $LOAD_CPU %, graph changed $LOAD_GRAPH_MOVES times in $LOAD_GRAPH_SAMPLES looks"
  [ "$LOAD_CARRIED" -ge $(( rate * seconds )) ] || e2e_fail "the veth carried only $LOAD_CARRIED frames"
  [ "$LOAD_LOST" = 0 ] || e2e_fail "$LOAD_LOST frames lost at $rate frames/s on the $tab tab"
  if [ "$tab" = App ]; then
    # A steady rate draws flat lines, so only the edge where the load began moves on: the
    # graph must change while the load runs, not between every two looks.
    [ "$LOAD_GRAPH_SAMPLES" -ge 2 ] && [ "$LOAD_GRAPH_MOVES" -ge 1 ] \
      || e2e_fail "the graph did not keep scrolling ($LOAD_GRAPH_MOVES changes between $LOAD_GRAPH_SAMPLES looks)"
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
