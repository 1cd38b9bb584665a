#!/usr/bin/env bash
# Sets up a fresh machine, builds Quorbel and runs it.
#
# Live capture needs the right to open network devices: as root it has it; otherwise the
# script grants the built binary cap_net_raw and cap_net_admin with setcap (through sudo),
# so the program itself runs as the normal user.
#
# Without a display (no $DISPLAY), the window cannot open: the script then renders the bundled
# demo capture headlessly to a WAV file and a text dump instead, when the renderer is built.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${QUORBEL_BUILD_DIR:-$root/build-release}

bash scripts/install-deps.sh
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DQUORBEL_BUILD_TESTS=OFF -DQUORBEL_BUILD_BENCH=OFF
cmake --build "$build" --parallel "$(nproc)"

app="$build/bin/quorbel"
render="$build/bin/quorbel-render"

if [ -z "${DISPLAY:-}" ]; then
  if [ -x "$render" ] && [ -f "$root/resources/demo/demo.pcap" ]; then
    out="$root/out"
    mkdir -p "$out"
    echo "No display: rendering the bundled demo capture to $out/demo.wav and $out/demo.txt"
    "$render" --seed 1 --wav "$out/demo.wav" --text "$out/demo.txt" "$root/resources/demo/demo.pcap"
    exit 0
  fi
  echo "No display (\$DISPLAY is empty). Run under a desktop session, or for example:" >&2
  echo "  Xvfb :77 -screen 0 1280x1024x24 -nolisten tcp & DISPLAY=:77 $app" >&2
  exit 1
fi

if [ "$(id -u)" -ne 0 ]; then
  if ! getcap "$app" 2>/dev/null | grep -q cap_net_raw; then
    echo "Granting $app the capture capabilities (cap_net_raw,cap_net_admin) with sudo"
    sudo setcap cap_net_raw,cap_net_admin=eip "$app"
  fi
fi
exec "$app"
