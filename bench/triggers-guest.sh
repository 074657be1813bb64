#!/bin/bash
# Runs in the virtual machine that bench/triggers boots, once
# korvu-scene-triggers has started as the system service: the pedals and
# ports of triggers-press, one of each read by the service, the other by
# triggers-floor; the presses timed; then both readers left idle for 10 s,
# their CPU time and wake-ups counted. Writes the tables, or "FAIL: WHY",
# to the second serial port, then "finished", and powers the machine off.
set -u
exec >/dev/ttyS1 2>&1
export PATH=/usr/local/bin:/usr/bin:/usr/sbin:/bin:/sbin
run=/run/bench
service=korvu-scene-triggers
idle=10

end()
{
    [[ -z ${1-} ]] || echo "FAIL: $1"
    echo finished
    systemctl poweroff --force --force &>/dev/null
    exit
}
# Waits, for at most SECONDS, until a line that COMMAND prints matches
# REGEX. Usage: wait_for SECONDS REGEX COMMAND...
wait_for()
{
    local until=$((SECONDS + $1)) regex=$2
    shift 2
    until "$@" 2>/dev/null | grep -qE -- "$regex"; do
        ((SECONDS < until)) || return 1
        sleep 0.1
    done
}
journal()
{
    journalctl -q -u "$service" -o cat --no-pager
}
# A process's CPU time in clock ticks, user and system, and its context
# switches, voluntary or not, over all its threads: what it did while
# idle. Usage: spent PID
spent()
{
    local ticks
    ticks=$(sed 's/.*) //' "/proc/$1/stat" | awk '{print $12 + $13}')
    echo "$ticks $(cat "/proc/$1"/task/*/status | awk '/^(non)?voluntary_ctxt_switches:/ {n += $2} END {print n}')"
}
# Whether a count idle is the target's, none.
met()
{
    if (($1 == 0)); then echo "0: met"; else echo "0: no"; fi
}

mkdir -p "$run"
mkfifo "$run/press.in"
triggers-press "$(cat /etc/korvu-bench/rounds)" <"$run/press.in" >"$run/press.out" 2>&1 &
press=$!
exec 3>"$run/press.in"
wait_for 20 '^ports ' cat "$run/press.out" || end "triggers-press: $(cat "$run/press.out")"
read -r _ service_node reader_node < <(grep '^pedals ' "$run/press.out")
read -r _ service_port reader_port < <(grep '^ports ' "$run/press.out")
wait_for 20 "^$service_node, 1209:b001 .*: taken for the scenes$" journal ||
    end "the service did not take its pedal: $(journal | tail -n 10)"
wait_for 20 "^MIDI port \"bench:service\" \\($service_port\\): read for the scenes$" journal ||
    end "the service did not read its port: $(journal | tail -n 10)"
triggers-floor "$reader_node" "$reader_port" 1 2 >"$run/floor.out" 2>&1 &
floor=$!
wait_for 20 '^reading$' cat "$run/floor.out" || end "triggers-floor: $(cat "$run/floor.out")"

echo go >&3
while ! grep -q '^presses ' "$run/press.out"; do
    kill -0 "$press" 2>/dev/null || end "$(grep -v -e '^pedals ' -e '^ports ' "$run/press.out" | tail -n 5)"
    sleep 1
done
grep -v -e '^pedals ' -e '^ports ' "$run/press.out"

# No press for a while: neither reader should wake at all.
pid=$(systemctl show -p MainPID --value "$service")
read -r service_ticks service_switches < <(spent "$pid")
read -r floor_ticks floor_switches < <(spent "$floor")
sleep "$idle"
read -r service_ticks_after service_switches_after < <(spent "$pid")
read -r floor_ticks_after floor_switches_after < <(spent "$floor")
ticks=$((service_ticks_after - service_ticks)) switches=$((service_switches_after - service_switches))
echo
printf '%-28s %10s %10s %10s\n' "idle for $idle s" service reader target \
    "CPU time (clock ticks)" "$ticks" $((floor_ticks_after - floor_ticks)) "$(met "$ticks")" \
    "wake-ups (context switches)" "$switches" $((floor_switches_after - floor_switches)) "$(met "$switches")"
echo end >&3
wait "$press"
kill "$floor"
echo "the service's journal, its last lines:"
journal | tail -n 4 | sed 's/^/  /'
end
