#!/usr/bin/env bash
# The Debian package, built from the binaries of this build and installed on this machine
# (as root) with apt: lintian finds no error, the desktop entry and the metainfo validate; the
# group quorbel exists, the programs are root:quorbel 0750 with exactly the capture
# capabilities and report the project version; a member of the group captures on a test veth
# with the installed quorbel-render (its port names come from the installed resources), a user
# outside the group is refused with the starter's message and cannot run the program directly;
# the installed window opens under Xvfb for the member and closes cleanly; dpkg --purge leaves
# no file, group, override or capability behind. The package never stays installed.
set -euo pipefail
source "$(dirname "$0")/lib/xvfb.sh"
source "$QUORBEL_SOURCE_DIR/tests/e2e/lib/netns.sh"

[ "$(id -u)" = 0 ] || e2e_fail "installs a package: needs root"
if dpkg-query -W -f='${Status}' quorbel 2>/dev/null | grep -q installed; then
  e2e_fail "a quorbel package is installed already; this check installs and purges its own"
fi

build=$(cd "$QUORBEL_BIN_DIR/.." && pwd)
version=$(sed -n 's/^project(Quorbel VERSION \([0-9.]*\).*/\1/p' "$QUORBEL_SOURCE_DIR/CMakeLists.txt")
group=quorbel
programs=(/usr/lib/quorbel/bin/quorbel /usr/lib/quorbel/bin/quorbel-render)
work=$(mktemp -d /tmp/quorbel-package.XXXXXX)
chmod 755 "$work"
member=qbmember$$
outsider=qboutsider$$
installed=0

cleanup_package () {
  [ -n "$render_pid" ] && kill -INT "$render_pid" 2>/dev/null || true
  netns_down
  if [ $installed = 1 ]; then dpkg --purge quorbel >/dev/null 2>&1 || true; fi
  for user in "$member" "$outsider"; do
    if id "$user" >/dev/null 2>&1; then userdel -r "$user" >/dev/null 2>&1 || true; fi
  done
  rm -rf "$work"
}
render_pid=
e2e_on_exit cleanup_package

e2e_log "building the package from $build"
deb=$(bash "$QUORBEL_SOURCE_DIR/scripts/package.sh" "$build" 2>"$work/package.log") \
  || e2e_fail "scripts/package.sh: $(tail -20 "$work/package.log")"
e2e_log "package $deb"

lintian --fail-on error --no-tag-display-limit "$deb" >"$QUORBEL_ARTEFACTS/lintian.txt" 2>&1 \
  || e2e_fail "lintian: $(cat "$QUORBEL_ARTEFACTS/lintian.txt")"
dpkg-deb -x "$deb" "$work/tree"
desktop-file-validate "$work/tree/usr/share/applications/org.quorbel.Quorbel.desktop" \
  || e2e_fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$work/tree/usr/share/metainfo/org.quorbel.Quorbel.metainfo.xml" \
  >"$work/appstream.txt" 2>&1 || e2e_fail "appstreamcli validate: $(cat "$work/appstream.txt")"

e2e_log "installing with apt"
installed=1
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "$deb" \
  >"$work/apt.log" 2>&1 || e2e_fail "apt-get install: $(tail -20 "$work/apt.log")"

getent group "$group" >/dev/null || e2e_fail "no group $group after installation"
[ "$(getent group "$group" | cut -d: -f3)" -lt 1000 ] || e2e_fail "the group $group is not a system group"
for program in "${programs[@]}"; do
  [ "$(stat -c '%U:%G %a' "$program")" = "root:$group 750" ] \
    || e2e_fail "$program is $(stat -c '%U:%G %a' "$program"), not root:$group 750"
  caps=$(getcap "$program")
  [[ $caps == *" cap_net_admin,cap_net_raw=eip" ]] || e2e_fail "$program carries '$caps'"
done
for program in quorbel quorbel-render; do
  [ "$("/usr/bin/$program" --version)" = "$version" ] || e2e_fail "$program --version is not $version"
done
[[ $(dpkg-query -W -f='${Version}' quorbel) == "$version"-* ]] || e2e_fail "the package's version is not $version"

useradd --create-home --home-dir "$work/$member" --groups "$group" "$member"
useradd --create-home --home-dir "$work/$outsider" "$outsider"
# Each user's own ids and groups, as a fresh login gets them; every word execs the next, so a
# background job's PID is the program's.
as_member=(setpriv --reuid="$member" --regid="$member" --init-groups env HOME="$work/$member")
as_outsider=(setpriv --reuid="$outsider" --regid="$outsider" --init-groups env HOME="$work/$outsider")

netns_up
netns_udp_sink 53

e2e_log "a member of $group captures on $NETNS_HOST_DEV"
"${as_member[@]}" /usr/bin/quorbel-render --device "$NETNS_HOST_DEV" --filter "icmp or udp" \
  --text "$work/$member/capture.txt" </dev/null >"$work/member.out" 2>"$work/member.err" &
render_pid=$!
for _ in $(seq 100); do grep -qs "Didn't grab packet" "$work/$member/capture.txt" && break; sleep 0.1; done
grep -qs "Didn't grab packet" "$work/$member/capture.txt" \
  || e2e_fail "the member's capture did not start: $(cat "$work/member.err")"
netns_ping 3 0.2
netns_udp 53 question 2
kill -INT "$render_pid"
status=0
wait "$render_pid" || status=$?
render_pid=
[ $status = 0 ] || e2e_fail "the member's capture ended with $status: $(cat "$work/member.err")"
text=$QUORBEL_ARTEFACTS/package-capture.txt
cp "$work/$member/capture.txt" "$text"
[ "$(grep -c "(ICMP) Type: Echo Request" "$text")" = 3 ] || e2e_fail "the member did not capture the 3 pings"
grep -q "destination: 53 (DOMAIN)" "$text" || e2e_fail "no port names: the installed resources were not found"
grep -q "^Captured 8 packets in" "$text" || e2e_fail "no session summary of the 8 frames"

e2e_log "a user outside $group is refused"
status=0
"${as_outsider[@]}" /usr/bin/quorbel-render --device "$NETNS_HOST_DEV" --text "$work/outsider.txt" \
  </dev/null >"$work/outsider.out" 2>"$work/outsider.err" || status=$?
[ $status = 126 ] || e2e_fail "the outsider's render ended with $status, not 126"
grep -q "members of the group $group" "$work/outsider.err" && grep -q "sudo adduser $outsider $group" "$work/outsider.err" \
  || e2e_fail "the refusal does not say why and how to join: $(cat "$work/outsider.err")"
[ ! -e "$work/outsider.txt" ] || e2e_fail "the outsider's render wrote output"
status=0
"${as_outsider[@]}" "${programs[1]}" --version >/dev/null 2>&1 || status=$?
[ $status = 126 ] || e2e_fail "the outsider runs the capturing program directly (status $status)"

e2e_log "the installed window, started by the member"
xvfb_start
QUORBEL_BIN_DIR=/usr/bin quorbel_start --log "$QUORBEL_ARTEFACTS/package-window.log" "${as_member[@]}"
wait_for_main_window
sleep 1
screenshot "$MAIN_WINDOW" package-window.png
[ "$(pixel "$QUORBEL_ARTEFACTS/package-window.png" 590 300)" = "211,211,211" ] \
  || e2e_fail "the installed window does not show the App page"
# The start button's image, read from the installed resources, has the badge's slate colour.
[ "$(pixel "$QUORBEL_ARTEFACTS/package-window.png" 265 40)" = "38,70,90" ] \
  || e2e_fail "the start button has no image: the installed window did not find its resources"
close_window "$MAIN_WINDOW"
wait_for_exit "$QUORBEL_PID" 15 || e2e_fail "the installed window did not quit on its close request"
[ "$EXIT_STATUS" = 0 ] || e2e_fail "the installed window quit with status $EXIT_STATUS"

e2e_log "purging"
dpkg -L quorbel >"$work/files"
dpkg --purge quorbel >"$work/purge.log" 2>&1 || e2e_fail "dpkg --purge: $(cat "$work/purge.log")"
installed=0
left=()
while read -r path; do
  case "$path" in
    /usr/lib/quorbel*|/usr/share/quorbel*|/usr/share/doc/quorbel*|/usr/bin/quorbel*|*/org.quorbel.Quorbel*|*/quorbel.xml|*/quorbel*.1.gz)
      [ ! -e "$path" ] && [ ! -L "$path" ] || left+=("$path") ;;
  esac
done <"$work/files"
[ ${#left[@]} = 0 ] || e2e_fail "purge left files behind: ${left[*]}"
[ "$(grep -c . "$work/files")" -gt 20 ] || e2e_fail "the package listed too few files"
! getent group "$group" >/dev/null || e2e_fail "purge left the group $group"
[ -z "$(dpkg-statoverride --list | grep /usr/lib/quorbel || true)" ] || e2e_fail "purge left a stat override"
[ -z "$(getcap /usr/bin/* 2>/dev/null | grep quorbel || true)" ] || e2e_fail "a capability is left on /usr/bin"

echo "PASS: package built, validated, installed, used by a member, refused to an outsider, purged clean"
