# shellcheck shell=bash disable=SC2034,SC2154
# Cinnamon: its own keybinding manager, in cinnamon itself, run on Xvfb in
# place of a window manager with software rendering, binds the custom
# shortcuts that gsettings stores in dconf, on a session bus of its own; it
# rereads them when their list changes. From a user who made a custom
# shortcut before, which must stay. Sourced by recipes.sh, whose helpers it
# uses.
# (Its variables are set and read by recipes.sh, which sources it.)
title=Cinnamon
x11=1
schema=org.cinnamon.desktop.keybindings

requires()
{
    needs cinnamon cinnamon
    needs_dconf_session
    gsettings list-keys "$schema" >/dev/null 2>&1 ||
        lacks "Cinnamon's schema $schema" cinnamon-desktop-data
}

start_desktop()
{
    start_dconf_session || return
    gsettings set "$schema" custom-list "['custom0']"
    # A login says what kind of session it is; Debian 13's window manager
    # will not start without that ("Unsupported session type").
    XDG_SESSION_TYPE=x11 LIBGL_ALWAYS_SOFTWARE=1 cinnamon --replace >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    # It says so once it has started, its keybindings included.
    await_for 60 grep -q 'Cinnamon took .* to start' "$out/desktop.log" ||
        { fail "cinnamon did not start"; return 1; }
    paste_twice
}

check_desktop()
{
    same "$desktop ($1): custom shortcuts" "['custom0', 'korvu-scene-1', 'korvu-scene-2', 'korvu-scene-3']" \
        "$(gsettings get "$schema" custom-list)"
}

stop_desktop_too()
{
    stop_dconf_session
}
