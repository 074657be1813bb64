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
    await_shortcuts || { fail "xfsettingsd never ran a shortcut"; return 1; }
    paste_twice
}

# xfsettingsd takes up its shortcuts a while after it owns its name, and a
# change made meanwhile may pass it by (seen in CI: Super+F1 unanswered for
# 20 s). A session's runs long before a block is pasted: the test waits for
# one of its own shortcuts to answer, set anew for each try, then removes it.
await_shortcuts()
{
    local i probe='/commands/custom/<Super>F12'
    for ((i = 0; i < 20; i++)); do
        xfconf-query -c xfce4-keyboard-shortcuts -n -t string -p "$probe" -s "touch $out/ready.$i"
        press super F12
        await_for 1 compgen -G "$out/ready.*" >/dev/null && break
    done
    xfconf-query -c xfce4-keyboard-shortcuts -p "$probe" -r
    compgen -G "$out/ready.*" >/dev/null && rm -f "$out"/ready.*
}

stop_desktop_too()
{
    stop_session_bus
}
