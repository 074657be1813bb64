#!/bin/bash
# Runs in the virtual machine, once it has booted with korvu-scene-triggers
# enabled and a pedal plugged in: plays a performer's pedals and MIDI
# controller against the service and checks the scenes that reach
# 127.0.0.1:4444 and what the service says in its journal. Writes "ok:
# NAME" or "FAIL: NAME: WHY" for each scenario to the second serial port,
# then "finished", and powers the machine off.
# KORVU_VM_ONLY, in /etc/korvu-vm/only, names the scenarios to run
# (all when empty).
set -u
exec >/dev/ttyS1 2>&1
export PATH=/usr/local/bin:/usr/bin:/usr/sbin:/bin:/sbin
run=/run/vm
conf=/etc/korvu-scene/triggers.conf
service=korvu-scene-triggers
scenario=setup
failed=0
fail()
{
    echo "FAIL: $scenario: $*"
    failed=1
}

# Waits, for at most 20 seconds, until a line of what COMMAND prints after
# its first SKIP lines matches REGEX. Usage: until_line SKIP REGEX COMMAND...
until_line()
{
    local skip=$1 regex=$2 i
    shift 2
    for ((i = 0; i < 200; i++)); do
        "$@" | tail -n +$((skip + 1)) | grep -qE -- "$regex" && return 0
        sleep 0.1
    done
    return 1
}
journal()
{
    journalctl -q -u "$service" -o cat --no-pager
}
scenes()
{
    cat "$run/scenes"
}
# Marks where the journal and the scenes are now, for what follows.
mark()
{
    journal_at=$(journal | wc -l)
    scenes_at=$(scenes | wc -l)
}
# Waits for the journal to say a line matching REGEX since the mark.
said()
{
    until_line "$journal_at" "$1" journal || fail "the journal never said /$1/; it said: $(journal | tail -n +$((journal_at + 1)) | tail -n 20)"
}
# Waits until the service serves its bindings again after the last line
# of its journal that matches REGEX: it opens every device and port again
# as it reads its file again or ends a learn, and a press meanwhile is
# lost. Usage: served_after REGEX
served_after()
{
    local last
    last=$(journal | grep -nE -- "$1" | tail -n 1 | cut -d: -f1)
    until_line "${last:-0}" '^MIDI port "vm-controller:pads" .*: read for the scenes$' journal ||
        fail "the service did not serve its bindings again after /$1/: $(journal | tail -n 12)"
}
# Waits for as many scenes as WANT names since the mark, then requires
# exactly those, in that order, and marks the scenes' end again.
# Usage: expect_scenes "WANT..."
expect_scenes()
{
    local want=$1 n got
    n=$(wc -w <<<"$want")
    until_line "$((scenes_at + n - 1))" . scenes
    got=$(scenes | tail -n +$((scenes_at + 1)) | paste -sd ' ')
    [[ $got == "$want" ]] || fail "wanted scenes [$want], got [$got]"
    scenes_at=$(scenes | wc -l)
}

# A pedal NAME, driven through its FIFO. Usage: pedal NAME VENDOR:PRODUCT PHYS PNAME KEY...
pedal()
{
    local name=$1
    shift
    mkfifo "$run/$name.in"
    : >"$run/$name.out"
    vm-pedal "$run/$name.in" "$@" >"$run/$name.out" 2>&1 &
    until_line 0 '^plugged ' cat "$run/$name.out" || fail "pedal $name: $(cat "$run/$name.out")"
}
# Sends COMMAND to pedal or controller NAME. Usage: to NAME COMMAND
to()
{
    echo "$2" >"$run/$1.in"
}
# Waits for NAME to have said a line matching REGEX after its first SKIP.
# Usage: answer NAME SKIP REGEX
answer()
{
    until_line "$2" "$3" cat "$run/$1.out" || fail "$1 never said /$3/: $(tail -n 5 "$run/$1.out")"
}
lines_of()
{
    wc -l <"$run/$1.out"
}
node_of()
{
    sed -n 's/^plugged //p' "$run/$1.out" | tail -n 1
}
main_pid()
{
    systemctl show -p MainPID --value "$service"
}
# Writes TEXT over the configuration whole, as an editor saves it.
save()
{
    printf '%s\n' "$1" >"$conf.new" && mv "$conf.new" "$conf"
}
finished()
{
    ((failed)) || echo "ok: $scenario"
}
wanted()
{
    scenario=$1
    failed=0
    local only
    only=$(cat /etc/korvu-vm/only 2>/dev/null)
    [[ -z $only || " $only " == *" $1 "* ]]
}

until_line 0 '^listening$' scenes || fail "the recorder did not start: $(scenes)"
mark
journal_at=0

if wanted from-boot; then
    # Enabled, it started at boot as its own user, found the pedal plugged
    # in before it and took it; a press selects the scene.
    [[ $(systemctl is-enabled "$service") == enabled ]] || fail "$service is not enabled"
    # As a user of its own, not root, in the groups of the input devices
    # and the sequencer alone.
    status=/proc/$(main_pid)/status
    user=$(awk '$1 == "Uid:" {print $2}' "$status")
    own=$(awk '$1 == "Gid:" {print $2}' "$status")
    groups=$(awk '$1 == "Groups:" {$1 = ""; print}' "$status" | tr ' ' '\n' | grep -vx -e '' -e "$own" |
        sort -n | paste -sd ' ')
    [[ -n $user && $user != 0 ]] || fail "the service runs as uid [$user]"
    [[ $groups == "$(getent group audio input | cut -d: -f3 | sort -n | paste -sd ' ')" ]] ||
        fail "the service runs in the groups [$groups]"
    said "^$(node_of boot), 0c45:7403 at usb-vm-boot/input0 named \"vm boot pedal\": taken for the scenes$"
    mark
    to boot "tap KEY_B"
    expect_scenes 1
    said '^scene 1: KEY_B on 0c45:7403, from /dev/input/event[0-9]+, 0c45:7403 at usb-vm-boot/input0 named "vm boot pedal": sent$'
    finished
fi

if wanted one-press; then
    # A key held down, autorepeating, and let go is one press; so is a
    # bounce, a second press within the debounce; then the pedal's
    # other key, bound too, says that all of it was read.
    to boot "press KEY_B"
    to boot "repeat KEY_B 5"
    to boot "release KEY_B"
    to boot "tap KEY_A"
    expect_scenes "1 13"
    to boot "tap KEY_B 2"
    to boot "tap KEY_A"
    expect_scenes "1 13"
    finished
fi

scenario="plugging the pedals"
pedal left 1209:0001 vm-usb-1/input0 "vm twin pedal" KEY_A KEY_B KEY_C
pedal right 1209:0001 vm-usb-2/input0 "vm twin pedal" KEY_A KEY_B KEY_C
pedal three 1209:0003 vm-usb-3/input0 "vm three-switch pedal" KEY_A KEY_B KEY_C
pedal keyboard 1209:0009 vm-usb-4/input0 "vm keyboard" KEY_F1 KEY_F2 KEY_KP1
for p in left right three; do
    said "^$(node_of $p), .*: taken for the scenes$"
done
said "^$(node_of keyboard), .*: read beside its other uses$"
mark

if wanted twins; then
    # Two pedals alike but for their port: the binding at one port is that
    # one's alone, the other binding serves both.
    to right "tap KEY_A"
    to left "tap KEY_A"
    expect_scenes 2
    to right "tap KEY_B"
    expect_scenes 3
    to left "tap KEY_B"
    expect_scenes 3
    to right "tap KEY_A"
    to right "tap KEY_B"
    expect_scenes 3
    finished
fi

if wanted three-keys; then
    # A pedal whose keys are a, b and c alone is a device like any other.
    to three "tap KEY_C"
    expect_scenes 4
    to three "tap KEY_A"
    expect_scenes 5
    said '^scene 5: KEY_A on 1209:0003, from .*"vm three-switch pedal": sent$'
    finished
fi

if wanted grabbed; then
    # A pedal that a binding names is the service's alone: another reader
    # of its event device, as a console or a desktop is, reads nothing of
    # it. A keyboard bound "on any" is read beside the others.
    : >"$run/boot-reader.out"
    : >"$run/keyboard-reader.out"
    vm-reader "$(node_of boot)" >"$run/boot-reader.out" 2>&1 &
    boot_reader=$!
    vm-reader "$(node_of keyboard)" >"$run/keyboard-reader.out" 2>&1 &
    keyboard_reader=$!
    until_line 0 '^reading$' cat "$run/boot-reader.out" || fail "vm-reader: $(cat "$run/boot-reader.out")"
    until_line 0 '^reading$' cat "$run/keyboard-reader.out" || fail "vm-reader: $(cat "$run/keyboard-reader.out")"
    to boot "tap KEY_B"
    expect_scenes 1
    to keyboard "tap KEY_F1"
    expect_scenes 14
    # The keyboard's reader has its key: had the pedal's reached its
    # reader, that would have had it before.
    until_line 1 '^key 59 0$' cat "$run/keyboard-reader.out" || fail "the keyboard's own reader read [$(cat "$run/keyboard-reader.out")]"
    kill "$boot_reader" "$keyboard_reader"
    wait "$boot_reader" "$keyboard_reader" 2>/dev/null
    [[ $(cat "$run/boot-reader.out") == reading ]] ||
        fail "the grabbed pedal's keys reached another reader: $(paste -sd ' ' "$run/boot-reader.out")"
    finished
fi

if wanted flood; then
    # A pedal flooding events, its unbound key down and up without end,
    # leaves the service serving the other pedals, and itself after.
    before=$(lines_of three)
    to three "flood KEY_B"
    answer three "$before" '^flooding$'
    to boot "tap KEY_B"
    expect_scenes 1
    to left "tap KEY_A"
    expect_scenes 2
    before=$(lines_of three)
    to three "release KEY_B"
    answer three "$before" '^flooded [0-9]+$'
    to three "tap KEY_C"
    expect_scenes 4
    [[ $(systemctl is-active "$service") == active ]] || fail "the service is $(systemctl is-active "$service")"
    echo "note: the flood sent $(sed -n 's/^flooded //p' "$run/three.out") events"
    finished
fi

if wanted replug; then
    # Unplugged mid-press, and plugged again: a press a second after the
    # plug selects the scene.
    before=$(lines_of boot)
    to boot "press KEY_B"
    expect_scenes 1
    to boot unplug
    answer boot "$before" '^unplugged$'
    said "^/dev/input/event[0-9]+, 0c45:7403 at usb-vm-boot/input0 named \"vm boot pedal\": gone$"
    mark
    to boot plug
    answer boot "$before" '^plugged '
    sleep 1
    to boot "tap KEY_B"
    expect_scenes 1
    said "^$(node_of boot), 0c45:7403 at usb-vm-boot/input0 named \"vm boot pedal\": taken for the scenes$"
    [[ $(systemctl is-active "$service") == active ]] || fail "the service is $(systemctl is-active "$service")"
    finished
fi

scenario="starting the controller"
mkfifo "$run/midi.in"
: >"$run/midi.out"
vm-midi "$run/midi.in" vm-controller pads >"$run/midi.out" 2>&1 &
to midi port
answer midi 0 '^port [0-9]+:[0-9]+$'
said '^MIDI port "vm-controller:pads" \([0-9]+:[0-9]+\): read for the scenes$'
mark

if wanted midi; then
    # The controller's port appears: notes, a pedal's control change and
    # program changes each give their scene once; what selects nothing
    # gives nothing, the next scene saying so.
    to midi "note 10 60 100"
    to midi "off 10 60"
    to midi "note 10 60 0"
    to midi "note 1 60 100"
    to midi "program 1 0"
    expect_scenes "6 8"
    to midi "cc 1 64 127"
    to midi "cc 1 64 0"
    to midi "program 1 4"
    expect_scenes "7 12"
    to midi "program 1 5"
    to midi "program 1 2"
    expect_scenes 10
    said '^scene 10: .*program 2.* on "vm-controller", from MIDI port "vm-controller:pads" \([0-9]+:[0-9]+\): sent$'
    # The port removed and made again is read again.
    to midi noport
    said '^MIDI port "vm-controller:pads" \([0-9]+:[0-9]+\): gone$'
    to midi port
    said '^MIDI port "vm-controller:pads" \([0-9]+:[0-9]+\): read for the scenes$'
    to midi "program 1 1"
    expect_scenes 9
    finished
fi

if wanted restart; then
    pid=$(main_pid)
    systemctl restart "$service"
    [[ $(main_pid) != "$pid" ]] || fail "systemctl restart left the service as it was"
    said "^$(node_of boot), .*: taken for the scenes$"
    said '^MIDI port "vm-controller:pads" .*: read for the scenes$'
    mark
    to boot "tap KEY_B"
    expect_scenes 1
    to midi "program 1 3"
    expect_scenes 11
    finished
fi

if wanted bad-configuration; then
    # run and check refuse a file with lines they cannot read, naming each.
    printf '%s\n' 'scene 1 = key KEY_B on 0c45:7403' 'scene 21 = key KEY_A on 0c45:7403' \
        'scene 2 = key KEY_NOPE on 0c45:7403' >/tmp/bad.conf
    chmod 644 /tmp/bad.conf
    for verb in check run; do
        said=$(runuser -u nobody -- timeout 10 korvu-scene-triggers "$verb" --config /tmp/bad.conf 2>&1)
        status=$?
        [[ $status == 1 ]] || fail "$verb: status $status, not 1: $said"
        for line in 2 3; do
            grep -q "^/tmp/bad.conf:$line: " <<<"$said" || fail "$verb did not name /tmp/bad.conf:$line: $said"
        done
    done
    # A bad line written into the running service's file is refused, and
    # the bindings before are kept.
    pid=$(main_pid)
    good=$(cat "$conf")
    echo 'scene 15 = key KEY_C on' >>"$conf"
    said "^$conf:$(wc -l <"$conf"): "
    said "^$conf: the bindings before are kept$"
    mark
    to boot "tap KEY_B"
    to boot "tap KEY_C"
    to boot "tap KEY_A"
    expect_scenes "1 13"
    # A good one, saved whole, is taken up without a restart.
    save "$good
scene 15 = key KEY_C on 0c45:7403"
    said "^$conf: read again, [0-9]+ bindings$"
    served_after "read again"
    mark
    to boot "tap KEY_C"
    expect_scenes 15
    [[ $(main_pid) == "$pid" ]] || fail "the service was restarted ($pid, now $(main_pid))"
    finished
fi

if wanted learn; then
    # learn SCENE: the next press, on a pedal the service holds, or on a
    # controller, is bound in the service's file, which the service takes
    # up; a control bound already to another scene is refused.
    learn()
    {
        korvu-scene-triggers learn "$@" --config "$conf" >"$run/learn.out" 2>&1 &
        learning=$!
        until_line 0 '^press what is to select scene' cat "$run/learn.out" ||
            fail "learn $*: $(cat "$run/learn.out")"
        said ': read to learn$'
    }
    learned()
    {
        wait "$learning"
        status=$?
        [[ $status == "$1" ]] || fail "learn: status $status, not $1: $(cat "$run/learn.out")"
        grep -qE -- "$2" "$run/learn.out" || fail "learn said [$(cat "$run/learn.out")], not /$2/"
        echo "note: learn said: $(cat "$run/learn.out")"
        said "^$conf: read again, [0-9]+ bindings$"
        served_after "read again|read to learn"
        mark
    }
    if korvu-scene-triggers learn 2>&1 | grep -q 'not built'; then
        fail "korvu-scene-triggers learn is not built: $(korvu-scene-triggers learn 2>&1)"
    else
        mark
        learn 16
        to boot "tap KEY_D"
        learned 0 "^scene 16 = key KEY_D on 0c45:7403: learned, in $conf$"
        [[ $(journal | grep "^$(node_of boot), " | tail -n 1) == *": taken for the scenes" ]] ||
            fail "the pedal is not the service's alone again after learn"
        to boot "tap KEY_D"
        expect_scenes 16
        # Of two pedals alike, the one pressed is named by its port.
        learn 17
        to right "tap KEY_C"
        learned 0 "^scene 17 = key KEY_C on 1209:0001 at vm-usb-2/input0: learned, in $conf$"
        to left "tap KEY_C"
        to right "tap KEY_C"
        expect_scenes 17
        learn 18 --replace
        to midi "note 3 61 90"
        learned 0 "^scene 18 = midi note 61 on \"vm-controller\": learned, in $conf$"
        to midi "note 3 61 90"
        expect_scenes 18
        # Bound already, to another scene: refused, the file as it was.
        before=$(cat "$conf")
        learn 19
        to boot "tap KEY_B"
        wait "$learning"
        status=$?
        [[ $status == 1 ]] || fail "learn of a bound key: status $status, not 1: $(cat "$run/learn.out")"
        grep -q 'is bound to scene 1 .*--replace' "$run/learn.out" ||
            fail "learn of a bound key said [$(cat "$run/learn.out")]"
        [[ $(cat "$conf") == "$before" ]] || fail "a refused learn changed $conf"
        served_after "read to learn"
        to boot "tap KEY_A"
        until_line "$scenes_at" '^13$' scenes || fail "the pedal gives nothing after a refused learn"
    fi
    finished
fi

scenario=end
echo "the service's journal:"
journal | sed 's/^/  /'
echo "$conf at the end:"
sed 's/^/  /' "$conf"
for out in "$run"/*.out; do
    echo "${out##*/}'s last lines: $(tail -n 4 "$out" | paste -sd '|')"
done
echo "the journal's last lines:"
journalctl -b -q -o short-monotonic --no-pager | tail -n 40 | sed 's/^/  /'
echo finished
systemctl poweroff --force --force
