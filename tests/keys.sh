#!/usr/bin/env bash
# Proves korvu-scene-keys in a desktop as a performer meets it: installed
# as a user installs it, run in the desktop's session from a fresh user and
# from one whose own binding holds Super+F1 in the desktop's own form, with
# the keys pressed for real, X11's with xdotool under Xvfb and Wayland's
# with a virtual keyboard on a headless compositor. Super+F1 to F3 must
# give scenes 1 2 3 exactly, F1 alone nothing, Super+Shift+F1 scene 13, and
# the user's own binding must not fire; a second run changes nothing that
# is stored. With nothing listening, and with the send failing (loopback
# down, its address flushed), a key notifies once, through a stand-in
# notify-send; while a listener runs, never. A run with other scenes gives
# Super+F1 back, and --remove leaves the stored settings as they were
# before, the user's own binding firing again. What is particular to a
# desktop, how to start it, give it the user's own binding and read its
# settings, is its file in tests/keys, which this script sources. Exits 77,
# which ctest reports as skipped, where the desktop or what drives it is
# missing.
# Usage: keys.sh DESKTOP BUILD-DIR ISOLATED RECORDER
set -u
desktop=$1
build=$2
isolated=$3
recorder=$4
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

# What a desktop's file, tests/keys/DESKTOP.sh, sets and defines:
#   x11        1 for an X11 desktop; else it is a Wayland compositor
#   as_nobody  1 for one that will not run as root, and runs as nobody there
#   variants   the users it starts from, if not fresh and own
#   requires   skips the test, naming what is missing, where it cannot run
#   start_desktop VARIANT: starts it, with desktop_pid set to its pid and
#              what korvu-scene-keys needs of the session exported; for
#              own, the user's settings first hold a binding of their own on
#              Super+F1 that runs $own_command
#   settings   prints the user's stored settings that korvu-scene-keys may
#              change, as the desktop stores them
#   relogin, if defined: ends the session and starts it again, for a
#              desktop where korvu-scene-keys's changes apply at the next
#              login
#   check_desktop VARIANT, if defined: checks the desktop after the keys
#   stop_desktop_too, if defined: ends what else it started
#   press_stored MODIFIERS KEY, if defined: for a desktop whose keys cannot
#              be pressed here, runs what its stored settings bind to the
#              key, as the desktop runs it (arguments as press takes them)
#   press_keys MODIFIERS KEY, if defined: presses the key in the desktop's
#              own way, for one that takes no virtual keyboard (arguments
#              as press takes them)
#   writers    the programs, beside those that change files, with which
#              korvu-scene-keys changes the desktop's stored settings: a
#              run is cut short at each call of one
#   not_cut    where set, why the runs cut short and two at once are not
#              yet checked in this desktop: said as a note, plainly
#   extra_checks VARIANT, if defined: the desktop's own ways of meeting
#              the performer's settings, run with the desktop up once the
#              keys have been bound and taken off
files=$(dirname "$0")/keys
[[ -f $files/$desktop.sh ]] || { fail "no desktop '$desktop' in $files"; finish; }
x11=0
as_nobody=0
variants=(fresh own)
writers=()
# shellcheck source=/dev/null # one of tests/keys
source "$files/$desktop.sh"
requires
needs iproute2 ip
((x11)) && needs xvfb Xvfb && needs xdotool xdotool && needs util-linux flock

phase=${KORVU_KEYS_PHASE-}
if [[ -z $phase ]]; then
    # The loopback is taken down in a network namespace of the test's own.
    why=$("$isolated" --own-loopback true 2>&1) || skip "$why: the send cannot be made to fail"
    # Installed as a user installs it, under a prefix of the test's own,
    # which the desktop, run as nobody, must reach.
    chmod 755 "$scratch"
    cmake --install "$build" --prefix "$scratch/usr" >"$scratch/install.log" 2>&1 ||
        { cat "$scratch/install.log" >&2; fail "cmake --install"; finish; }
    KORVU_KEYS_PHASE=inside KORVU_KEYS_PREFIX=$scratch/usr "$isolated" --own-loopback bash "$0" "$@" ||
        fail "$desktop"
    finish
fi

# Inside: a home of the test's own, a stand-in notify-send on PATH, and
# nothing of the session that ran the tests.
as=()
if ((EUID == 0 && as_nobody)); then
    as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
home=$scratch/home
out=$scratch/out
run=$scratch/run
keys=$KORVU_KEYS_PREFIX/bin/korvu-scene-keys
chmod 755 "$scratch"
mkdir -m 755 "$home" "$scratch/bin"
mkdir -m 1777 "$out"
mkdir -m 700 "$run"
((${#as[@]})) && chown -R nobody "$run" "$home"
# The session starts in its home, as a login does, not where ctest runs,
# which the desktop's user may not reach.
cd "$home" || exit 1
cat >"$scratch/bin/notify-send" <<END
#!/bin/sh
printf '%s\n' "\$*" >>$out/notified
END
chmod 755 "$scratch/bin/notify-send"
# What the user's own binding on Super+F1 runs.
# shellcheck disable=SC2034 # read by the desktops' files
own_command="touch $out/own"
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK I3SOCK LABWC_PID XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME \
    XDG_STATE_HOME XDG_MENU_PREFIX XDG_CURRENT_DESKTOP XDG_SESSION_TYPE DBUS_SESSION_BUS_ADDRESS
# As a login gives a session: sxhkd runs its commands with SHELL.
export HOME=$home PATH=$scratch/bin:$PATH SHELL=/bin/sh
# What runs in the session, as its user; a Wayland compositor itself.
session=("${as[@]}" env HOME="$home" XDG_RUNTIME_DIR="$run")
# shellcheck disable=SC2034 # read by the Wayland desktops' files
wayland=("${session[@]}" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman)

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

# How long nothing more must come, once a key's effects have begun to, for
# all of them to be in: what one press runs starts at once, and runs for
# milliseconds.
quiet=0.5

# Waits until FILE has not grown for a second, or for QUIET, for up to 20
# seconds. Usage: settle FILE [QUIET]
settle()
{
    local size end=$((SECONDS + 20))
    while ((SECONDS < end)); do
        size=$(wc -c <"$1" 2>/dev/null)
        sleep "${2-1}"
        [[ $size == "$(wc -c <"$1" 2>/dev/null)" ]] && return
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

# Whether NAME has an owner on the session bus.
# shellcheck disable=SC2317 # called through await
owned()
{
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q 'boolean true'
}

# What korvu-scene-keys keeps under the home's .local, and the directories
# it makes for it, for a desktop's settings.
# shellcheck disable=SC2317 # called by desktop files
kept_files()
{
    find "$home/.local" -path "$home/.local/share" -prune -o -print 2>/dev/null | sort
}

# FILE as it stands, with its size, which says too whether it ends in a
# newline; or that there is none.
# shellcheck disable=SC2317 # called by desktop files
file_as_is()
{
    if [[ -e $1 ]]; then
        cat "$1"
        echo "($(wc -c <"$1") bytes)"
    else
        echo "(no file)"
    fi
}

# For a desktop reached over the session bus: outside the session, with no
# bus to reach, korvu-scene-keys says so in one line and changes nothing.
# shellcheck disable=SC2317 # called by desktop files
check_no_bus()
{
    local said before
    before=$(settings)
    said=$("${session[@]}" DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent "$keys" 4 2>&1) &&
        fail "$desktop: korvu-scene-keys ran with no session bus: $said"
    [[ $said == *"nothing changed" && $(wc -l <<<"$said") == 1 ]] ||
        fail "$desktop: with no session bus, korvu-scene-keys said: $said"
    same "$desktop: the settings after a run with no session bus" "$before" "$(settings)"
}

# Waits for the compositor's display, which it names itself, and exports
# WAYLAND_DISPLAY.
# shellcheck disable=SC2317 # called by desktop files
await_display()
{
    await compgen -G "$run/wayland-[0-9]*" >/dev/null || { fail "$desktop made no display"; return 1; }
    WAYLAND_DISPLAY=$(cd "$run" && compgen -G 'wayland-[0-9]*' | grep -v '\.lock$' | head -n 1)
    export WAYLAND_DISPLAY
}

# Presses KEY (F1, F2, ...), alone, with Super, or with Super and Shift.
# Usage: press alone|super|super-shift KEY
press()
{
    if declare -F press_stored >/dev/null; then
        press_stored "$@"
    elif declare -F press_keys >/dev/null; then
        press_keys "$@"
    elif ((x11)); then
        local keys=$2
        case $1 in
        super) keys=super+$2 ;;
        super-shift) keys=super+shift+$2 ;;
        esac
        xdotool key "$keys"
    else
        local held=() released=()
        case $1 in
        super) held=(-M logo) released=(-m logo) ;;
        super-shift) held=(-M logo -M shift) released=(-m shift -m logo) ;;
        esac
        "${session[@]}" WAYLAND_DISPLAY="$WAYLAND_DISPLAY" wtype "${held[@]}" -k "$2" "${released[@]}"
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

# Waits until no more scenes arrive, for up to 20 seconds, and prints how
# many have.
settled_count()
{
    local before end=$((SECONDS + 20))
    while ((SECONDS < end)); do
        before=$(arrived | wc -l)
        sleep "$quiet"
        ((before == $(arrived | wc -l))) && break
    done
    arrived | wc -l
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
press_until_answered()
{
    press_until "$1" arrived_all $(($(arrived | wc -l) + 1))
}

# Whether the recorder has said it listens COUNT times.
# shellcheck disable=SC2317 # called through await
listening()
{
    (($(grep -c '^listening$' "$out/arrived") >= $1))
}

# The recorder, where korvu listens, started for the COUNTth time; and its
# end, after which nothing listens. Usage: start_recorder COUNT
start_recorder()
{
    "$recorder" >>"$out/arrived" &
    recording=$!
    await listening "$1" || { fail "the recorder did not start"; finish; }
}
stop_recorder()
{
    kill "$recording"
    wait "$recording"
}

# Runs korvu-scene-keys as the performer does, in the session, and prints
# what it said. Usage: keys_run ARG...
keys_run()
{
    local status=0
    "${session[@]}" "$keys" "$@" 2>&1 || status=$?
    # A desktop that rebinds its keys a while after a change has done so
    # before the next key is pressed.
    if declare -F await_rebound >/dev/null && ! await_rebound 2>&1; then
        ((status)) || status=1
    fi
    return "$status"
}

# Checks that the last run said LINE. Usage: said LINE
said()
{
    grep -qxF "$1" <<<"$said" || fail "$desktop ($variant): korvu-scene-keys did not say [$1]: $said"
}

# Presses KEY with MODIFIERS, where the scene reaches nobody, and checks
# that one notification, and only one, begins with TEXT.
# Usage: notifies MODIFIERS KEY TEXT
notifies()
{
    rm -f "$out/notified"
    press "$1" "$2"
    await test -s "$out/notified" || { fail "$desktop ($variant): no notification for $1+$2: $3"; return; }
    settle "$out/notified" "$quiet"
    [[ $(wc -l <"$out/notified") == 1 && $(cat "$out/notified") == "--app-name=korvu-scene $3"* ]] ||
        fail "$desktop ($variant): for $1+$2, wanted one notification [$3...], got: $(cat "$out/notified")"
    rm -f "$out/notified"
}

# Whether process PID has ended, or is a zombie.
# shellcheck disable=SC2317 # called through await_for
ended()
{
    [[ $(sed -n 's/^State:\t//p' "/proc/$1/status" 2>/dev/null) != [!Z]* ]]
}

# Ends each PID, a child of this shell, and waits for it: SIGTERM, then
# SIGKILL where it has not ended 10 seconds later, as a desktop hung in its
# own start heeds no SIGTERM. Usage: end_process PID...
end_process()
{
    local pid
    kill "$@" 2>/dev/null
    for pid; do
        await_for 10 ended "$pid" || kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    return 0
}

# Ends the desktop and what it left in the runtime directory.
stop_desktop()
{
    # A desktop that ended before it was asked to is said to have, and how:
    # a crash is its own, whatever failed after it; so is one found hung.
    local status=0 pid=${desktop_pid-}
    desktop_pid=
    [[ -n $pid ]] || return 0
    if ended "$pid"; then
        wait "$pid" || status=$?
        if ((status > 128)); then
            fail "$desktop ($variant): the desktop itself crashed, killed by SIG$(kill -l $((status - 128))) before the test ended it: a fault of the desktop's own, whose log follows"
        else
            fail "$desktop ($variant): the desktop ended by itself, status $status, before the test ended it"
        fi
    fi
    if [[ -s $out/hung ]]; then
        fail "$desktop ($variant): $(cat "$out/hung")"
        rm -f "$out/hung"
    fi
    end_process "$pid"
    rm -rf "${run:?}"/*
    ! declare -F stop_desktop_too >/dev/null || stop_desktop_too
    unset SWAYSOCK I3SOCK WAYLAND_DISPLAY XDG_CURRENT_DESKTOP
}

# A check that fails once the desktop has ended by itself, or hung, fails
# for that, as all after it would: the end is said at once, and how, or
# why the desktop is found hung, with the desktop's log, and the test ends
# there.
fail()
{
    printf 'FAIL: %s\n' "$*" >&2
    failures=$((failures + 1))
    # In a subshell, the test's own shell says it at its next failure.
    ((BASH_SUBSHELL == 0)) && [[ -n ${desktop_pid-} ]] || return 0
    ended "$desktop_pid" || [[ -s $out/hung ]] || return 0
    stop_desktop
    desktop_log
    finish
}

# Says, from a subshell too, that the desktop no longer answers, and why:
# the test's next failure ends it. Usage: desktop_hung WHY
# shellcheck disable=SC2317 # called by desktop files
desktop_hung()
{
    printf '%s\n' "$*" >"$out/hung"
}

# Prints what the desktop said.
desktop_log()
{
    echo "-- the desktop's log:" >&2
    cat "$out"/*.log >&2 2>/dev/null
}

# The whole of it, from one user.
keys_in_desktop()
{
    local before count
    rm -rf "${home:?}"/* "$home"/.[!.]* "$out/own" "$out/notified"
    mkdir -p "$home/.config"
    ((${#as[@]})) && chown -R nobody "$home"
    start_desktop "$variant" || { stop_desktop; return; }
    if [[ $variant == own ]]; then
        press_until F1 test -e "$out/own" ||
            { fail "$desktop ($variant): the user's own Super+F1 never fired"; stop_desktop; return; }
        sleep 1
        rm -f "$out/own"
    fi
    settings >"$out/before"

    said=$(keys_run 1-3 13) || fail "$desktop ($variant): korvu-scene-keys 1-3 13: status $?: $said"
    said "Super+F1: scene 1"
    said "Super+F2: scene 2"
    said "Super+F3: scene 3"
    said "Super+Shift+F1: scene 13"
    if [[ $variant == own ]]; then
        grep -q "^Super+F1: taken from .*; korvu-scene-keys --remove gives it back$" <<<"$said" ||
            fail "$desktop ($variant): korvu-scene-keys did not say it took Super+F1: $said"
    fi
    ! declare -F relogin >/dev/null || relogin || { stop_desktop; return; }

    press_until_answered F1 || { fail "$desktop ($variant): Super+F1 never sent scene 1"; stop_desktop; return; }
    before=$(settled_count)
    press alone F1
    count=$before
    for key in super:F1 super:F2 super:F3 super-shift:F1; do
        press "${key%:*}" "${key#*:}"
        count=$((count + 1))
        await_scenes "$count" || fail "$desktop ($variant): nothing arrived for $key"
    done
    sleep 1
    same "$desktop ($variant): scenes for F1 alone, then Super+F1, F2, F3 and Super+Shift+F1" \
        $'1\n2\n3\n13' "$(arrived | tail -n +$((before + 1)))" || { stop_desktop; return; }
    [[ ! -e $out/own ]] || fail "$desktop ($variant): the user's own binding fired beside scene 1"
    [[ ! -e $out/notified ]] ||
        fail "$desktop ($variant): notified while korvu listened: $(cat "$out/notified")"
    ! declare -F check_desktop >/dev/null || check_desktop "$variant"

    settings >"$out/bound"
    said=$(keys_run 1-3 13) || fail "$desktop ($variant): korvu-scene-keys 1-3 13, again: status $?: $said"
    said "Super+F1: scene 1, as before"
    same "$desktop ($variant): the settings after a second run" "$(cat "$out/bound")" "$(settings)"

    # Nobody listening, then the send failing; a listener again between.
    stop_recorder
    notifies super F2 "Scene 2 reached nobody"
    start_recorder 2
    count=$(settled_count)
    press super F2
    await_scenes $((count + 1)) || fail "$desktop ($variant): nothing arrived for Super+F2, korvu back"
    sleep "$quiet"
    [[ ! -e $out/notified ]] || fail "$desktop ($variant): notified once korvu was back: $(cat "$out/notified")"
    { ip link set lo down && ip addr flush dev lo; } || fail "taking the loopback down"
    notifies super-shift F1 "Scene 13 was not sent"
    ip link set lo up || fail "bringing the loopback up"

    # Other scenes: Super+F1 is given back.
    said=$(keys_run 2-3 13) || fail "$desktop ($variant): korvu-scene-keys 2-3 13: status $?: $said"
    said "Super+F1: scene 1 taken off"
    ! declare -F relogin >/dev/null || relogin || { stop_desktop; return; }
    if [[ $variant == own ]]; then
        grep -q "^Super+F1: given back to " <<<"$said" ||
            fail "$desktop ($variant): korvu-scene-keys did not say it gave Super+F1 back: $said"
        press_until F1 test -e "$out/own" || fail "$desktop ($variant): the user's own Super+F1, given back, never fired"
        rm -f "$out/own"
    fi

    said=$(keys_run --remove) || fail "$desktop ($variant): korvu-scene-keys --remove: status $?: $said"
    said "Super+F2: scene 2 taken off"
    same "$desktop ($variant): the settings after --remove, against those before" "$(cat "$out/before")" \
        "$(settings)"
    ! declare -F relogin >/dev/null || relogin || { stop_desktop; return; }
    count=$(settled_count)
    if [[ $variant == own ]]; then
        press_until F1 test -e "$out/own" || fail "$desktop ($variant): the user's own Super+F1 never fired after --remove"
    fi
    press super F2
    sleep 2
    same "$desktop ($variant): scenes after --remove" "$count" "$(arrived | wc -l)"
    if [[ $variant == own && -n ${not_cut-} ]]; then
        echo "note: $desktop: runs cut short and two at once are not checked here: $not_cut"
    elif [[ $variant == own ]]; then
        two_at_once 1-3 13
        cut_short 1
    fi
    ! declare -F extra_checks >/dev/null || extra_checks "$variant"
    stop_desktop
}

# A run of korvu-scene-keys in a process group of its own, with the
# programs that change files and the desktop's writers standing in for
# themselves: the Nth call of any of them ends the whole run with SIGKILL
# before it runs, as a power cut or a kill would. Prints what it said;
# status 137 where it was cut. Usage: cut_run N ARG...
cut_run()
{
    local n=$1
    shift
    echo 0 >"$out/cut.count"
    chmod 666 "$out/cut.count"
    "${session[@]}" PATH="$cut_dir:$PATH" KORVU_CUT_AT="$n" KORVU_CUT_COUNT="$out/cut.count" \
        setsid -w "$keys" "$@" 2>&1
}

# The stand-ins, one script under each program's name.
make_cut_dir()
{
    local program
    cut_dir=$scratch/cut
    mkdir -p "$cut_dir"
    cp "$(dirname "$0")/cut_stand_in.sh" "$cut_dir/stand-in"
    chmod 755 "$cut_dir" "$cut_dir/stand-in"
    for program in mv rm mkdir rmdir "${writers[@]}"; do
        ln -sf stand-in "$cut_dir/$program"
    done
}

# Stopped before each change it makes, korvu-scene-keys leaves what the
# next run, or --remove, makes whole: the settings bound, or those before,
# exactly. A run is cut from the settings before, and --remove from those
# bound; the next run either binds (every other cut) or removes.
# Usage: cut_short SCENE...
cut_short()
{
    local n status what said cut=0
    said=$(keys_run "$@") || { fail "$desktop ($variant): korvu-scene-keys $*: $said"; return; }
    settings >"$out/bound-cut"
    said=$(keys_run --remove) || { fail "$desktop ($variant): korvu-scene-keys --remove: $said"; return; }
    for ((n = 1; ; n++)); do
        said=$(cut_run "$n" "$@")
        status=$?
        ((status == 137)) || break
        cut=$n
        what="korvu-scene-keys $* cut short before [$(cat "$out/cut.count.what")]"
        if ((n % 2)); then
            said=$(keys_run --remove) || fail "$desktop ($variant): $what, then --remove: status $?: $said"
            same "$desktop ($variant): $what, then --remove" "$(cat "$out/before")" "$(settings)" || return
            continue
        fi
        said=$(keys_run "$@") || fail "$desktop ($variant): $what, then again: status $?: $said"
        same "$desktop ($variant): $what, then again" "$(cat "$out/bound-cut")" "$(settings)" || return
        said=$(cut_run "$n" --remove)
        status=$?
        what="korvu-scene-keys --remove cut short before [$(cat "$out/cut.count.what" 2>/dev/null)]"
        if ((status == 137)); then
            said=$(keys_run --remove) || fail "$desktop ($variant): $what, then again: status $?: $said"
        fi
        same "$desktop ($variant): $what, then again" "$(cat "$out/before")" "$(settings)" || return
        rm -f "$out/cut.count.what"
    done
    same "$desktop ($variant): the run that no stand-in cut: status" 0 "$status"
    ((cut > 0)) || fail "$desktop ($variant): korvu-scene-keys $* changed nothing that a stand-in could cut"
    echo "note: $desktop ($variant): cut short at each of $cut changes"
    said=$(keys_run --remove) || fail "$desktop ($variant): --remove after the cut runs: status $?: $said"
    same "$desktop ($variant): --remove after the cut runs" "$(cat "$out/before")" "$(settings)"
}

# Two runs at once, as a double click on a launcher makes: one waits for
# the other, and the keys are bound once.
two_at_once()
{
    local first second
    keys_run "$@" >"$out/first" &
    first=$!
    keys_run "$@" >"$out/second" &
    second=$!
    wait "$first" || fail "$desktop ($variant): the first of two runs at once: status $?: $(cat "$out/first")"
    wait "$second" || fail "$desktop ($variant): the second of two runs at once: status $?: $(cat "$out/second")"
    same "$desktop ($variant): the settings after two runs at once" "$(cat "$out/bound")" "$(settings)"
    said=$(keys_run --remove) || fail "$desktop ($variant): --remove after two runs at once: status $?: $said"
    same "$desktop ($variant): --remove after two runs at once" "$(cat "$out/before")" "$(settings)"
}

# Whether the X server has said its display, or ended.
# shellcheck disable=SC2317 # called through await
x_settled()
{
    [[ -s $out/display ]] || ! kill -0 "$xvfb" 2>/dev/null
}

# Whether no X server of the machine, in whatever namespaces it runs, has
# display number N: none has its socket file, or a lock file, for it.
# (Xvfb told to say its number, as here, makes no lock file.)
display_free()
{
    [[ ! -e /tmp/.X$1-lock && ! -e /tmp/.X11-unix/X$1 ]]
}

if ((x11)); then
    # A display of its own, which stays up when a desktop ends and with it
    # the last client (an X server resets then, refusing clients for a
    # while), on a number no other X server of the machine has. Xvfb's own
    # search cannot be left to find one: it takes the first number whose
    # sockets it can make, and in a network namespace of the test's own
    # the abstract one is always free, and a socket file there it replaces.
    # So the tests beside it all took :0, each taking the socket file from
    # the last, and compiling its keymap under that one name, which one of
    # them then failed to load. The number is found, and the server
    # started, under a lock on X's socket directory that every desktop
    # test takes, from 100 up, past those that X servers and Xwayland,
    # searching from 0, take.
    [[ -d /tmp/.X11-unix ]] || mkdir -m 1777 /tmp/.X11-unix
    exec {sockets}</tmp/.X11-unix
    flock -w 60 "$sockets" || { fail "no turn to start an X server in 60 s"; finish; }
    for ((number = 100; number < 900; number++)); do
        display_free "$number" && break
    done
    Xvfb ":$number" -displayfd 3 -nolisten tcp -noreset -screen 0 800x600x24 3>"$out/display" \
        >"$out/xvfb.log" 2>&1 {sockets}<&- &
    xvfb=$!
    # Ended with the test, it takes its lock and socket files with it,
    # where a server killed leaves them, and their number, taken.
    trap 'end_process "$xvfb"; rm -rf "${made[@]}"' EXIT
    await x_settled
    exec {sockets}<&-
    [[ -s $out/display ]] || { fail "Xvfb did not start on :$number: $(cat "$out/xvfb.log")"; finish; }
    DISPLAY=:$(cat "$out/display")
    export DISPLAY
    # Under XI2 grabbers the first key after the server starts can be lost;
    # a session has typed one long before.
    xdotool key shift
fi

# What follows the keys' scenes counts on them: a desktop whose keys sent
# wrong ones is not tried further.
make_cut_dir
start_recorder 1
for variant in "${variants[@]}"; do
    keys_in_desktop
    ((failures == 0)) || break
done
((failures == 0)) || desktop_log
finish
