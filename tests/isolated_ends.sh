#!/usr/bin/env bash
# What tests/isolated starts ends with it, what left the command's process
# group included: when the command ends, when isolated is asked to end, and
# when it is killed outright; and a SIGTERM sent as it starts is not lost.
# Usage: isolated_ends.sh ISOLATED
set -u
isolated=$1
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

why=$("$isolated" --own-loopback true 2>&1) || skip "$why"
[[ $why != *"no PID namespace"* ]] || skip "$why"

marker=korvu-isolated-$$-$RANDOM
# Two sleeps, one in a session of its own, named by the marker.
# shellcheck disable=SC2016 # expanded by the shell isolated runs
leave="(exec -a $marker sleep 1000) & setsid bash -c 'exec -a $marker sleep 1001' & "
running()
{
    pgrep -f "^$marker " | wc -l
}
# Waits up to 10 seconds for COUNT of them to run.
await_running()
{
    local i
    for ((i = 0; i < 100; i++)); do
        (($(running) == $1)) && return 0
        sleep 0.1
    done
    return 1
}

for row in "ended 0 sleep 0.5" "asked TERM sleep 30" "killed KILL sleep 30"; do
    read -r how signal last <<<"$row"
    "$isolated" --own-loopback bash -c "$leave $last" &
    pid=$!
    await_running 2 || fail "$how: the command's sleeps did not start"
    [[ $signal == 0 ]] || kill -"$signal" "$pid"
    wait "$pid"
    await_running 0 || fail "$how: $(running) of the command's sleeps outlived isolated"
done
pkill -KILL -f "^$marker " 2>/dev/null

# A SIGTERM at once, before the command may have started: isolated ends,
# and does not wait for the command's 30 seconds.
for ((i = 0; i < 20; i++)); do
    "$isolated" --own-loopback sleep 30 &
    pid=$!
    kill -TERM "$pid"
    sleep 10 &
    dog=$!
    wait -n "$pid" "$dog"
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid"
        fail "a SIGTERM as isolated started was lost: it ran on for 10 seconds"
        break
    fi
    wait "$pid"
    status=$?
    kill "$dog"
    wait "$dog" 2>/dev/null
    ((status == 143)) || { fail "a SIGTERM as isolated starts: status $status, wanted 143"; break; }
done

finish
