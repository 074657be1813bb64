# shellcheck shell=bash disable=SC2034,SC2154
# Xfce: its settings daemon, xfsettingsd, on a session bus of its own, owns
# the custom shortcuts, which xfconf stores; they apply at once. Sourced by
# recipes.sh, whose helpers it uses.
# (Its variables are set and read by recipes.sh, which sources it.)
title=Xfce
x11=1

requires()
{
    needs xfce4-settings xfsettingsd
    needs xfconf xfconf-query
    needs dbus-daemon dbus-daemon
    needs dbus-bin dbus-send
}

start_desktop()
{
    # xfconf's daemon starts on the session bus.
    start_session_bus || return
    xfsettingsd --disable-wm-check >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await owned org.xfce.SettingsDaemon || { fail "xfsettingsd did not start"; return 1; }
    paste_twice
}

stop_desktop_too()
{
    stop_session_bus
}
