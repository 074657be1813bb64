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
# notify-send. Wayfire cannot start without a display device, so its own
# configuration library says what each key would run, and that is run as
# Wayfire runs it; GNOME's stored commands are launched through GLib, as
# its settings daemon launches a custom shortcut. Exits 77, which ctest
# reports as skipped, where the desktop or what drives it is missing.
# Usage: recipes.sh DESKTOP README MANUAL TOOL ISOLATED RECORDER [WAYFIRE-BINDINGS]
set -u
desktop=$1
readme=$2
manual=$3
tool=$4
isolated=$5
recorder=$6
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

title=$desktop
x11=0
case $desktop in
labwc)
    command -v labwc >/dev/null ||
        skip "labwc is not installed (Debian 13: labwc, which scripts/install-deps recipes" \
            "installs; Debian 12 has none)"
    needs wtype wtype
    ;;
sway) needs sway sway && needs wtype wtype ;;
i3) needs i3-wm i3 i3-msg && x11=1 ;;
openbox | sxhkd | xbindkeys) needs "$desktop" "$desktop" && x11=1 ;;
wayfire)
    title=Wayfire
    needs wayfire wayfire
    metadata=$(find /usr/share/wayfire/metadata /usr/local/share/wayfire/metadata \
        -maxdepth 0 2>/dev/null | head -n 1)
    [[ -n $metadata ]] || skip "Wayfire's option descriptions (metadata/command.xml) are not installed"
    [[ -n $wayfire_bindings ]] ||
        skip "wf-config's development files were missing when this build was configured" \
            "(Debian: libwf-config-dev, which scripts/install-deps recipes installs)"
    ;;
gnome)
    title=GNOME
    schema=org.gnome.settings-daemon.plugins.media-keys
    needs libglib2.0-bin gsettings
    gsettings list-keys "$schema" >/dev/null 2>&1 ||
        lacks "GNOME's schema $schema" gnome-settings-daemon-common
    python=""
    for candidate in python3 /usr/bin/python3; do
        if "$candidate" -c 'import gi; gi.require_version("Gio", "2.0")' 2>/dev/null; then
            python=$candidate
            break
        fi
    done
    [[ -n $python ]] || lacks "python3 with GLib's introspection (gi)" python3-gi
    ;;
*)
    fail "no desktop '$desktop'"
    finish
    ;;
esac
((x11)) && needs xvfb Xvfb && needs xdotool xdotool && needs x11-utils xprop
block=$(recipe "$title")
[[ -n $block ]] || { fail "README has no $title recipe"; finish; }

# The phases run again inside a network namespace: KORVU_RECIPE_PHASE says
# which, after the static checks.
phase=${KORVU_RECIPE_PHASE-}
if [[ -z $phase ]]; then
    # None of them binds a key to anything but korvu-scene's lines, and sway's
    # and i3's are the manual's.
    case $desktop in
    sway | i3)
        exec_="exec"
        [[ $desktop == i3 ]] && exec_="exec --no-startup-id"
        same "$desktop: what the keys run" "$bindings" \
            "$(sed -E "s/^bindsym Mod4\+F[1-3] $exec_ //" <<<"$block")"
        while read -r line; do
            grep -qxF "${line#.Dl }" <<<"$block" ||
                fail "the manual's [$line] is not in README's $desktop recipe"
        done < <(grep -E "^\.Dl bindsym .*\b$exec_ korvu-scene" "$manual")
        ;;
    esac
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
if ((EUID == 0)) && [[ $desktop == sway ]]; then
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
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK I3SOCK LABWC_PID XDG_CONFIG_HOME DBUS_SESSION_BUS_ADDRESS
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
paste_before()
{
    local file=$1 pattern=$2
    # From the environment, not -v, which would read escapes such as \t.
    block=$block awk -v pattern="$pattern" '
        !done && $0 ~ pattern {print ENVIRON["block"]; done = 1}
        {print}
        END {if (!done) print ENVIRON["block"]}' "$file" >"$file.new" && mv "$file.new" "$file"
}

# The desktop, started with a configuration, the recipe then applied as
# README says, reloaded as README says. Sets desktop_pid.
# Usage: start_desktop VARIANT
start_desktop()
{
    local variant=$1 config
    rm -rf "$home/.config" "$home/.xbindkeysrc"
    mkdir -p "$home/.config"
    case $desktop in
    i3 | sway)
        config=$home/.config/$desktop/config
        mkdir -p "${config%/*}"
        # shellcheck disable=SC2016 # i3's and sway's variable
        case $variant in
        stock) cp "/etc/$desktop/config" "$config" ;;
        empty) : >"$config" ;;
        other-mod) echo 'set $mod Mod1' >"$config" ;;
        esac
        if [[ $desktop == i3 ]]; then
            i3 -c "$config" >"$out/desktop.log" 2>&1 &
            desktop_pid=$!
            await i3-msg -t get_version >/dev/null || { fail "i3 did not start"; return 1; }
        else
            "${wayland[@]}" sway -c "$config" >"$out/desktop.log" 2>&1 &
            desktop_pid=$!
            await compgen -G "$run/sway-ipc.*.$desktop_pid.sock" >/dev/null ||
                { fail "sway did not start"; return 1; }
            export SWAYSOCK
            SWAYSOCK=$(compgen -G "$run/sway-ipc.*.$desktop_pid.sock")
            await_display || return 1
        fi
        printf '%s\n' "$block" >>"$config"
        if [[ $desktop == i3 ]]; then
            i3-msg reload >/dev/null || fail "i3-msg reload"
        else
            "${session[@]}" swaymsg reload >/dev/null || fail "swaymsg reload"
        fi
        ;;
    labwc)
        config=$home/.config/labwc/rc.xml
        mkdir -p "${config%/*}"
        case $variant in
        stock) cp /usr/share/doc/labwc/rc.xml "$config" ;;
        empty) printf '<?xml version="1.0"?>\n<labwc_config>\n<keyboard>\n<default />\n</keyboard>\n</labwc_config>\n' >"$config" ;;
        esac
        "${wayland[@]}" labwc >"$out/desktop.log" 2>&1 &
        desktop_pid=$!
        await catches "$desktop_pid" HUP labwc || { fail "labwc did not start"; return 1; }
        await_display || return 1
        paste_before "$config" '</keyboard>'
        LABWC_PID=$desktop_pid labwc --reconfigure || fail "labwc --reconfigure"
        ;;
    openbox)
        config=$home/.config/openbox/rc.xml
        mkdir -p "${config%/*}"
        cp /etc/xdg/openbox/rc.xml "$config"
        openbox >"$out/desktop.log" 2>&1 &
        desktop_pid=$!
        await xprop -root _OPENBOX_PID >/dev/null || { fail "openbox did not start"; return 1; }
        # In place of openbox's own keybinds for these keys.
        awk '/<keybind key="W-F[1-3]">/ {skipping = 1}
            skipping {if (/<\/keybind>/) skipping = 0; next}
            {print}' "$config" >"$config.new" && mv "$config.new" "$config"
        paste_before "$config" '</keyboard>'
        openbox --reconfigure || fail "openbox --reconfigure"
        ;;
    sxhkd)
        config=$home/.config/sxhkd/sxhkdrc
        mkdir -p "${config%/*}"
        : >"$config"
        sxhkd >"$out/desktop.log" 2>&1 &
        desktop_pid=$!
        await catches "$desktop_pid" USR1 sxhkd || { fail "sxhkd did not start"; return 1; }
        printf '%s\n' "$block" >>"$config"
        kill -USR1 "$desktop_pid"
        ;;
    xbindkeys)
        config=$home/.xbindkeysrc
        case $variant in
        stock) xbindkeys --defaults >"$config" ;;
        empty) : >"$config" ;;
        esac
        printf '%s\n' "$block" >>"$config"
        # README restarts it; -n keeps it in the foreground, for its pid.
        xbindkeys -n >"$out/desktop.log" 2>&1 &
        desktop_pid=$!
        ;;
    esac
}

# Waits for the compositor's display, which it names itself, and sets
# WAYLAND_DISPLAY to it.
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

# A recipe's bindings in a desktop that runs: pressed until the first
# answers (the keys are grabbed some time after the reload), then F1 alone,
# then each with Super, each answered before the next.
keys_in_desktop()
{
    local variant=$1 i before
    start_desktop "$variant" || return
    before=$(arrived | wc -l)
    for ((i = 0; i < 20; i++)); do
        press super F1
        await_scenes $((before + 1)) 1 && break
    done
    (($(arrived | wc -l) > before)) || { fail "$desktop ($variant): Super+F1 never sent scene 1"; return; }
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
    stop_desktop
}

# Ends the desktop and what it left in the runtime directory.
stop_desktop()
{
    kill "$desktop_pid" 2>/dev/null
    wait "$desktop_pid" 2>/dev/null
    rm -rf "${run:?}"/*
    # sway would take an old SWAYSOCK for its own.
    unset SWAYSOCK WAYLAND_DISPLAY
}

# GNOME's and Wayfire's: the commands each key would run, one a line, in
# the order of the keys, into $out/commands. Run in this shell, not in a
# $(...), so that its checks count.
stored_commands()
{
    case $desktop in
    gnome)
        local n key got
        for n in 1 2 3; do
            key=$schema.custom-keybinding:$base/korvu-scene-$n/
            same "scene $n binding" "'<Super>F$n'" "$(gsettings get "$key" binding)"
            got=$(gsettings get "$key" command)
            eval "printf '%s\n' $got"
        done >"$out/commands"
        ;;
    wayfire)
        "$wayfire_bindings" "$metadata" "$home/.config/wayfire.ini" \
            '<super> KEY_F1' '<super> KEY_F2' '<super> KEY_F3' KEY_F1 KEY_F2 KEY_F3 \
            2>"$out/wayfire.log" | cut -f2- >"$out/commands"
        ! grep -E '^EE' "$out/wayfire.log" >&2 || fail "Wayfire's library finds errors in wayfire.ini"
        ;;
    esac
}

# Applies GNOME's or Wayfire's recipe as README says.
store_recipe()
{
    local variant=$1
    case $desktop in
    gnome)
        # A settings store of the test's own, with a shortcut the user made before.
        export GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME=$home/.config
        gsettings set "$schema" custom-keybindings "['$base/custom0/']"
        # Pasted twice: the second time must change nothing.
        local paste
        for paste in 1 2; do
            sh -eu -c "$block" || fail "the GNOME recipe fails (paste $paste)"
        done
        ;;
    wayfire)
        mkdir -p "$home/.config"
        case $variant in
        stock) cp "$(wayfire_example)" "$home/.config/wayfire.ini" ;;
        empty) : >"$home/.config/wayfire.ini" ;;
        esac
        printf '%s\n' "$block" >>"$home/.config/wayfire.ini"
        ;;
    esac
}

wayfire_example()
{
    find /usr/share/doc/wayfire/examples/wayfire.ini /usr/share/doc/wayfire/wayfire.ini \
        /usr/local/share/doc/wayfire/wayfire.ini -maxdepth 0 2>/dev/null | head -n 1
}

# Runs a stored command as its desktop does: GNOME's settings daemon makes
# an application of it with GLib and launches that, which splits it as a
# shell would but runs no shell; Wayfire runs it with /bin/sh.
launch()
{
    case $desktop in
    gnome)
        "$python" -c 'import sys, gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
app = Gio.AppInfo.create_from_commandline(sys.argv[1], None, Gio.AppInfoCreateFlags.NONE)
app.launch([], None)' "$1"
        ;;
    wayfire) /bin/sh -c "$1" & ;;
    esac
}

# The same for a desktop that cannot be pressed here: what each key runs is
# read with the desktop's own tools and launched as the desktop launches it.
keys_stored()
{
    local variant=$1 commands before n command
    store_recipe "$variant"
    stored_commands
    commands=$(cat "$out/commands")
    case $desktop in
    gnome)
        same "custom shortcuts" "['$base/custom0/', '$base/korvu-scene-1/', '$base/korvu-scene-2/', '$base/korvu-scene-3/']" \
            "$(gsettings get "$schema" custom-keybindings)"
        # GNOME runs no shell: the line with || needs one.
        same "$desktop ($variant): what Super+F1 to F3 run" \
            "$(sed "3s/.*/sh -c '&'/" <<<"$bindings")" "$commands"
        ;;
    wayfire)
        same "$desktop ($variant): what Super+F1 to F3 run, and F1 to F3 alone" "$bindings" "$commands"
        ;;
    esac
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

base=/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings
run=$scratch/run
mkdir -m 700 "$run"
((${#as[@]})) && chown -R nobody "$run" "$home"
# What runs in a Wayland session, as its user; the compositor itself.
session=("${as[@]}" env HOME="$home" XDG_RUNTIME_DIR="$run")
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

variants=(stock)
case $desktop in
i3 | sway) variants=(stock empty other-mod) ;;
labwc | xbindkeys | wayfire) variants=(stock empty) ;;
esac

case $phase in
keys)
    "$recorder" >"$out/arrived" &
    await grep -q '^listening$' "$out/arrived" || { fail "the recorder did not start"; finish; }
    for variant in "${variants[@]}"; do
        case $desktop in
        gnome | wayfire) keys_stored "$variant" ;;
        *) keys_in_desktop "$variant" ;;
        esac
        rm -f "$out/notified"
    done
    ;;
refused)
    # Every send fails here: Super+F3 must notify, once.
    case $desktop in
    gnome | wayfire)
        store_recipe stock
        stored_commands
        launch "$(sed -n 3p "$out/commands")"
        ;;
    *)
        start_desktop stock || finish
        # Pressed until it answers, as above; then, the keys grabbed, once
        # more, which must notify once.
        for ((i = 0; i < 20; i++)); do
            press super F3
            await_for 1 test -s "$out/notified" && break
        done
        await test -s "$out/notified" || fail "$desktop: no notification of the send that failed"
        settle "$out/notified"
        rm -f "$out/notified"
        press super F3
        ;;
    esac
    await test -s "$out/notified" || fail "$desktop: no notification of the send that failed"
    settle "$out/notified"
    same "$desktop: the notification, once" "$notified" "$(cat "$out/notified")"
    ;;
esac
((failures == 0)) || { echo "-- the desktop's log:" >&2; cat "$out"/*.log >&2 2>/dev/null; }
finish
