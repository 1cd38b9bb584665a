#!/usr/bin/env bash
# Sets up a fresh machine and runs every test: the sources' layout against .clang-format; the
# normal build, whose every target must include only what it links (scripts/check-layers.py),
# with the unit, network and end-to-end tests; an AddressSanitizer+UBSan build and a
# ThreadSanitizer build (unit and network tests); the decoder fuzzer for a bounded time.
# Exits non-zero on the first failure.
#
#   scripts/test.sh              everything
#   QUORBEL_TEST_STAGES="normal asan" scripts/test.sh   chosen stages (format normal asan tsan fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

stages=${QUORBEL_TEST_STAGES:-"format normal asan tsan fuzz"}
jobs=$(nproc)

bash scripts/install-deps.sh

configure_and_build () {  # dir, build type, "targets...", extra cmake args...
  local dir=$1 type=$2 targets=$3; shift 3
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DQUORBEL_WERROR=ON "$@"
  # shellcheck disable=SC2086
  cmake --build "$dir" --parallel "$jobs" ${targets:+--target $targets}
}

run_ctest () {  # dir, label regex
  (cd "$1" && ctest --output-on-failure --no-tests=error -L "$2")
}

for stage in $stages; do
  echo "=== stage: $stage"
  case $stage in
    format)
      bash scripts/check-format.sh
      ;;
    normal)
      configure_and_build build-ci RelWithDebInfo ""
      python3 scripts/check-layers.py build-ci
      run_ctest build-ci 'unit|net|e2e'
      ;;
    asan)
      configure_and_build build-ci-asan RelWithDebInfo "quorbel-tests quorbel-net-tests quorbel" \
        -DQUORBEL_SANITIZE=address -DQUORBEL_BUILD_BENCH=OFF
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        run_ctest build-ci-asan 'unit|net'
      # The quit paths during a busy capture, with the sanitizers watching the program itself.
      QUORBEL_BIN_DIR=$root/build-ci-asan/bin QUORBEL_ARTEFACTS=$root/build-ci-asan/artefacts \
        bash tests/e2e/quit_during_capture.sh
      ;;
    tsan)
      configure_and_build build-ci-tsan RelWithDebInfo "quorbel-tests quorbel-net-tests" \
        -DQUORBEL_SANITIZE=thread -DQUORBEL_BUILD_BENCH=OFF
      TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" \
        run_ctest build-ci-tsan 'unit|net'
      ;;
    fuzz)
      if [ -x scripts/fuzz-decoder.sh ]; then bash scripts/fuzz-decoder.sh 60; fi
      ;;
    *) echo "unknown stage $stage" >&2; exit 2 ;;
  esac
done
echo "=== all stages passed"
