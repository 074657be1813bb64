# shellcheck shell=bash disable=SC2034,SC2154
# MATE: its settings daemon's keybindings plugin, on a session bus of its
# own, owns the custom shortcuts, which gsettings stores in dconf; they
# apply at once. Sourced by recipes.sh, whose helpers it uses.
# (Its variables are set and read by recipes.sh, which sources it.)
title=MATE
x11=1
relocatable=org.mate.control-center.keybinding
# Debian 12 puts the daemon on PATH, 13 in libexec.
daemon=$(command -v mate-settings-daemon || echo /usr/libexec/mate-settings-daemon)

requires()
{
    [[ -x $daemon ]] || lacks mate-settings-daemon mate-settings-daemon
    needs_dconf_session
    gsettings list-keys "$relocatable" >/dev/null 2>&1 ||
        lacks "MATE's schema $relocatable" mate-control-center-common
}

start_desktop()
{
    start_dconf_session || return
    "$daemon" >"$out/desktop.log" 2>&1 &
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
    stop_dconf_session
}
