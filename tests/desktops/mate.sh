# shellcheck shell=bash disable=SC2034,SC2154
# MATE: its settings daemon's keybindings plugin, on a session bus of its
# own, owns the custom shortcuts, which gsettings stores in dconf; they
# apply at once. Sourced by recipes.sh, whose helpers it uses.
# (Its variables are set and read by recipes.sh, which sources it.)
title=MATE
x11=1
relocatable=org.mate.control-center.keybinding

requires()
{
    needs mate-settings-daemon mate-settings-daemon
    needs libglib2.0-bin gsettings
    gsettings list-keys "$relocatable" >/dev/null 2>&1 ||
        lacks "MATE's schema $relocatable" mate-control-center-common
    # Without dconf, gsettings keeps what it is told to itself.
    [[ -e /usr/share/dbus-1/services/ca.desrt.dconf.service ]] || lacks "dconf's service" dconf-service
    needs dbus-daemon dbus-daemon
    needs dbus-bin dbus-send
}

start_desktop()
{
    # dconf's service starts on the session bus, and tells its readers of a
    # change in the runtime directory it is given, which must be theirs.
    export XDG_RUNTIME_DIR=$run GSETTINGS_BACKEND=dconf
    start_session_bus || return
    mate-settings-daemon >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await owned org.mate.SettingsDaemon || { fail "mate-settings-daemon did not start"; return 1; }
    paste_twice
}

# Each shortcut as the Control Center lists it.
check_desktop()
{
    local n key
    for n in 1 2 3; do
        key=$relocatable:/org/mate/desktop/keybindings/korvu-scene-$n/
        same "$desktop ($1): scene $n's shortcut" "'korvu scene $n' '<Mod4>F$n'" \
            "$(gsettings get "$key" name) $(gsettings get "$key" binding)"
    done
}

stop_desktop_too()
{
    stop_session_bus
    unset GSETTINGS_BACKEND XDG_RUNTIME_DIR
}
