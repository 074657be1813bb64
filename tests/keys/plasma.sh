# shellcheck shell=bash disable=SC2034,SC2154
# KDE Plasma on X11: its global shortcuts service, kglobalaccel, on a
# session bus of its own under Xvfb, as Plasma's user unit starts it; as
# nobody, since korvu-scene-keys will not run as root. A login leaves
# kglobalshortcutsrc as the service stores it, KWin's shortcuts in it: here
# a stand-in registers KWin's Ctrl+F1. The user's own binding is another
# application's global shortcut, Meta+F1 given to an application of
# theirs as System Settings gives it, through the service. Plasma 5's
# service takes up new keys at the next login, 6's at once. Sourced by
# keys.sh, whose helpers it uses.
x11=1
as_nobody=1
unit=/usr/lib/systemd/user/plasma-kglobalaccel.service

requires()
{
    needs dbus-daemon dbus-daemon
    needs dbus-bin dbus-send
    daemon=$(sed -n 's/^ExecStart=//p' "$unit" 2>/dev/null)
    needs libglib2.0-bin gdbus
    case ${daemon##*/} in
    kglobalacceld)
        plasma=6
        needs libkf6service-bin kbuildsycoca6
        # Without the menu Plasma's session names, no desktop file is
        # indexed as an application.
        [[ -e /etc/xdg/menus/plasma-applications.menu ]] || lacks "Plasma's menu" plasma-workspace
        ;;
    kglobalaccel5)
        plasma=5
        # shellcheck disable=SC2317 # called by keys.sh
        relogin()
        {
            stop_desktop
            login
        }
        ;;
    *) lacks "Plasma's global shortcuts service" plasma-workspace ;;
    esac
    writers=(dbus-send "kwriteconfig$plasma")
}

# A method of the service, called in the session.
# Usage: service METHOD ARG...
service()
{
    "${session[@]}" dbus-send --session --print-reply --dest=org.kde.kglobalaccel /kglobalaccel \
        "org.kde.KGlobalAccel.$1" "${@:2}"
}

# Whether the service owns its name on the session's bus.
service_up()
{
    "${session[@]}" dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.kde.kglobalaccel | grep -q 'boolean true'
}

# Gives an action a key as its application or System Settings does.
# Usage: register COMPONENT ACTION COMPONENT-NAME ACTION-NAME QT-KEY
register()
{
    local id=array:string:$1,$2,$3,$4
    service doRegister "$id" >/dev/null && service setShortcut "$id" "array:int32:$5" uint32:6 >/dev/null
}

# The session bus, and the service on it, as a login starts them.
login()
{
    "${session[@]}" dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$out/bus" 4>"$out/bus.pid" ||
        { fail "no session bus"; return 1; }
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$out/bus")
    export DBUS_SESSION_BUS_ADDRESS XDG_MENU_PREFIX=plasma- XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=$plasma
    start_service
}

start_service()
{
    # shellcheck disable=SC2086 # the unit's command line, as systemd splits it
    "${session[@]}" $daemon >>"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await service_up || { fail "$daemon did not start"; return 1; }
}

rc()
{
    echo "$home/.config/kglobalshortcutsrc"
}

start_desktop()
{
    if [[ $1 == own ]]; then
        mkdir -p "$home/.local/share/applications"
        printf '[Desktop Entry]\nType=Application\nName=Own App\nExec=%s\n' "$own_command" \
            >"$home/.local/share/applications/own-app.desktop"
        chown -R nobody "$home/.local"
        if ((plasma == 6)); then
            XDG_MENU_PREFIX=plasma- "${session[@]}" kbuildsycoca6 >>"$out/desktop.log" 2>&1
        fi
    fi
    login || return
    register kwin "Switch to Desktop 1" KWin "Switch to Desktop 1" $((0x04000000 + 0x01000030)) ||
        { fail "KWin's stand-in could not register Ctrl+F1"; return 1; }
    if [[ $1 == own ]]; then
        register own-app.desktop _launch "Own App" "Own App" $((0x10000000 + 0x01000030)) ||
            { fail "the user's own Meta+F1 could not be set"; return 1; }
    fi
    await grep -q "^_k_friendly_name=KWin" "$(rc)" || { fail "the service stored nothing"; return 1; }
    if [[ $1 == own ]]; then
        # Set in an earlier session: Plasma 6's service launches an
        # application it has read from its store, not one registered since.
        await grep -q "^_launch=Meta+F1\b" "$(rc)" || { fail "the service did not store the user's Meta+F1"; return 1; }
        end_process "$desktop_pid"
        start_service
    fi
}

# What a login leaves of the user's, and the service's store in full: the
# files, as they are.
settings()
{
    local file
    settle "$(rc)"
    cd "$home" || return
    find .config .local 2>/dev/null | sort
    find .config .local -type f 2>/dev/null | sort | while read -r file; do
        echo "== $file"
        cat "$file"
    done
    cd - >/dev/null || return
}

# At the next login, Super+F1 still sends scene 1 alone: the service stored
# the scene's key, and the user's own shortcut off it.
check_desktop()
{
    local before
    stop_desktop
    login || return
    before=$(arrived | wc -l)
    press_until_answered F1 || { fail "$desktop ($1): Super+F1 sent nothing at the next login"; return; }
    sleep 1
    same "$desktop ($1): scenes for Super+F1 at the next login" 1 "$(arrived | tail -n +$((before + 1)) | sort -u)"
    [[ ! -e $out/own ]] || fail "$desktop ($1): the user's own Super+F1 fired at the next login"
}

stop_desktop_too()
{
    stop_session_bus
    unset XDG_MENU_PREFIX KDE_SESSION_VERSION
}

# Scene N's action, as the service names it.
scene_action()
{
    echo "korvu-scene-keys-$1.desktop,_launch,korvu-scene $1,korvu-scene $1"
}

# Sets an action's keys, none for none, as System Settings, Shortcuts, sets
# them when the performer changes or deletes a shortcut there.
# Usage: shortcut_set ID QT-KEY...
shortcut_set()
{
    local IFS=,
    service setForeignShortcut "array:string:$1" "array:int32:${*:2}" >/dev/null ||
        fail "$desktop: System Settings' stand-in could not set $1"
}

# Calls a method of the service with arguments as GLib writes them, which
# can hold a comma. Usage: gservice METHOD ARG...
gservice()
{
    "${session[@]}" gdbus call --session --dest org.kde.kglobalaccel --object-path /kglobalaccel \
        --method "org.kde.KGlobalAccel.$1" "${@:2}" >/dev/null
}

# The performer's own ways with the scenes' shortcuts: in System Settings,
# Shortcuts, which sets an action's keys through the service, a scene's
# deleted, another's changed; in KDE's menu editor, which writes a desktop
# file again through KConfig, comments left out and keys sorted. --remove,
# driven by what it recorded, finds each scene and gives back what each
# displaced, saying where a scene's had been deleted or changed, and where
# the performer has given the key back to their own shortcut meanwhile,
# gives it once. A run between binds again a scene whose shortcut or
# desktop file was deleted, and leaves one changed as it is. Before that,
# a run that meets a shortcut whose names dbus-send cannot pass is
# refused, and undone: no record is left; and so is one to which the
# service does not tell a shortcut's keys.
extra_checks()
{
    local odd="['odd-app', 'act', 'Odd, App', 'Act']" bound_odd key other=$((0x10000000 + 0x08000000 + 0x01000038))
    local scenes_dir=kglobalaccel no_keys=$scratch/no-keys
    # A dbus-send to whose calls the service never tells an action's keys,
    # as when it hangs or ends.
    mkdir -p "$no_keys"
    cat >"$no_keys/dbus-send" <<'END'
#!/bin/sh
case " $* " in
*" org.kde.KGlobalAccel.shortcut "*)
    echo "Error org.freedesktop.DBus.Error.NoReply: Did not receive a reply" >&2
    exit 1
    ;;
esac
PATH=${PATH#*:} exec dbus-send "$@"
END
    chmod 755 "$scratch" "$no_keys" "$no_keys/dbus-send"
    ((plasma == 5)) || scenes_dir=applications
    said=$(keys_run --remove) || fail "$desktop ($1): korvu-scene-keys --remove, first: status $?: $said"
    if ! { gservice doRegister "$odd" && gservice setShortcut "$odd" "[$((0x10000000 + 0x01000031))]" 6; }; then
        fail "$desktop ($1): an application named with a comma could not take Meta+F2"
        return
    fi
    await grep -qxF "[odd-app]" "$(rc)" || { fail "$desktop ($1): the service did not store Odd, App"; return; }
    bound_odd=$(settings)
    said=$(keys_run 1-3) && fail "$desktop ($1): korvu-scene-keys 1-3, Super+F2 held by Odd, App: ran: $said"
    said "korvu-scene-keys: Super+F2 is held by a shortcut whose names dbus-send cannot pass: odd-app act Odd, App Act "
    same "$desktop ($1): the settings after a refusal" "$bound_odd" "$(settings)"
    # Plasma 6's service keeps what it stored of an action it drops.
    service unregister string:odd-app string:act >/dev/null
    settle "$(rc)"
    for key in act _k_friendly_name; do
        "${session[@]}" "kwriteconfig$plasma" --file "$(rc)" --group odd-app --key "$key" --delete
    done
    same "$desktop ($1): the settings, Odd, App gone" "$(cat "$out/before")" "$(settings)" || return

    if [[ $1 == own ]]; then
        said=$("${session[@]}" PATH="$no_keys:$PATH" "$keys" 1 2>&1) &&
            fail "$desktop ($1): korvu-scene-keys 1 ran, the service telling no shortcut's keys: $said"
        same "$desktop ($1): the settings after a run whose reads of keys failed" "$(cat "$out/before")" \
            "$(settings)" || return
    fi

    said=$(keys_run 1-3 13) || fail "$desktop ($1): korvu-scene-keys 1-3 13: status $?: $said"
    ! declare -F relogin >/dev/null || relogin || return
    shortcut_set "$(scene_action 1)"
    shortcut_set "$(scene_action 2)" "$other"
    rm "$home/.local/share/$scenes_dir/korvu-scene-keys-13.desktop"
    said=$(keys_run 1-3 13) || fail "$desktop ($1): korvu-scene-keys 1-3 13, scenes changed: status $?: $said"
    said "Super+F1: scene 1's shortcut had been deleted in System Settings: it is set again"
    said "Super+F2: scene 2, as before"
    said "Super+Shift+F1: scene 13's desktop file had been removed: it is written again"
    same "$desktop ($1): scene 1's keys, deleted, once bound again" "$((0x10000000 + 0x01000030))" \
        "$(service shortcut "array:string:$(scene_action 1)" | awk '$1 == "int32" {print $2}')"
    same "$desktop ($1): scene 2's keys, changed, once bound again" "$other" \
        "$(service shortcut "array:string:$(scene_action 2)" | awk '$1 == "int32" {print $2}')"
    [[ -f $home/.local/share/$scenes_dir/korvu-scene-keys-13.desktop ]] ||
        fail "$desktop ($1): scene 13's desktop file, removed, was not written again"
    shortcut_set "$(scene_action 1)"
    "${session[@]}" "kwriteconfig$plasma" --file "$home/.local/share/$scenes_dir/korvu-scene-keys-3.desktop" \
        --group "Desktop Entry" --key Comment "Scene 3" ||
        fail "$desktop ($1): the menu editor's stand-in could not write scene 3's desktop file"
    said=$(keys_run --remove) || fail "$desktop ($1): korvu-scene-keys --remove, scenes changed: status $?: $said"
    said "Super+F1: scene 1's shortcut had been deleted in System Settings"
    said "Super+F2: scene 2's shortcut had been changed in System Settings: it goes all the same"
    said "Super+F3: scene 3 taken off"
    said "Super+Shift+F1: scene 13 taken off"
    [[ $1 != own ]] || said "Super+F1: given back to Own App's shortcut 'Own App'"
    same "$desktop ($1): the settings after --remove, scenes' shortcuts changed" "$(cat "$out/before")" \
        "$(settings)"
    [[ $1 == own ]] || return 0
    ! declare -F relogin >/dev/null || relogin || return
    press_until F1 test -e "$out/own" || fail "$desktop ($1): the user's own Super+F1 never fired, given back"
    rm -f "$out/own"

    said=$(keys_run 1) || fail "$desktop ($1): korvu-scene-keys 1: status $?: $said"
    ! declare -F relogin >/dev/null || relogin || return
    shortcut_set "$(scene_action 1)" "$other"
    shortcut_set "own-app.desktop,_launch,Own App,Own App" $((0x10000000 + 0x01000030))
    said=$(keys_run --remove) || fail "$desktop ($1): korvu-scene-keys --remove, Super+F1 given back meanwhile: $said"
    said "Super+F1: given back to Own App's shortcut 'Own App'"
    same "$desktop ($1): the settings after --remove, Super+F1 given back meanwhile" "$(cat "$out/before")" \
        "$(settings)"
}
