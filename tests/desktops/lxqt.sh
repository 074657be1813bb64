# shellcheck shell=bash disable=SC2034,SC2154
# LXQt: its global shortcut daemon, lxqt-globalkeysd, on a session bus of
# its own, owns the shortcuts, and README's block changes them through it
# over D-Bus; they apply at once, and it stores them. From a fresh user,
# and from one whose own file binds Super+F1 to something else, which must
# give way, and another key, which must stay. Sourced by recipes.sh, whose
# helpers it uses.
# (Its variables are set and read by recipes.sh, which sources it.)
title=LXQt
x11=1
variants=(none own)

requires()
{
    needs lxqt-globalkeys lxqt-globalkeysd
    needs libglib2.0-bin gdbus
    needs dbus-daemon dbus-daemon
    needs dbus-bin dbus-send
}

start_desktop()
{
    if [[ $1 == own ]]; then
        mkdir -p "$home/.config/lxqt"
        cat >"$home/.config/lxqt/globalkeyshortcuts.conf" <<'END'
[Meta%2BF1.1]
Comment=a terminal
Enabled=true
Exec=xterm

[Control%2BAlt%2BT.2]
Comment=QTerminal
Enabled=true
Exec=qterminal
END
    fi
    start_session_bus || return
    lxqt-globalkeysd >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await owned org.lxqt.global_key_shortcuts || { fail "lxqt-globalkeysd did not start"; return 1; }
    paste_twice
}

# Whether the daemon's file holds COUNT shortcuts for Super+F1 to F3.
# shellcheck disable=SC2317 # called through await
stored()
{
    (($(grep -c '^\[Meta%2BF[123]\.' "$home/.config/lxqt/globalkeyshortcuts.conf") == $1))
}

# The daemon stored the three, once each, and kept the user's other key.
check_desktop()
{
    await stored 3 || fail "$desktop ($1): the stored shortcuts for Super+F1 to F3:" \
        "$(grep -A 3 '^\[Meta' "$home/.config/lxqt/globalkeyshortcuts.conf")"
    [[ $1 != own ]] || grep -q '^\[Control%2BAlt%2BT\.' "$home/.config/lxqt/globalkeyshortcuts.conf" ||
        fail "$desktop ($1): the user's Control+Alt+T is gone"
}

stop_desktop_too()
{
    stop_session_bus
}
