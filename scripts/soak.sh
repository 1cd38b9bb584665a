#!/usr/bin/env bash
# Leaves the real program capturing for a long time under replayed traffic, as a user would,
# and checks that it stays alive and responsive: the window under Xvfb with openbox, sound to a
# JACK server on its dummy backend, a recorded veth capture replayed by tcpreplay onto the veth
# it captures. Every CHECK seconds it takes a screenshot that must differ from the previous one
# and clicks a tab that must take (a click slower than 1 s is counted, one not shown within 5 s
# fails); every minute it samples resident memory. At the end it
# checks that the graph still scrolls, presses Stop and checks that the session's reports
# arrive (the summary and the address books). Prints a summary; exits 1 if a check failed.
# Needs root and a build in build/ (QUORBEL_BIN_DIR).
#
#   scripts/soak.sh RATE MINUTES SCHEDULE [MAX_RSS_GROWTH_MB]
#     SCHEDULE: text     the Text Output tab shows all the time
#               cycle:N  the four tabs take turns, each for N seconds
#     MAX_RSS_GROWTH_MB: fail if resident memory grows by more than this after minute 1
#
#   scripts/soak.sh 2000 30 text && scripts/soak.sh 20000 10 cycle:10
#   scripts/soak.sh 2000 60 cycle:60 50
set -euo pipefail
cd "$(dirname "$0")/.."
export QUORBEL_SOURCE_DIR=$PWD
source "tests/e2e/lib/load.sh"

rate=${1:?usage: $0 RATE MINUTES SCHEDULE [MAX_RSS_GROWTH_MB]}
minutes=${2:?minutes}
schedule=${3:?schedule: text or cycle:N}
max_growth_mb=${4:-}
check=${SOAK_CHECK_SECONDS:-10}
click_patience=${SOAK_CLICK_PATIENCE_SECONDS:-5}
case $schedule in
  text) period=0 ;;
  cycle:*) period=${schedule#cycle:} ;;
  *) echo "unknown schedule $schedule" >&2; exit 2 ;;
esac

failures=()
failed () { failures+=("$*"); e2e_log "FAILED: $*"; }

tabs=(App Settings Graphics "Text Output")
load_up
ui_start
f0=$(load_frames)
load_replay_start "$rate" $(( minutes * 60 ))
started=$SECONDS
current=0
if [ "$period" = 0 ]; then ui_tab "Text Output"; current=3; fi
last_switch=$SECONDS
last_shot=
rss=() shots=0 same_shots=0 clicks=0 missed_clicks=0 slow_clicks=0 next_minute=60

while [ $(( SECONDS - started )) -lt $(( minutes * 60 )) ]; do
  sleep "$check"
  kill -0 "$QUORBEL_PID" 2>/dev/null || { failed "the program ended"; break; }
  elapsed=$(( SECONDS - started ))
  shot=$(import -window "$MAIN_WINDOW" png:- | convert - -format '%#' info:)
  shots=$((shots + 1))
  # The Settings page holds still by design; every other page moves under traffic.
  if [ "${tabs[$current]}" = Settings ]; then
    shot=""
  elif [ "$shot" = "$last_shot" ]; then
    same_shots=$((same_shots + 1)); failed "at ${elapsed} s the window looked as ${check} s before"
  fi
  last_shot=$shot
  # A click on the tab that is due next, or on the current one's neighbour and back.
  if [ "$period" != 0 ] && [ $(( SECONDS - last_switch )) -ge "$period" ]; then
    targets=($(( (current + 1) % 4 )))
    last_switch=$SECONDS
  else
    targets=($(( (current + 1) % 4 )) "$current")
  fi
  for target in "${targets[@]}"; do
    before=$(load_tab_bar_hash)
    ui_tab "${tabs[$target]}"
    clicks=$((clicks + 1))
    # A click that has not shown after a second is looked at again for a few seconds: a busy
    # machine may be slow to redraw, a frozen window never does.
    waited=1
    while [ "$(load_tab_bar_hash)" = "$before" ] && [ "$waited" -lt "$click_patience" ]; do
      sleep 1; waited=$((waited + 1))
    done
    if [ "$(load_tab_bar_hash)" = "$before" ]; then
      missed_clicks=$((missed_clicks + 1)); failed "at ${elapsed} s a click on the ${tabs[$target]} tab did not take within ${click_patience} s"
    elif [ "$waited" -gt 1 ]; then
      slow_clicks=$((slow_clicks + 1)); e2e_log "at ${elapsed} s the ${tabs[$target]} tab took ${waited} s to show"
    fi
    current=$target
  done
  if [ "$elapsed" -ge "$next_minute" ]; then
    rss+=("$(load_rss_kb)")
    e2e_log "minute $(( next_minute / 60 )): RSS $(( ${rss[-1]} / 1024 )) MB, tab ${tabs[$current]}"
    next_minute=$(( next_minute + 60 ))
  fi
done
wait "$LOAD_REPLAY_PID" 2>/dev/null || true

# The graph still scrolls. A steady rate draws flat lines, so shape the traffic: a pause long
# enough for the old load to leave the plot, then load again; its rising edge enters at the
# right and must move left between looks.
ui_tab App
sleep 7
load_replay_start "$rate" 6
LOAD_GRAPH_EDGES=
while kill -0 "$LOAD_REPLAY_PID" 2>/dev/null; do
  LOAD_GRAPH_EDGES+="$(load_graph_edge) "
  sleep 1
done
wait "$LOAD_REPLAY_PID" 2>/dev/null || true
load_graph_scrolled || failed "the graph no longer scrolls (the load's edge was at ${LOAD_GRAPH_EDGES:-nothing})"
screenshot "$MAIN_WINDOW" soak-end.png

sleep 1
f1=$(load_frames)
ui_stop
sleep 2.5
text=$QUORBEL_ARTEFACTS/soak-text.txt
ui_text_output | tr -d '\r' >"$text"
captured=$(grep -o '^Captured [0-9]* packets' "$text" | tail -n1 | awk '{ print $2 }')
grep -q '^Captured [0-9]* packets' "$text" || failed "no session summary after Stop"
grep -q '^Destination IP addresses:' "$text" || failed "no address books after Stop"
carried=$(( f1 - f0 ))

growth_kb=0
if [ "${#rss[@]}" -ge 2 ]; then
  lowest=${rss[0]} highest=${rss[0]}
  for r in "${rss[@]}"; do [ "$r" -gt "$highest" ] && highest=$r; done
  growth_kb=$(( highest - lowest ))
fi
if [ -n "$max_growth_mb" ] && [ "$growth_kb" -ge $(( max_growth_mb * 1024 )) ]; then
  failed "resident memory grew by $(( growth_kb / 1024 )) MB after minute 1"
fi

close_window "$MAIN_WINDOW"
wait_for_exit "$QUORBEL_PID" 15 || failed "the program did not quit"

echo "== soak: $rate frames/s for $minutes min, schedule $schedule"
echo "frames: the veth carried $carried, the program captured ${captured:-?}"
[ -n "${captured:-}" ] && [ "$captured" -lt "$carried" ] && echo "frames lost: $(( carried - captured ))"
grep -A2 '^Captured' "$text" | sed 's/^/report: /'
echo "screenshots: $shots, unchanged: $same_shots; tab clicks: $clicks, slower than 1 s: $slow_clicks, not taken: $missed_clicks; graph edges at the end: ${LOAD_GRAPH_EDGES:-none}"
printf 'RSS per minute (MB):'; for r in "${rss[@]}"; do printf ' %d' $(( r / 1024 )); done; echo
echo "RSS growth after minute 1: $(( growth_kb / 1024 )) MB"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
if [ "${#failures[@]}" -gt 0 ]; then
  echo "FAILED (${#failures[@]}):"; printf '  %s\n' "${failures[@]}"; exit 1
fi
echo "PASS"
