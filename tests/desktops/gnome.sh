# shellcheck shell=bash disable=SC2034,SC2154
# GNOME's custom shortcuts, stored with gsettings: the stored commands are
# launched through GLib, as its settings daemon launches a custom shortcut.
# Sourced by recipes.sh, whose helpers it uses.
# (Its variables are set and read by recipes.sh, which sources it.)
title=GNOME
pressed=0
schema=org.gnome.settings-daemon.plugins.media-keys
base=/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings

requires()
{
    needs libglib2.0-bin gsettings
    gsettings list-keys "$schema" >/dev/null 2>&1 ||
        lacks "GNOME's schema $schema" gnome-settings-daemon-common
    python=""
    local candidate
    for candidate in python3 /usr/bin/python3; do
        if "$candidate" -c 'import gi; gi.require_version("Gio", "2.0")' 2>/dev/null; then
            python=$candidate
            break
        fi
    done
    [[ -n $python ]] || lacks "python3 with GLib's introspection (gi)" python3-gi
}

store_recipe()
{
    # A settings store of the test's own, with a shortcut the user made before.
    export GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME=$home/.config
    gsettings set "$schema" custom-keybindings "['$base/custom0/']"
    paste_twice
}

# What Super+F1 to F3 run, into $out/commands.
stored_commands()
{
    local n key got
    for n in 1 2 3; do
        key=$schema.custom-keybinding:$base/korvu-scene-$n/
        same "scene $n binding" "'<Super>F$n'" "$(gsettings get "$key" binding)"
        got=$(gsettings get "$key" command)
        eval "printf '%s\n' $got"
    done >"$out/commands"
}

check_stored()
{
    # GNOME's own Super+F1, its help's, would take the key.
    same "GNOME's help, after the block" "['']" "$(gsettings get "$schema" help)"
    same "custom shortcuts" "['$base/custom0/', '$base/korvu-scene-1/', '$base/korvu-scene-2/', '$base/korvu-scene-3/']" \
        "$(gsettings get "$schema" custom-keybindings)"
    # GNOME runs no shell: the line with || needs one.
    same "$desktop ($1): what Super+F1 to F3 run" "$(sed "3s/.*/sh -c '&'/" <<<"$bindings")" "$2"
}

# Makes an application of the command with GLib and launches it, which
# splits it as a shell would but runs no shell.
launch()
{
    "$python" -c 'import sys, gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
app = Gio.AppInfo.create_from_commandline(sys.argv[1], None, Gio.AppInfoCreateFlags.NONE)
app.launch([], None)' "$1"
}
