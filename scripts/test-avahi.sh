#!/usr/bin/env bash
# Runs the DNS-SD integration test: the Dante library's Avahi layer against a real
# avahi-daemon, on a network of its own that nothing outside this process tree sees.
#
#     bash scripts/test-avahi.sh BUILD_DIR/pelora_avahi_tests [gtest arguments]
#
# As root it enters private network and mount namespaces (`unshare -n -m`), makes a
# veth pair with an IPv4 address on one end, puts a private tmpfs over avahi-daemon's
# runtime folder (its pid file's fixed place), starts a D-Bus system bus of its own on
# a socket in a temporary folder and an avahi-daemon that uses only that veth end,
# then runs the test binary there. The test stops and starts the daemon itself through
# the variables below. A step that fails ends the run with the step's name.
#
# As another user nothing is set up: the test binary runs and skips with the reason.
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR/pelora_avahi_tests [gtest arguments]" >&2
    exit 2
fi
binary="$(realpath "$1")"
shift

if [ "$(id -u)" -ne 0 ]; then
    PELORA_AVAHI_SKIP="not running as root: a private network namespace, its own D-Bus system bus and avahi-daemon need root" \
        exec "$binary" "$@"
fi

step="none"
fail() {
    echo "DNS-SD integration test: set-up failed at step: $step${1:+ ($1)}" >&2
    exit 1
}

if [ -z "${PELORA_AVAHI_INSIDE:-}" ]; then
    step="entering private network and mount namespaces (unshare -n -m)"
    unshare -n -m true 2>/dev/null || fail "unshare refused"
    PELORA_AVAHI_INSIDE=1 exec unshare -n -m -- bash "$0" "$binary" "$@"
fi

# ---- inside the namespaces from here on ----
work="$(mktemp -d /tmp/pelora-avahi.XXXXXX)"
bus_pid=""
cleanup() {
    avahi-daemon -k >/dev/null 2>&1 || true
    if [ -n "$bus_pid" ]; then kill "$bus_pid" 2>/dev/null || true; wait "$bus_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# Waits up to five seconds for a command to succeed.
wait_for() {
    for _ in $(seq 50); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    return 1
}

interface=pelora-av0
step="network: veth pair $interface with 10.77.0.1/24"
ip link set lo up || fail
ip link add "$interface" type veth peer name pelora-av1 || fail
ip link set "$interface" multicast on || fail
ip link set pelora-av1 up || fail
ip link set "$interface" up || fail
ip addr add 10.77.0.1/24 dev "$interface" || fail

step="private tmpfs over /run/avahi-daemon"
mkdir -p /run/avahi-daemon || fail
mount -t tmpfs -o mode=0755 tmpfs /run/avahi-daemon || fail

step="D-Bus system bus (dbus-daemon)"
command -v dbus-daemon >/dev/null || fail "dbus-daemon not installed"
cat >"$work/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile --nosyslog >"$work/bus.log" 2>&1 &
bus_pid=$!
wait_for test -S "$work/system_bus_socket" || fail "no socket: $(cat "$work/bus.log")"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system_bus_socket"

step="avahi-daemon on $interface"
command -v avahi-daemon >/dev/null || fail "avahi-daemon not installed"
cat >"$work/avahi-daemon.conf" <<EOF
[server]
host-name=pelora-avahi-test
domain-name=local
use-ipv4=yes
use-ipv6=no
allow-interfaces=$interface
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
[reflector]
enable-reflector=no
EOF
export PELORA_AVAHI_CONFIG="$work/avahi-daemon.conf"
avahi-daemon --no-drop-root --no-chroot -f "$PELORA_AVAHI_CONFIG" -D >"$work/avahi.log" 2>&1 || fail "$(cat "$work/avahi.log")"
wait_for avahi-daemon -c || fail "not running after start"

export PELORA_AVAHI_INTERFACE="$interface"
# Each step of the test waits a bounded time; this bounds the whole should one hang.
status=0
timeout --kill-after=10 300 "$binary" "$@" || status=$?
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "DNS-SD integration test: ended after 300 s" >&2
fi
exit "$status"
