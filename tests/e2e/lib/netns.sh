# Test network for e2e scripts: a network namespace joined to the root namespace by a veth pair,
# a /30 from 10.213.0.0/16 on both ends, both up, IPv6 off so that the link stays quiet until the
# script sends something. One network per script. Needs root. Safe under set -euo pipefail.
#
#   source "$QUORBEL_SOURCE_DIR/tests/e2e/lib/netns.sh"
#   netns_up || exit 77              # or: netns_up --no-host-address
#   trap netns_down EXIT             # safe to call more than once
#   netns_exec ping -c1 "$NETNS_HOST_IP"
#   pid=$(netns_spawn socat -u UDP-RECV:5000 /dev/null)
#   netns_ping 3; netns_tcp_exchange 8080 hello; netns_udp 5000 payload 2; netns_arping 1
#
# After netns_up: NETNS_NAME, NETNS_HOST_DEV (capture this one), NETNS_PEER_DEV, NETNS_HOST_IP,
# NETNS_PEER_IP. netns_down ends every process started in the namespace by PID, then deletes the
# namespace, which removes the veth pair. Address blocks are chosen under the same lock file as
# the C++ helper (tests/support/TestNetwork.cpp).

NETNS_LOCK=/run/lock/quorbel-testnet.lock
NETNS_NAME=
NETNS_HOST_DEV=
NETNS_PEER_DEV=
NETNS_HOST_IP=
NETNS_PEER_IP=
_NETNS_PIDS=()

netns_up () {
  local host_address=1
  [ "${1:-}" = --no-host-address ] && host_address=0
  if [ "$(id -u)" != 0 ]; then
    echo "netns: needs root to build a network namespace and a veth pair" >&2
    return 1
  fi
  if [ -n "$NETNS_NAME" ]; then
    echo "netns: a network is already up ($NETNS_NAME)" >&2
    return 1
  fi

  local suffix="$$s"
  NETNS_NAME="qbnet-$suffix"
  NETNS_HOST_DEV="qbh$suffix"
  NETNS_PEER_DEV="qbp$suffix"

  local lock_fd
  exec {lock_fd}>>"$NETNS_LOCK"
  flock "$lock_fd"

  # Left-overs of a dead script that had our PID.
  ip netns del "$NETNS_NAME" 2>/dev/null || true
  ip link del "$NETNS_HOST_DEV" 2>/dev/null || true

  local in_use block tries value
  in_use=$(ip -4 -o addr show)
  block=$(( ($$ * 31 + 8191) % 16384 ))
  for (( tries = 0; tries < 16384; ++tries, block = (block + 1) % 16384 )); do
    value=$(( block * 4 ))
    NETNS_HOST_IP="10.213.$(( (value + 1) / 256 )).$(( (value + 1) % 256 ))"
    NETNS_PEER_IP="10.213.$(( (value + 2) / 256 )).$(( (value + 2) % 256 ))"
    case "$in_use" in
      *" $NETNS_HOST_IP/"*|*" $NETNS_PEER_IP/"*) ;;
      *) break ;;
    esac
  done

  local ok=0
  {
    ip netns add "$NETNS_NAME" &&
    ip link add "$NETNS_HOST_DEV" type veth peer name "$NETNS_PEER_DEV" netns "$NETNS_NAME" &&
    echo 1 > "/proc/sys/net/ipv6/conf/$NETNS_HOST_DEV/disable_ipv6" &&
    ip netns exec "$NETNS_NAME" sh -c "echo 1 > /proc/sys/net/ipv6/conf/$NETNS_PEER_DEV/disable_ipv6" &&
    { [ $host_address = 0 ] || ip addr add "$NETNS_HOST_IP/30" dev "$NETNS_HOST_DEV"; } &&
    ip -n "$NETNS_NAME" addr add "$NETNS_PEER_IP/30" dev "$NETNS_PEER_DEV" &&
    ip link set "$NETNS_HOST_DEV" up &&
    ip -n "$NETNS_NAME" link set lo up &&
    ip -n "$NETNS_NAME" link set "$NETNS_PEER_DEV" up
  } || ok=1

  exec {lock_fd}>&-
  if [ $ok != 0 ]; then
    echo "netns: could not build the test network" >&2
    netns_down
    return 1
  fi
  return 0
}

# Runs a command inside the namespace in the foreground.
netns_exec () {
  ip netns exec "$NETNS_NAME" "$@"
}

# Starts a command inside the namespace in the background and prints its PID.
netns_spawn () {
  ip netns exec "$NETNS_NAME" "$@" </dev/null >/dev/null 2>&1 &
  local pid=$!
  _NETNS_PIDS+=("$pid")
  echo "$pid"
}

# Ends one process started by netns_spawn, and what it started, by PID.
netns_kill () {
  local pid=$1 child
  for child in $(ps -o pid= --ppid "$pid" 2>/dev/null); do
    netns_kill "$child"
  done
  kill "$pid" 2>/dev/null || true
}

netns_down () {
  local pid tries pids
  if [ -n "$NETNS_NAME" ] && [ -e "/run/netns/$NETNS_NAME" ]; then
    # Every process inside our own namespace is one we started (or a child of one).
    for tries in 1 2 3 4 5 6 7 8 9 10; do
      pids=$(ip netns pids "$NETNS_NAME" 2>/dev/null)
      if [ -z "$pids" ]; then break; fi
      for pid in $pids; do
        if [ $tries -lt 6 ]; then kill "$pid" 2>/dev/null || true; else kill -9 "$pid" 2>/dev/null || true; fi
      done
      sleep 0.2
    done
    ip netns del "$NETNS_NAME" 2>/dev/null || true
  fi
  for pid in "${_NETNS_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  _NETNS_PIDS=()
  NETNS_NAME=
  return 0
}

# Traffic across the host end, each returning the tool's status.
netns_ping () {  # [count] [interval]: host -> peer
  ping -n -q -c "${1:-1}" -i "${2:-0.2}" -W 2 -I "$NETNS_HOST_DEV" "$NETNS_PEER_IP" >/dev/null
}

netns_ping_from_peer () {  # [count] [interval]: peer -> host
  netns_exec ping -n -q -c "${1:-1}" -i "${2:-0.2}" -W 2 "$NETNS_HOST_IP" >/dev/null
}

netns_arping () {  # [count]: host asks for the peer's address
  arping -q -c "${1:-1}" -w $(( ${1:-1} + 3 )) -I "$NETNS_HOST_DEV" "$NETNS_PEER_IP"
}

_netns_listening () {  # ss-options port
  [ -n "$(netns_exec ss -H "$1" "sport = :$2")" ]
}

_netns_wait_listening () {  # ss-options port
  local tries
  for tries in $(seq 100); do
    if _netns_listening "$1" "$2"; then return 0; fi
    sleep 0.05
  done
  return 1
}

# Starts an echo server in the namespace (once per port) and prints what it sends back.
netns_tcp_exchange () {  # port payload
  local port=$1 payload=$2
  if ! _netns_listening -ltn "$port"; then
    netns_spawn socat "TCP-LISTEN:$port,reuseaddr,fork" EXEC:cat >/dev/null
    _netns_wait_listening -ltn "$port" || return 1
  fi
  printf '%s' "$payload" | timeout 10 socat -t 5 - "TCP:$NETNS_PEER_IP:$port"
}

# Starts a receiver in the namespace that discards datagrams on the port (once per port).
netns_udp_sink () {  # port
  if _netns_listening -lun "$1"; then return 0; fi
  netns_spawn socat -u "UDP-RECV:$1" /dev/null >/dev/null
  _netns_wait_listening -lun "$1"
}

# Sends datagrams from the host to the peer. Without netns_udp_sink on that port the peer
# answers each with an ICMP port-unreachable message.
netns_udp () {  # port payload [count]
  local i
  for (( i = 0; i < ${3:-1}; ++i )); do
    printf '%s' "$2" | timeout 5 socat -u - "UDP-SENDTO:$NETNS_PEER_IP:$1" || return 1
  done
}
