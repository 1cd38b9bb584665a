#!/usr/bin/env bash
# quorbel-render as a user meets it at a terminal: the progress bar on standard error while a
# capture file renders (and none when standard error is not a terminal, or the input is a
# stream), --help and --version, and the headless demo command of scripts/run.sh.
set -euo pipefail
bin=${QUORBEL_BIN_DIR:?}
src=${QUORBEL_SOURCE_DIR:?}
source "$src/tests/e2e/lib/render.sh"

work=$(mktemp -d /tmp/quorbel-render-terminal.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail () { echo "FAIL: $*" >&2; exit 1; }
demo="$src/resources/demo/demo.pcap"

# A pseudo-terminal for the program (script(1)); the text goes to a file.
script -qec "'$bin/quorbel-render' --speed 4 --text '$work/tty.txt' '$demo'" "$work/typescript" >/dev/null \
  || fail "the render failed at a terminal: $(cat "$work/typescript")"
grep -q "100%" "$work/typescript" || fail "no progress bar at a terminal: $(cat "$work/typescript")"
grep -q "\[########################################\] 100%  0:[0-9][0-9]" "$work/typescript" \
  || fail "the bar does not end full: $(tr '\r' '\n' <"$work/typescript" | tail -3)"
# It moves: a partly filled bar was drawn on the way.
grep -aq "\[#\+ \+\] *[1-9][0-9]\?%" "$work/typescript" || fail "the bar never showed partial progress"
render_reports_close "$work/tty.txt" 283 || fail "the text rendered at a terminal"

# Not a terminal, or a stream: no bar.
"$bin/quorbel-render" --speed 0 --text "$work/file.txt" "$demo" 2>"$work/file.err" || fail "render to a file"
[ ! -s "$work/file.err" ] || fail "a bar (or message) without a terminal: $(cat "$work/file.err")"
script -qec "'$bin/quorbel-render' --speed 0 --text '$work/stream.txt' - < '$demo'" "$work/stream-typescript" >/dev/null \
  || fail "the render of standard input failed"
grep -q "%" "$work/stream-typescript" && fail "a bar for standard input"
[ "$(grep -c "Ethernet header" "$work/stream.txt")" = 283 ] || fail "standard input gave another count of frames"

# Help and version.
version=$(sed -n 's/^project(Quorbel VERSION \([0-9.]*\).*/\1/p' "$QUORBEL_SOURCE_DIR/CMakeLists.txt")
"$bin/quorbel-render" --version | grep -qxF "$version" || fail "--version is not the project version $version"
"$bin/quorbel" --version | grep -qxF "$version" || fail "the window program's --version is not $version"
"$bin/quorbel-render" --help | grep -q "^Usage: quorbel-render \[options\] FILE|-" || fail "--help"
set +e
"$bin/quorbel-render" --text - 2>"$work/usage.err"; status=$?
set -e
[ "$status" = 2 ] || fail "a missing input gave exit status $status"
grep -q "Try 'quorbel-render --help'" "$work/usage.err" || fail "no pointer to --help"

# The README's headless demo: the command scripts/run.sh uses without a display.
command=$(grep -o '"\$render" --seed 1 --wav "\$out/demo.wav" --text "\$out/demo.txt" "\$root/resources/demo/demo.pcap"' "$src/scripts/run.sh") \
  || fail "scripts/run.sh no longer has the demo command this test runs"
out="$work/out" root="$src" render="$bin/quorbel-render"
mkdir -p "$out"
eval "$command" </dev/null >/dev/null 2>"$work/demo.err" || fail "the headless demo failed: $(cat "$work/demo.err")"
render_wav_ok "$out/demo.wav" 19 48000 || fail "the demo's WAV"
render_reports_close "$out/demo.txt" 283 || fail "the demo's text"

echo "PASS: progress bar at a terminal only, help, version, the headless demo"
