#!/usr/bin/env bash
# Runs the tests of a link with no gateway: the whole application in a private network
# namespace whose only link (a veth pair) has no default route, the simulated units in
# a second namespace at the far end of that link, as on an isolated audio network.
#
#     bash scripts/test-netns.sh BUILD_DIR/pelora_tests [gtest arguments]
#
# As root it enters private network and mount namespaces (`unshare -n -m`), puts a
# private tmpfs over /run/netns, makes the veth pair, moves its far end into a named
# namespace of its own ("pelora-unit", 10.99.8.2/24) and brings the near end up without
# an address: each test gives the PC its address (10.99.8.1/24) itself, before or after
# the application starts, and may add a default route for a comparison. The tests make
# their units' sockets in the far namespace (setns on the thread that makes them). A
# step that fails ends the run with the step's name.
#
# As another user nothing is set up: the test binary runs and its tests skip (fail
# under CI) with the reason.
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR/pelora_tests [gtest arguments]" >&2
    exit 2
fi
binary="$(realpath "$1")"
shift

if [ "$(id -u)" -ne 0 ]; then
    PELORA_NETNS_SKIP="not running as root: the namespaces of a link with no gateway need root" \
        exec "$binary" "$@"
fi

step="none"
fail() {
    echo "No-gateway link test: set-up failed at step: $step${1:+ ($1)}" >&2
    exit 1
}

if [ -z "${PELORA_NETNS_INSIDE:-}" ]; then
    step="entering private network and mount namespaces (unshare -n -m)"
    unshare -n -m true 2>/dev/null || fail "unshare refused"
    PELORA_NETNS_INSIDE=1 exec unshare -n -m -- bash "$0" "$binary" "$@"
fi

# ---- inside the namespaces from here on ----
near=pelora-ng0
far=pelora-ng1
step="private tmpfs over /run/netns"
mkdir -p /run/netns || fail
mount -t tmpfs -o mode=0755 tmpfs /run/netns || fail

step="the far namespace (ip netns add pelora-unit)"
ip netns add pelora-unit || fail

step="network: veth pair $near / $far, the far end 10.99.8.2/24 in pelora-unit"
ip link set lo up || fail
ip link add "$near" type veth peer name "$far" || fail
ip link set "$far" netns pelora-unit || fail
ip -n pelora-unit link set lo up || fail
ip -n pelora-unit addr add 10.99.8.2/24 dev "$far" || fail
ip -n pelora-unit link set "$far" up || fail
ip link set "$near" up || fail

step="no default route"
if ip route show default | grep -q .; then fail "a default route is set"; fi

export PELORA_NETNS_PEER=/run/netns/pelora-unit
export PELORA_NETNS_INTERFACE="$near"
# Each step of a test waits a bounded time; this bounds the whole should one hang.
status=0
timeout --kill-after=10 600 "$binary" "$@" || status=$?
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "No-gateway link test: ended after 600 s" >&2
fi
exit "$status"
