#!/usr/bin/env bash
# Where the tests can have no loopback of their own they say so, and why,
# and take turns on the machine's port; and the process that found out is
# still on the machine's network, not stranded in a namespace half made.
# Usage: network_fallback.sh TEST-BINARY DENY-NETNS-LIBRARY
set -u
tests=$1
deny=$2
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# The checks below say themselves when the fallback is forced.
unset KORVU_NO_NETNS

fallback="so the tests use the machine's UDP port 4444, one test process at a time, and nothing else may hold that port while they run."
preload=(env LD_PRELOAD="$deny" ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0)

# With the user namespace refused too (as in a chroot), unshare is the reason.
said=$("${preload[@]}" "$tests" --network 2>&1)
[[ $said == "korvu-scene tests: no network namespace (bringing loopback up: Operation not permitted), $fallback" ||
    $said == "korvu-scene tests: no network namespace (unshare: Operation not permitted), $fallback" ]] ||
    fail "namespaces refused: said [$said]"
same "fallback forced" "korvu-scene tests: no network namespace (KORVU_NO_NETNS is set), $fallback" \
    "$(KORVU_NO_NETNS=1 "$tests" --network 2>&1)"
# shellcheck disable=SC1007 # an empty value, on purpose
same "KORVU_NO_NETNS empty, as unset" "$("$tests" --network 2>&1)" \
    "$(KORVU_NO_NETNS= "$tests" --network 2>&1)"

# The process that probed and fell back still sees the machine's network.
here=$(readlink /proc/self/ns/net)
probed=$("${preload[@]}" "$tests" --namespace 2>&1 | sed -n 's/^net namespace: //p')
same "network namespace after the fallback" "$here" "$probed"

finish
