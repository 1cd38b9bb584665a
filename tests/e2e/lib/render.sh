# Checks of what quorbel-render wrote, for the render_*.sh scripts. Each prints why and
# returns 1 when the check fails.
#
#   source "$QUORBEL_SOURCE_DIR/tests/e2e/lib/render.sh"
#   render_wav_ok OUT.wav 1.5 48000 || exit 1     # finalised, stereo, rate, seconds, not silent
#   render_reports_close TEXT 16 || exit 1        # summary of 16 frames, then the address books

render_wav_ok () {  # file min-seconds rate
  local file=$1 min=$2 rate=$3 info seconds samples bytes peak
  if ! info=$(soxi "$file" 2>/dev/null); then echo "unreadable WAV $file" >&2; return 1; fi
  case "$info" in *"Sample Rate    : $rate"*) ;; *) echo "$file is not at $rate Hz" >&2; return 1 ;; esac
  case "$info" in *"Channels       : 2"*) ;; *) echo "$file is not stereo" >&2; return 1 ;; esac
  seconds=$(soxi -D "$file" 2>/dev/null)
  if ! awk -v s="$seconds" -v m="$min" 'BEGIN { exit !(s >= m) }'; then
    echo "$file holds $seconds s of sound, expected at least $min" >&2; return 1
  fi
  # Finalised: the header's length accounts for the samples in the file (a header left as it
  # was when writing began would claim none).
  samples=$(soxi -s "$file" 2>/dev/null)
  bytes=$(stat -c %s "$file")
  if ! awk -v b="$bytes" -v n="$samples" 'BEGIN { d = b - n * 8; exit !(d > 0 && d < 200) }'; then
    echo "$file: the header's $samples samples do not fill its $bytes bytes" >&2; return 1
  fi
  peak=$(sox "$file" -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }')
  if ! awk -v p="$peak" 'BEGIN { exit !(p > 0.01) }'; then
    echo "$file is silent (peak $peak)" >&2; return 1
  fi
}

render_reports_close () {  # text frames
  local text=$1 frames=$2
  if ! grep -q "^Captured $frames packets in [0-9.]* seconds\." "$text"; then
    echo "no session summary of $frames packets in $text" >&2; return 1
  fi
  # The summary follows the last frame, and the address books close the text.
  if ! tail -n +"$(grep -n "^Captured " "$text" | tail -1 | cut -d: -f1)" "$text" | grep -q "^Destination IP addresses:"; then
    echo "the address books do not follow the summary in $text" >&2; return 1
  fi
  if [ "$(tail -n +"$(grep -n "^Captured " "$text" | tail -1 | cut -d: -f1)" "$text" | grep -c "Ethernet header")" != 0 ]; then
    echo "frames follow the summary in $text" >&2; return 1
  fi
}
