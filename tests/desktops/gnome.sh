# shellcheck shell=bash disable=SC2034,SC2154
# GNOME's custom shortcuts, stored with gsettings in dconf, run by its
# settings daemon's media-keys plugin, gsd-media-keys, through the key
# grabber GNOME Flashback gives it on X11, each on a session bus of its
# own; they apply at once. GNOME's own help holds Super+F1 until README's
# block frees it. From a user who made a custom shortcut before, which
# must stay. Sourced by recipes.sh, whose helpers it uses.
# (Its variables are set and read by recipes.sh, which sources it.)
title=GNOME
x11=1
schema=org.gnome.settings-daemon.plugins.media-keys
base=/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings
media_keys=/usr/libexec/gsd-media-keys

requires()
{
    needs_dconf_session
    gsettings list-keys "$schema" >/dev/null 2>&1 ||
        lacks "GNOME's schema $schema" gnome-settings-daemon-common
    [[ -x $media_keys ]] || lacks "$media_keys" gnome-settings-daemon
    needs gnome-flashback gnome-flashback
}

start_desktop()
{
    start_dconf_session || return
    gsettings set "$schema" custom-keybindings "['$base/custom0/']"
    gnome-flashback >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await owned org.gnome.Shell || { fail "gnome-flashback did not start"; return 1; }
    "$media_keys" >"$out/media-keys.log" 2>&1 &
    media_keys_pid=$!
    await owned org.gnome.SettingsDaemon.MediaKeys || { fail "gsd-media-keys did not start"; return 1; }
    paste_twice
}

check_desktop()
{
    same "$desktop ($1): GNOME's help, after the block" "['']" "$(gsettings get "$schema" help)"
    same "$desktop ($1): custom shortcuts" \
        "['$base/custom0/', '$base/korvu-scene-1/', '$base/korvu-scene-2/', '$base/korvu-scene-3/']" \
        "$(gsettings get "$schema" custom-keybindings)"
}

stop_desktop_too()
{
    kill "$media_keys_pid" 2>/dev/null
    wait "$media_keys_pid" 2>/dev/null
    stop_dconf_session
}
