# OSC checks for the end-to-end scripts: a free UDP port for an oscdump receiver, and the
# documented types and the order of what it recorded.
#
#   port=$(osc_free_port) || fail "no free UDP port"
#   osc_messages DUMP > MESSAGES               oscdump's lines without their time tags
#   osc_types_in_order MESSAGES || fail ...    prints the offending lines

osc_free_port () {
  local candidate
  for _ in $(seq 20); do
    candidate=$(( 20000 + RANDOM % 20000 ))
    ss -Hlun "sport = :$candidate" | grep -q . || { echo "$candidate"; return 0; }
  done
  return 1
}

osc_messages () { cut -d' ' -f2- "$1"; }

osc_types_in_order () {
  awk '
    $1 == "/quorbel/note"    && $2 != "siiif"  { bad = bad "\n" $0 }
    $1 == "/quorbel/packet"  && $2 != "siif"   { bad = bad "\n" $0 }
    $1 == "/quorbel/rates"   && $2 != "ffffff" { bad = bad "\n" $0 }
    $1 == "/quorbel/session" && $2 != "sf"     { bad = bad "\n" $0 }
    $1 == "/quorbel/vibrato" && $2 != "ifif"   { bad = bad "\n" $0 }
    $1 == "/quorbel/alloff"  && $2 != "f"      { bad = bad "\n" $0 }
    { t = $NF + 0; if (t < last - 1e-6) bad = bad "\nout of order: " $0; last = t }
    END { if (bad != "") { print bad; exit 1 } }' "$1"
}
