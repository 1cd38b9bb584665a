# Shared helpers for end-to-end checks that need an audio server: a JACK server on its dummy
# backend (no sound card needed, real-time clock), private to the calling script.
#
#   source "$here/lib/jack.sh"
#   trap 'jack_stop' EXIT        # or call jack_stop from your own EXIT trap
#   jack_start                   # exports JACK_DEFAULT_SERVER; JUCE, jack_rec and jack_lsp use it
#   jack_wait_for_port Quorbel:out_1 10
#
# The server gets a name of its own, so checks running beside other JACK users on the same
# machine never meet them. It is stopped by its PID, never by name.

JACK_PID=""

jack_start () {  # [sample rate] [period]
  local rate=${1:-48000} period=${2:-512}
  export JACK_DEFAULT_SERVER="quorbel-e2e-$$"
  local log=${JACK_LOG:-/tmp/$JACK_DEFAULT_SERVER.log}
  jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p "$period" > "$log" 2>&1 &
  JACK_PID=$!
  # jack_wait reports its attempts before the server is up; only the outcome matters.
  if ! jack_wait -w -t 5 > /dev/null 2>&1; then
    echo "jack.sh: the JACK server did not come up (log: $log)" >&2
    cat "$log" >&2
    return 1
  fi
}

jack_stop () {
  if [ -n "$JACK_PID" ] && kill -0 "$JACK_PID" 2> /dev/null; then
    kill "$JACK_PID"
    wait "$JACK_PID" 2> /dev/null || true
  fi
  JACK_PID=""
}

jack_wait_for_port () {  # port name, seconds
  local port=$1 deadline=$((SECONDS + ${2:-10}))
  until jack_lsp 2> /dev/null | grep -qx "$port"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "jack.sh: port $port did not appear; ports are:" >&2
      jack_lsp >&2 || true
      return 1
    fi
    sleep 0.2
  done
}
