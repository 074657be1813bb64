#!/usr/bin/env bash
# Proves a hotkey recipe of README's as a performer meets it: its block,
# byte for byte, goes into the desktop program's stock configuration as
# README says (and into an empty one, and one whose modifier variable names
# another key, where the program has one), the configuration is reloaded as
# README says, and the keys are pressed for real, X11's with xdotool under
# Xvfb and Wayland's with a virtual keyboard on a headless compositor.
# Super+F1 to F3 must select scenes 1 to 3, exactly, and F1 alone nothing.
# Then, with the desktop in a network namespace whose loopback is down, so
# that the send fails for real, Super+F3 must notify, through a stand-in
# notify-send, once. What is particular to a desktop, how to start it,
# apply its block and reload it, is its file in tests/desktops, which this
# script sources. A desktop that cannot be pressed here says what each key
# would run, with its own tools, and that is launched as the desktop
# launches it. Exits 77, which ctest reports as skipped, where the desktop
# or what drives it is missing.
# Usage: recipes.sh DESKTOP README MANUAL TOOL ISOLATED RECORDER [WAYFIRE-BINDINGS]
set -u
desktop=$1
readme=$2
manual=$3
tool=$4
isolated=$5
recorder=$6
# shellcheck disable=SC2034 # read by the Wayfire file
wayfire_bindings=${7-}
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

# The first fenced block after the heading "### TITLE".
recipe()
{
    awk -v title="### $1" '$0 == title {found = 1; next}
        found && /^```/ {if (inside) exit; inside = 1; next}
        inside {print}' "$readme"
}

# The lines each binding should run, scene 3's with its notification.
bindings=$'korvu-scene 1\nkorvu-scene 2\nkorvu-scene 3 || notify-send korvu-scene "scene 3 not sent"'
notified="korvu-scene scene 3 not sent"

# What a desktop's file, tests/desktops/DESKTOP.sh, sets and defines:
#   title      README's heading for it, if not DESKTOP
#   x11        1 for an X11 desktop; else it is a Wayland compositor
#   variants   the configurations it starts from, if not stock alone
#   as_nobody  1 for one that will not run as root, and runs as nobody there
#   requires   skips the test, naming what is missing, where it cannot run
#   check_block, if defined: checks of README's block that need no desktop
#   start_desktop VARIANT: starts it from that configuration, with
#              desktop_pid set to its pid, applies the block as README says
#              and reloads it as README says
#   check_desktop VARIANT, if defined: checks the desktop after the keys
#   stop_desktop_too, if defined: ends what else it started
# or, with pressed=0, for one whose keys cannot be pressed here:
#   store_recipe VARIANT: applies the block to that configuration
#   stored_commands: writes what Super+F1 to F3 run, one a line, to
#              $out/commands, in this shell, so that its checks count
#   check_stored VARIANT COMMANDS: checks those against what README says
#   launch COMMAND: runs one as the desktop runs it

# Skips the test where a desktop that keeps its settings in dconf cannot
# run: gsettings, dconf's service and a session bus are needed.
# shellcheck disable=SC2317 # called by desktop files
needs_dconf_session()
{
    needs libglib2.0-bin gsettings
    # Without dconf, gsettings keeps what it is told to itself.
    [[ -e /usr/share/dbus-1/services/ca.desrt.dconf.service ]] || lacks "dconf's service" dconf-service
    needs dbus-daemon dbus-daemon
    needs dbus-bin dbus-send
}

desktops=$(dirname "$0")/desktops
[[ -f $desktops/$desktop.sh ]] || { fail "no desktop '$desktop' in $desktops"; finish; }
title=$desktop
x11=0
pressed=1
as_nobody=0
variants=(stock)
# shellcheck source=/dev/null # one of tests/desktops
source "$desktops/$desktop.sh"
requires
((x11)) && needs xvfb Xvfb && needs xdotool xdotool && needs x11-utils xprop
block=$(recipe "$title")
[[ -n $block ]] || { fail "README has no $title recipe"; finish; }

# sway's and i3's blocks bind the keys to korvu-scene's lines alone, with
# EXEC, and the manual's lines for them are README's.
# Usage: check_manual_bindsym EXEC
# shellcheck disable=SC2317 # called by desktop files
check_manual_bindsym()
{
    local exec_=$1 line
    same "$desktop: what the keys run" "$bindings" \
        "$(sed -E "s/^bindsym Mod4\+F[1-3] $exec_ //" <<<"$block")"
    while read -r line; do
        grep -qxF "${line#.Dl }" <<<"$block" ||
            fail "the manual's [$line] is not in README's $desktop recipe"
    done < <(grep -E "^\.Dl bindsym .*\b$exec_ korvu-scene" "$manual")
}

# The phases run again inside a network namespace: KORVU_RECIPE_PHASE says
# which, after the static checks.
phase=${KORVU_RECIPE_PHASE-}
if [[ -z $phase ]]; then
    ! declare -F check_block >/dev/null || check_block
    # The send is made to fail in a network namespace with loopback down.
    why=$("$isolated" --no-loopback true 2>&1) || skip "$why: the send cannot be made to fail"
    # What the desktop runs as nobody lies below here.
    chmod 755 "$scratch"
    KORVU_RECIPE_PHASE=keys "$isolated" bash "$0" "$@" || fail "$desktop: the keys"
    KORVU_RECIPE_PHASE=refused "$isolated" --no-loopback bash "$0" "$@" ||
        fail "$desktop: the notification of a send that failed"
    finish
fi

# Inside: a home of the test's own, where korvu-scene and a stand-in
# notify-send are on PATH, and nothing of the session that ran the tests.
# sway will not run as root: there the desktop runs as nobody, who must
# reach all of it.
as=()
if ((EUID == 0 && as_nobody)); then
    as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
chmod 755 "$scratch"
home=$scratch/home
out=$scratch/out
mkdir -m 755 "$home" "$scratch/bin"
mkdir -m 1777 "$out"
cp "$tool" "$scratch/bin/korvu-scene"
cat >"$scratch/bin/notify-send" <<END
#!/bin/sh
printf '%s\n' "\$*" >>$out/notified
END
chmod 755 "$scratch/bin/notify-send"
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK I3SOCK LABWC_PID XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME \
    XDG_MENU_PREFIX DBUS_SESSION_BUS_ADDRESS
# As a login gives a session: sxhkd runs its commands with SHELL.
export HOME=$home PATH=$scratch/bin:$PATH SHELL=/bin/sh

# Waits up to 20 seconds, polling, for a command to succeed.
await()
{
    await_for 20 "$@"
}

# The same for up to SECONDS. Usage: await_for SECONDS COMMAND...
await_for()
{
    local i tries=$(($1 * 10))
    shift
    for ((i = 0; i < tries; i++)); do
        "$@" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# Waits until FILE has not grown for a second, for up to 20 seconds.
# Usage: settle FILE
settle()
{
    local i size
    for ((i = 0; i < 20; i++)); do
        size=$(wc -c <"$1" 2>/dev/null)
        sleep 1
        [[ $size == "$(wc -c <"$1" 2>/dev/null)" ]] && return
    done
}

# Whether process PID is PROGRAM, waiting in its event loop, with a handler
# for SIGNAL, or blocking it to read it from a descriptor as Wayland
# compositors do, so that it may be sent and is acted on. (sxhkd notes a
# reload asked before its loop began, and acts on it only after the next
# key it has grabbed, of which there are none yet.) Where the kernel does
# not say what a process waits in, that is not asked.
# Usage: catches PID SIGNAL PROGRAM
# shellcheck disable=SC2317 # called through await
catches()
{
    local mask wchan
    [[ $(cat "/proc/$1/comm") == "$3" ]] || return 1
    wchan=$(cat "/proc/$1/wchan")
    [[ $wchan == *select* || $wchan == *poll* || $wchan == 0 || -z $wchan ]] || return 1
    mask=$(awk '/^Sig(Cgt|Blk):/ {print $2}' "/proc/$1/status" | paste -sd '|' | sed 's/[0-9a-f]*/0x&/g')
    [[ -n $mask ]] && ((((mask) >> ($(kill -l "$2") - 1)) & 1))
}

# Pastes the block into FILE before the first line matching PATTERN, or at
# its end where none matches. Usage: paste_before FILE PATTERN
# shellcheck disable=SC2317 # called by desktop files
paste_before()
{
    local file=$1 pattern=$2
    # From the environment, not -v, which would read escapes such as \t.
    block=$block awk -v pattern="$pattern" '
        !done && $0 ~ pattern {print ENVIRON["block"]; done = 1}
        {print}
        END {if (!done) print ENVIRON["block"]}' "$file" >"$file.new" && mv "$file.new" "$file"
}

# Pastes README's block into a shell, as into a terminal, twice: the second
# time must change nothing, which the desktop's checks see.
# shellcheck disable=SC2317 # called by desktop files
paste_twice()
{
    local paste
    for paste in 1 2; do
        sh -eu -c "$block" || fail "the $title recipe fails (paste $paste)"
    done
}

# Starts a session bus, as a login gives one, and exports its address.
# shellcheck disable=SC2317 # called by desktop files
start_session_bus()
{
    dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$out/bus" 4>"$out/bus.pid" ||
        { fail "no session bus"; return 1; }
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$out/bus")
    export DBUS_SESSION_BUS_ADDRESS
}

# Ends it.
# shellcheck disable=SC2317 # called by desktop files
stop_session_bus()
{
    kill "$(cat "$out/bus.pid")" 2>/dev/null
    unset DBUS_SESSION_BUS_ADDRESS
}

# Starts a session bus for such a desktop. dconf's service starts on it,
# and tells its readers of a change in the runtime directory it is given,
# which must be theirs.
# shellcheck disable=SC2317 # called by desktop files
start_dconf_session()
{
    export XDG_RUNTIME_DIR=$run GSETTINGS_BACKEND=dconf
    start_session_bus
}

# Ends it.
# shellcheck disable=SC2317 # called by desktop files
stop_dconf_session()
{
    stop_session_bus
    unset GSETTINGS_BACKEND XDG_RUNTIME_DIR
}

# Whether NAME has an owner on the session bus.
# shellcheck disable=SC2317 # called through await
owned()
{
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q 'boolean true'
}

# A configuration of i3's or sway's to start from: the stock one, an empty
# one, or one whose $mod names another key than Super.
# Usage: start_config VARIANT STOCK CONFIG
# shellcheck disable=SC2317 # called by desktop files
start_config()
{
    case $1 in
    stock) cp "$2" "$3" ;;
    empty) : >"$3" ;;
    other-mod) echo "set \$mod Mod1" >"$3" ;;
    esac
}

# The desktop, started with a configuration from a fresh home, the recipe
# then applied as README says, reloaded as README says. Sets desktop_pid.
# Usage: start_fresh VARIANT
start_fresh()
{
    rm -rf "$home/.config" "$home/.local" "$home/.cache" "$home/.xbindkeysrc"
    mkdir -p "$home/.config"
    start_desktop "$1"
}

# Waits for the compositor's display, which it names itself, and sets
# WAYLAND_DISPLAY to it.
# shellcheck disable=SC2317 # called by desktop files
await_display()
{
    await compgen -G "$run/wayland-[0-9]*" >/dev/null || { fail "$desktop made no display"; return 1; }
    WAYLAND_DISPLAY=$(cd "$run" && compgen -G 'wayland-[0-9]*' | grep -v '\.lock$' | head -n 1)
}

# Presses KEY (F1, F2, F3), with Super when asked.
# Usage: press super|alone KEY
press()
{
    if ((x11)); then
        local keys=$2
        [[ $1 == super ]] && keys=super+$2
        xdotool key "$keys"
    else
        local held=()
        [[ $1 == super ]] && held=(-M logo)
        "${session[@]}" WAYLAND_DISPLAY="$WAYLAND_DISPLAY" wtype "${held[@]}" -k "$2" ${held[@]:+-m logo}
    fi
}

# The scenes that arrived, one a line.
arrived()
{
    grep -v '^listening$' "$out/arrived"
}

# Whether COUNT scenes have arrived in all.
# shellcheck disable=SC2317 # called through await
arrived_all()
{
    (($(arrived | wc -l) >= $1))
}

# Waits until COUNT scenes have arrived in all, up to SECONDS (20).
# Usage: await_scenes COUNT [SECONDS]
await_scenes()
{
    await_for "${2-20}" arrived_all "$1"
}

# Presses Super+KEY until COMMAND succeeds, up to 20 times, a second apart:
# a desktop grabs its keys some time after it has started or reloaded.
# Usage: press_until KEY COMMAND...
# shellcheck disable=SC2317 # called by desktop files too
press_until()
{
    local i key=$1
    shift
    for ((i = 0; i < 20; i++)); do
        press super "$key"
        await_for 1 "$@" && return 0
    done
    return 1
}

# The same until a scene arrives. Usage: press_until_answered KEY
# shellcheck disable=SC2317 # called by desktop files too
press_until_answered()
{
    press_until "$1" arrived_all $(($(arrived | wc -l) + 1))
}

# A recipe's bindings in a desktop that runs: pressed until the first
# answers, then F1 alone, then each with Super, each answered before the
# next.
keys_in_desktop()
{
    local variant=$1 i before
    start_fresh "$variant" || return
    press_until_answered F1 || { fail "$desktop ($variant): Super+F1 never sent scene 1"; return; }
    # What the presses so far send arrives before the count is taken.
    for ((i = 0; i < 20; i++)); do
        before=$(arrived | wc -l)
        sleep 1
        ((before == $(arrived | wc -l))) && break
    done
    press alone F1
    for n in 1 2 3; do
        press super "F$n"
        await_scenes $((before + n)) || fail "$desktop ($variant): nothing arrived for Super+F$n"
    done
    sleep 1
    same "$desktop ($variant): scenes for F1 alone, then Super+F1, F2, F3" $'1\n2\n3' \
        "$(arrived | tail -n +$((before + 1)))"
    [[ ! -e $out/notified ]] || fail "$desktop ($variant): notified of a send that went out: $(cat "$out/notified")"
    ! declare -F check_desktop >/dev/null || check_desktop "$variant"
    stop_desktop
}

# Ends the desktop and what it left in the runtime directory.
stop_desktop()
{
    # shellcheck disable=SC2154 # set by the desktop's start_desktop
    kill "$desktop_pid" 2>/dev/null
    wait "$desktop_pid" 2>/dev/null
    rm -rf "${run:?}"/*
    ! declare -F stop_desktop_too >/dev/null || stop_desktop_too
    # sway would take an old SWAYSOCK for its own.
    unset SWAYSOCK WAYLAND_DISPLAY
}

# The same for a desktop that cannot be pressed here: what each key runs is
# read with the desktop's own tools and launched as the desktop launches it.
keys_stored()
{
    local variant=$1 commands before n command
    store_recipe "$variant"
    stored_commands
    commands=$(cat "$out/commands")
    check_stored "$variant" "$commands"
    before=$(arrived | wc -l)
    n=0
    while IFS= read -r command; do
        n=$((n + 1))
        launch "$command"
        await_scenes $((before + n)) || fail "$desktop ($variant): nothing arrived for [$command]"
    done <<<"$commands"
    sleep 1
    same "$desktop ($variant): scenes" $'1\n2\n3' "$(arrived | tail -n +$((before + 1)))"
    [[ ! -e $out/notified ]] || fail "$desktop ($variant): notified of a send that went out: $(cat "$out/notified")"
}

run=$scratch/run
mkdir -m 700 "$run"
((${#as[@]})) && chown -R nobody "$run" "$home"
# What runs in a Wayland session, as its user; the compositor itself.
session=("${as[@]}" env HOME="$home" XDG_RUNTIME_DIR="$run")
# shellcheck disable=SC2034 # read by the Wayland desktops' files
wayland=("${session[@]}" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman)

# Whether the X server has said its display, or ended.
# shellcheck disable=SC2317 # called through await
x_settled()
{
    [[ -s $out/display ]] || ! kill -0 "$xvfb" 2>/dev/null
}

if ((x11)); then
    # A display of its own, whichever number is free, which stays up when a
    # desktop ends and with it the last client (an X server resets then,
    # refusing clients for a while). Xvfbs that start at once now and then
    # fail to compile their keymap: one that ends so is started again.
    for attempt in 1 2 3; do
        : >"$out/display"
        Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 800x600x24 3>"$out/display" \
            >"$out/xvfb.log" 2>&1 &
        xvfb=$!
        await x_settled
        [[ -s $out/display ]] && break
        echo "note: Xvfb ended, attempt $attempt: $(grep -m 1 . "$out/xvfb.log")"
    done
    [[ -s $out/display ]] || { fail "Xvfb did not start: $(cat "$out/xvfb.log")"; finish; }
    DISPLAY=:$(cat "$out/display")
    export DISPLAY
fi


case $phase in
keys)
    "$recorder" >"$out/arrived" &
    await grep -q '^listening$' "$out/arrived" || { fail "the recorder did not start"; finish; }
    for variant in "${variants[@]}"; do
        if ((pressed)); then
            keys_in_desktop "$variant"
        else
            keys_stored "$variant"
        fi
        rm -f "$out/notified"
    done
    ;;
refused)
    # Every send fails here: Super+F3 must notify, once.
    if ((!pressed)); then
        store_recipe stock
        stored_commands
        launch "$(sed -n 3p "$out/commands")"
    else
        start_fresh stock || finish
        # Pressed until it answers, as above; then, the keys grabbed, once
        # more, which must notify once.
        press_until F3 test -s "$out/notified"
        await test -s "$out/notified" || fail "$desktop: no notification of the send that failed"
        settle "$out/notified"
        rm -f "$out/notified"
        press super F3
    fi
    await test -s "$out/notified" || fail "$desktop: no notification of the send that failed"
    settle "$out/notified"
    same "$desktop: the notification, once" "$notified" "$(cat "$out/notified")"
    ;;
esac
((failures == 0)) || { echo "-- the desktop's log:" >&2; cat "$out"/*.log >&2 2>/dev/null; }
finish
