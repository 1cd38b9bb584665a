#!/usr/bin/env bash
# Installs every Debian package that building, testing and the end-to-end checks need.
# Non-interactive and idempotent: packages already present are left alone.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
APT=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)

packages=(
  # compiler and build
  build-essential cmake ninja-build ccache pkg-config git
  # JUCE 7 modules with their CMake package and juceaide; pulls JUCE's Linux dev dependencies
  juce-modules-source
  # JUCE's audio backends: ALSA and JACK 2 (named explicitly so STK does not pull JACK 1)
  libasound2-dev libjack-jackd2-dev
  # synthesis and capture
  libstk-dev libpcap-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # fuzzing: clang with its libFuzzer and sanitizer runtimes; the layout check
  clang libclang-rt-14-dev clang-format
  # end-to-end checks: display, window driving, screenshots, audio server, recording, network
  xvfb xauth xdotool x11-apps x11-utils imagemagick sox jackd2 tcpdump iproute2 iputils-ping
  iputils-arping socat python3 netbase procps libcap2-bin
  # independent readers of the OSC and MIDI outputs
  liblo-tools python3-mido
  # load checks: replay of recorded traffic at fixed rates, a window manager under Xvfb
  tcpreplay openbox
  # the package and its checks
  lintian desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

# jackd2 asks whether to enable real-time limits; answer it before it asks.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections

$SUDO "${APT[@]}" update -qq
$SUDO "${APT[@]}" install -y --no-install-recommends "${missing[@]}"
echo "install-deps: installed ${missing[*]}"
