#!/usr/bin/env bash
# Where the tests can have no loopback of their own they say so, and why,
# and take turns on the machine's port; and the process that found out is
# still on the machine's network, not stranded in a namespace half made.
# What CI runs with isolated --own-loopback never falls back so.
# Usage: network_fallback.sh TEST-BINARY DENY-NETNS-LIBRARY ISOLATED
set -u
tests=$1
deny=$2
isolated=$3
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# The checks below say themselves when the fallback is forced.
unset KORVU_NO_NETNS

fallback="so the tests use the machine's UDP port 4444, one test process at a time, and nothing else may hold that port while they run."
preloadable_path "$deny" || { fail "no path to preload $2 by"; finish; }
deny=$preloadable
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

# --own-loopback: a loopback of its own, up, whatever KORVU_NO_NETNS says,
# and where none can be had, not run at all. The send is tried only off the
# machine's network.
# shellcheck disable=SC2016 # expanded by the shell in the namespace
own=$(KORVU_NO_NETNS=1 "$isolated" --own-loopback bash -c \
    '[[ $(readlink /proc/self/ns/net) != "$1" ]] || { echo "on the network it was run from"; exit 1; }
    echo >/dev/udp/127.0.0.1/4444 || { echo "loopback down"; exit 1; }' own "$here" 2>&1)
status=$?
if ((status == 77)); then
    echo "not tried, as no namespace can be had here: $own"
else
    ((status == 0)) || fail "--own-loopback with KORVU_NO_NETNS set: status $status: $own"
fi
said=$("${preload[@]}" "$isolated" --own-loopback echo ran 2>&1)
status=$?
((status == 77)) || fail "--own-loopback with namespaces refused: status $status, wanted 77: $said"
[[ $said == "isolated: no network namespace with loopback up: "* && $said != *ran* ]] ||
    fail "--own-loopback with namespaces refused: said [$said]"

# The fallback's turns belong to the network whose port they guard: on one
# loopback a second test process waits for the first; on another, meanwhile,
# it need not.
# shellcheck disable=SC2016 # expanded by the shell in the namespace
"$isolated" --own-loopback bash -c '
    (sleep 4 | KORVU_NO_NETNS=1 "$1" --hold >"$2/held") &
    for ((i = 0; i < 50; i++)); do [[ -s $2/held ]] && break; sleep 0.1; done
    KORVU_NO_NETNS=1 timeout 1 "$1" --hold </dev/null >/dev/null
    echo $? >"$2/same"
    wait' turns "$tests" "$scratch" 2>/dev/null &
first=$!
for ((i = 0; i < 50; i++)); do
    [[ -s $scratch/held ]] && break
    sleep 0.1
done
if [[ -s $scratch/held ]]; then
    KORVU_NO_NETNS=1 "$isolated" --own-loopback timeout 1 "$tests" --hold </dev/null >/dev/null 2>&1
    other=$?
    wait "$first"
    same "a second turn on the same loopback (timeout's 124: it waited)" 124 "$(cat "$scratch/same")"
    same "a turn on another loopback, meanwhile" 0 "$other"
else
    wait "$first"
    status=$?
    ((status == 77)) || fail "the first turn was never taken: status $status"
    echo "turns not tried, as no namespace can be had here"
fi

finish
