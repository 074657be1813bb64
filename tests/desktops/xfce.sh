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
    # A session bus, as a login gives one; xfconf's daemon starts on it.
    dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$out/bus" 4>"$out/bus.pid" ||
        { fail "no session bus"; return 1; }
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$out/bus")
    export DBUS_SESSION_BUS_ADDRESS
    xfsettingsd --disable-wm-check >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await owned org.xfce.SettingsDaemon || { fail "xfsettingsd did not start"; return 1; }
    paste_twice
}

# Whether NAME has an owner on the session bus.
owned()
{
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q 'boolean true'
}

stop_desktop_too()
{
    kill "$(cat "$out/bus.pid")" 2>/dev/null
    unset DBUS_SESSION_BUS_ADDRESS
}
