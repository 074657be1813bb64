# shellcheck shell=bash disable=SC2034,SC2154
# LXQt: its shortcut daemon, lxqt-globalkeysd, under Xvfb on a session bus
# of its own, both run as nobody, since korvu-scene-keys will not run as
# root. The daemon writes its file, ~/.config/lxqt/globalkeyshortcuts.conf,
# as it starts and after each change. From a fresh user; from one whose own
# file binds Super+F1 to their command, Super+F2 to another application's
# global shortcut, which must give way too, and Super+F3 to a shortcut of
# theirs that is disabled, which must stay so; and from one who has no file
# yet, whose system file binds Super+F1 by default. Sourced by keys.sh,
# whose helpers it uses.
x11=1
as_nobody=1
variants=(fresh own system)
writers=(dbus-send)

requires()
{
    needs lxqt-globalkeys lxqt-globalkeysd
    needs dbus-daemon dbus-daemon
    needs dbus-bin dbus-send
}

lxqt_file()
{
    echo "$home/.config/lxqt/globalkeyshortcuts.conf"
}

# The daemon's reply to METHOD. Usage: lxqt_daemon METHOD ARG...
lxqt_daemon()
{
    "${session[@]}" dbus-send --session --print-reply --dest=org.lxqt.global_key_shortcuts /daemon \
        "org.lxqt.global_key_shortcuts.daemon.$1" "${@:2}"
}

# Whether the daemon has its name on the session bus.
# shellcheck disable=SC2317 # called through await
lxqt_owned()
{
    "${session[@]}" dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.lxqt.global_key_shortcuts | grep -q 'boolean true'
}

start_desktop()
{
    local command=${own_command%% *} argument=${own_command#* }
    case $1 in
    own)
        mkdir -p "$(dirname "$(lxqt_file)")"
        cat >"$(lxqt_file)" <<END
[Control%2BAlt%2BT.1]
Comment=QTerminal
Enabled=true
Exec=qterminal

[Meta%2BF1.2]
Comment=mine
Enabled=true
Exec=$command, $argument

[Meta%2BF2.3]
Comment=Show Desktop: Global shortcut
Enabled=true
path=/panel/showdesktop/show_hide

[Meta%2BF3.4]
Comment=mine, put aside
Enabled=false
Exec=$command, $out/aside
END
        ;;
    system)
        mkdir -p "$scratch/xdg/lxqt"
        printf '[Meta%%2BF1.1]\nComment=help\nEnabled=true\nExec=%s, %s\n' "$command" "$argument" \
            >"$scratch/xdg/lxqt/globalkeyshortcuts.conf"
        export XDG_CONFIG_DIRS=$scratch/xdg
        ;;
    esac
    chown -R nobody "$home"
    "${session[@]}" dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$out/bus" 4>"$out/bus.pid" ||
        { fail "no session bus"; return 1; }
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$out/bus")
    export DBUS_SESSION_BUS_ADDRESS XDG_CURRENT_DESKTOP=LXQt
    "${session[@]}" lxqt-globalkeysd --no-daemon >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await lxqt_owned || { fail "lxqt-globalkeysd did not start"; return 1; }
    await test -s "$(lxqt_file)" || { fail "lxqt-globalkeysd wrote no file"; return 1; }
    settle "$(lxqt_file)"
}

# The daemon's file, and what korvu-scene-keys keeps beside it. The file
# names each action's section by its key and the number the daemon gave it,
# which for a scene's own is new each time it is added: that number is left
# out, and the sections, which the daemon writes in the order of their
# names, are sorted by what remains.
settings()
{
    [[ -e $(lxqt_file) ]] || echo "(no file)"
    awk '
        function flush() {
            if (head != "" || body != "") {
                if (body ~ /\001Comment=korvu-scene-keys: scene [0-9]+\001/)
                    sub(/\.[0-9]+\]$/, ".(a scene'\''s)]", head)
                print head body
            }
            head = body = ""
        }
        /^\[/ {flush(); head = $0; next}
        {body = body "\001" $0}
        END {flush()}' "$(lxqt_file)" 2>/dev/null | sort | tr '\001' '\n'
    echo "-- state:"
    (cd "$home" && find .local 2>/dev/null | sort)
}

# The descriptions of the enabled actions on SHORTCUT, as the daemon holds
# them, one a line. Usage: lxqt_enabled_on SHORTCUT
lxqt_enabled_on()
{
    lxqt_daemon getAllActions | awk -v key="$1" '
        /^      dict entry\($/ {n = 0}
        /^            (string|boolean) / {value = $0; sub(/^ *[a-z]+ "?/, "", value); sub(/"$/, "", value); field[++n] = value}
        /^         }$/ && field[1] == key && field[3] == "true" {print field[2]}'
}

# Checks that each key's one enabled action is its scene's.
# Usage: scenes_alone VARIANT
scenes_alone()
{
    local key n=0
    for key in Meta+F1 Meta+F2 Meta+F3 Shift+Meta+F1; do
        n=$((n + 1))
        ((n == 4)) && n=13
        same "$desktop ($1): the enabled actions on $key" "korvu-scene-keys: scene $n" "$(lxqt_enabled_on "$key")"
    done
}

check_desktop()
{
    local said_before=$said why
    scenes_alone "$1"
    case $1 in
    own)
        grep -q "^Super+F2: taken from LXQt's shortcut 'Show Desktop: Global shortcut' (client: " <<<"$said" ||
            fail "$desktop ($1): korvu-scene-keys did not say it took Super+F2 from the application: $said"
        grep -q '^Super+F3: taken' <<<"$said" && fail "$desktop ($1): took Super+F3 from a disabled shortcut: $said"
        [[ ! -e $out/aside ]] || fail "$desktop ($1): the user's disabled shortcut on Super+F3 fired"
        ;;
    system)
        grep -q "^Super+F1: taken from LXQt's shortcut 'help' " <<<"$said" ||
            fail "$desktop ($1): korvu-scene-keys did not say it took Super+F1 from the system's shortcut: $said"
        ;;
    fresh)
        # With the session bus out of reach, it changes nothing and says so.
        settings >"$out/reached"
        why=$("${session[@]}" DBUS_SESSION_BUS_ADDRESS="unix:path=$out/no-bus" "$keys" 4 2>&1) &&
            fail "$desktop ($1): korvu-scene-keys, with no session bus, succeeded: $why"
        [[ $why == "korvu-scene-keys: LXQt: the session bus cannot be reached: "*": nothing changed" ]] ||
            fail "$desktop ($1): korvu-scene-keys, with no session bus, said: $why"
        same "$desktop ($1): the settings after a run with no session bus" "$(cat "$out/reached")" "$(settings)"
        ;;
    esac
    said=$said_before
}

# The id of the daemon's action described as DESCRIPTION.
action_id()
{
    lxqt_daemon getAllActions | awk -v description="$1" '
        /^         uint64 / {id = $2}
        /^            string / {value = $0; sub(/^ *string "/, "", value); sub(/"$/, "", value); if (value == description) print id}'
}

# The performer's own ways with the scenes' shortcuts in Shortcut Keys,
# which changes them through the daemon: a run binds again the one
# deleted, and --remove, driven by what it recorded, enables again what
# each disabled, and takes off the one moved to another key, saying so.
extra_checks()
{
    said=$(keys_run 1-3 13) || fail "$desktop ($1): korvu-scene-keys 1-3 13: status $?: $said"
    lxqt_daemon removeAction "uint64:$(action_id 'korvu-scene-keys: scene 1')" >/dev/null
    said=$(keys_run 1-3 13) || fail "$desktop ($1): korvu-scene-keys 1-3 13, scene 1 deleted: status $?: $said"
    said "Super+F1: scene 1"
    said "Super+F1: scene 1's shortcut was no longer on it, changed in LXQt's settings: it is set again"
    scenes_alone "$1, scene 1 deleted"

    lxqt_daemon removeAction "uint64:$(action_id 'korvu-scene-keys: scene 1')" >/dev/null
    lxqt_daemon changeShortcut "uint64:$(action_id 'korvu-scene-keys: scene 2')" string:Meta+F7 >/dev/null
    said=$(keys_run --remove) || fail "$desktop ($1): korvu-scene-keys --remove, shortcuts changed: status $?: $said"
    said "Super+F1: scene 1's shortcut had been deleted in LXQt's settings"
    said "Super+F1: scene 1 taken off"
    said "Super+F2: scene 2's shortcut had been changed in LXQt's settings: it is taken off all the same"
    case $1 in
    own)
        said "Super+F1: given back to LXQt's shortcut 'mine' (command: ${own_command%% *} ${own_command#* })"
        said "Super+F2: given back to LXQt's shortcut 'Show Desktop: Global shortcut' (client: /panel/showdesktop/show_hide)"
        ;;
    system) said "Super+F1: given back to LXQt's shortcut 'help' (command: ${own_command%% *} ${own_command#* })" ;;
    esac
    settle "$(lxqt_file)"
    same "$desktop ($1): the settings after --remove, scenes' shortcuts changed" "$(cat "$out/before")" "$(settings)"
}

stop_desktop_too()
{
    stop_session_bus
    unset XDG_CONFIG_DIRS
}
