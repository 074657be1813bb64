# shellcheck shell=bash disable=SC2034,SC2154
# MATE: its settings daemon's keybindings plugin, on a session bus of the
# user's, runs the custom shortcuts that gsettings stores in dconf.
# korvu-scene-keys refuses root, so as root the session runs as nobody. The
# user's own: a custom shortcut on <Mod4>F1, and the settings daemon's
# calculator key moved to <Super>F2. Sourced by keys.sh, whose helpers it
# uses.
x11=1
as_nobody=1
relocatable=org.mate.control-center.keybinding
media=org.mate.SettingsDaemon.plugins.media-keys
# Debian 12 puts the daemon on PATH, 13 in libexec.
daemon=$(command -v mate-settings-daemon || echo /usr/libexec/mate-settings-daemon)

requires()
{
    [[ -x $daemon ]] || lacks mate-settings-daemon mate-settings-daemon
    needs libglib2.0-bin gsettings
    needs dconf-cli dconf
    # Without dconf, gsettings keeps what it is told to itself.
    [[ -e /usr/share/dbus-1/services/ca.desrt.dconf.service ]] || lacks "dconf's service" dconf-service
    needs dbus-daemon dbus-daemon
    needs dbus-bin dbus-send
    gsettings list-keys "$relocatable" >/dev/null 2>&1 ||
        lacks "MATE's schema $relocatable" mate-control-center-common
}

# gsettings as the user, in the session.
user_gsettings()
{
    "${session[@]}" gsettings "$@"
}

# Whether NAME has an owner on the user's bus, asked as the user: the bus
# lets in no other.
users_owned()
{
    "${session[@]}" dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q 'boolean true'
}

start_desktop()
{
    local own=$relocatable:/org/mate/desktop/keybindings/custom0/
    "${session[@]}" dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$out/bus" 4>"$out/bus.pid" ||
        { fail "no session bus"; return 1; }
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$out/bus")
    export DBUS_SESSION_BUS_ADDRESS XDG_CURRENT_DESKTOP=MATE GSETTINGS_BACKEND=dconf
    if [[ $1 == own ]]; then
        user_gsettings set "$own" name mine
        user_gsettings set "$own" action "$own_command"
        user_gsettings set "$own" binding '<Mod4>F1'
        user_gsettings set "$media" calculator '<Super>F2'
    fi
    "${session[@]}" "$daemon" >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await users_owned org.mate.SettingsDaemon || { fail "mate-settings-daemon did not start"; return 1; }
}

# Where korvu-scene-keys may write: the rest the daemon writes as it
# pleases (its accessibility plugin, a while after it starts).
settings()
{
    local dir
    for dir in /org/mate/desktop/keybindings/ /org/mate/marco/ /org/mate/settings-daemon/plugins/media-keys/; do
        echo "$dir"
        "${session[@]}" dconf dump "$dir"
    done
    kept_files
}

# Scene 1's shortcut as the Control Center lists it, and the user's, off
# the key.
check_desktop()
{
    [[ $1 == fresh ]] && check_no_bus
    same "$desktop ($1): scene 1's shortcut" "'korvu scene 1' '<Mod4>F1'" \
        "$(user_gsettings get "$relocatable:/org/mate/desktop/keybindings/korvu-scene-1/" name) $(
            user_gsettings get "$relocatable:/org/mate/desktop/keybindings/korvu-scene-1/" binding)"
    if [[ $1 == own ]]; then
        same "$desktop ($1): the user's shortcut's key" "''" \
            "$(user_gsettings get "$relocatable:/org/mate/desktop/keybindings/custom0/" binding)"
        same "$desktop ($1): the calculator's key" "'disabled'" "$(user_gsettings get "$media" calculator)"
    fi
}

stop_desktop_too()
{
    kill "$(cat "$out/bus.pid")" 2>/dev/null
    unset DBUS_SESSION_BUS_ADDRESS GSETTINGS_BACKEND
}
