#!/usr/bin/env bash
# Measures the real program under Xvfb, capturing on a veth into a namespace of its own with a
# private JACK server: the CPU it uses at about 1,000 frames per second on each tab, and the
# highest steady frame rate it follows while the App tab shows without losing a frame (the
# frames of the session's "Captured N packets" report against the frames the veth carried).
# Prints the figures; not a test. Needs root and a build in build/ (QUORBEL_BIN_DIR).
#
#   scripts/measure-load.sh [seconds per step, default 10] [rates to try, in frames/s]
set -euo pipefail
cd "$(dirname "$0")/.."
lib=tests/e2e/lib
source "$lib/xvfb.sh"
source "$lib/quorbel_ui.sh"
source "$lib/jack.sh"
source "$lib/netns.sh"
e2e_on_exit jack_stop
e2e_on_exit netns_down
step=${1:-10}
rates=${2:-1000 1500 2000 3000 5000 10000 20000 40000}

ticks () { awk '{ print $14 + $15 }' "/proc/$QUORBEL_PID/stat"; }
frames () { echo $(( $(cat "/sys/class/net/$NETNS_HOST_DEV/statistics/rx_packets") + $(cat "/sys/class/net/$NETNS_HOST_DEV/statistics/tx_packets") )); }

# UDP datagrams from the host to the peer at a steady rate, for a time.
send_udp () {  # per-second seconds
  python3 - "$NETNS_PEER_IP" "$1" "$2" <<'PY'
import socket, sys, time
peer, rate, seconds = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
payload = b"quorbel load " * 4
start = time.monotonic(); sent = 0
while True:
    now = time.monotonic() - start
    if now >= seconds: break
    due = int(now * rate)
    while sent < due:
        s.sendto(payload, (peer, 5000)); sent += 1
    time.sleep(0.0005)
PY
}

xvfb_start
JACK_LOG=$QUORBEL_ARTEFACTS/measure-jackd.log jack_start 48000 512
netns_up
netns_udp_sink 5000
quorbel_start_listing_devices "$NETNS_HOST_DEV"
ui_tab Settings
ui_choose_capture_device
ui_apply
hz=$(getconf CLK_TCK)

echo "== CPU at 1,000 frames/s (UDP datagrams to the namespace), ${step} s per tab"
ui_tab App
ui_start
for tab in App Settings Graphics "Text Output"; do
  ui_tab "$tab"
  sleep 1
  t0=$(ticks); f0=$(frames); s0=$(date +%s.%N)
  send_udp 1000 "$step"
  t1=$(ticks); f1=$(frames); s1=$(date +%s.%N)
  awk -v t="$((t1 - t0))" -v hz="$hz" -v a="$s0" -v b="$s1" -v f="$((f1 - f0))" -v tab="$tab" \
    'BEGIN { printf "%-12s CPU %5.1f %% of one core at %6.0f frames/s\n", tab, 100 * t / hz / (b - a), f / (b - a) }'
done
ui_tab App
ui_stop
sleep 2

echo "== frames followed without loss while the App tab shows, ${step} s per rate"
for rate in $rates; do
  ui_tab App
  sleep 2   # the start button returns 1.5 s after a stop
  ui_start
  sleep 0.5
  f0=$(frames)
  send_udp "$rate" "$step"
  sleep 1
  ui_stop
  f1=$(frames)
  sleep 2.5
  text=$(ui_text_output)
  captured=$(grep -o 'Captured [0-9]* packets' <<<"$text" | tail -n1 | awk '{ print $2 }')
  carried=$((f1 - f0))
  echo "$rate datagrams/s: the veth carried $carried frames, the program captured ${captured:-?}"
  [ "${captured:-0}" -ge "$carried" ] || break
done

close_window "$MAIN_WINDOW"
wait_for_exit "$QUORBEL_PID" 10 || true
echo "load average during the run: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
