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

# What runs under isolated, each with its state and signals, for a report.
describe()
{
    local pid
    for pid in "$@"; do
        ps -o pid=,ppid=,pgid=,stat=,wchan:24=,args= -p "$pid"
        grep -E '^(SigPnd|ShdPnd|SigBlk|SigCgt)' "/proc/$pid/status" | paste -sd ' '
        # shellcheck disable=SC2046 # one pid a word
        describe $(pgrep -P "$pid")
    done
}
# Returns once process PID runs PROGRAM, or fails once PID has ended.
runs()
{
    local name
    while kill -0 "$1" 2>/dev/null; do
        read -r name <"/proc/$1/comm" 2>/dev/null && [[ $name == "${2:0:15}" ]] && return 0
    done
    return 1
}

# Waits up to a minute for process PID to end, or fails. (Bash's wait -n
# does not see a child that ended before it was called.)
ends()
{
    local tick stat
    for ((tick = 0; tick < 6000; tick++)); do
        read -r stat <"/proc/$1/stat" 2>/dev/null || return 0
        [[ ${stat##*) } == Z* ]] && return 0
        sleep 0.01
    done
    return 1
}

# A SIGTERM as isolated starts, before the command may have: isolated ends,
# and does not wait for the command's 1000 seconds. It is sent once the
# process runs isolated, not the shell that forks it, whose own handler may
# meet a signal before exec; then after a spin a little longer each round
# (about 0.2 ms, without a fork's own delay), to fall at each step of
# isolated's start, which takes some 10 ms.
for ((i = 0; i < 50; i++)); do
    "$isolated" --own-loopback sleep 1000 &
    pid=$!
    runs "$pid" "$(basename "$isolated")"
    for ((spin = 0; spin < i * 100; spin++)); do :; done
    kill -TERM "$pid"
    if ! ends "$pid"; then
        fail "a SIGTERM $i spins after isolated started was lost: it ran on for a minute:" \
            "$(describe "$pid")"
        kill -KILL "$pid"
        break
    fi
    wait "$pid"
    status=$?
    ((status == 143)) || { fail "a SIGTERM as isolated starts: status $status, wanted 143"; break; }
done

finish
