# shellcheck shell=bash disable=SC2034,SC2154
# GNOME Flashback on X11: gsd-media-keys runs the custom shortcuts that
# dconf stores, through the key grabber gnome-flashback gives it, both on a
# session bus of the user's. korvu-scene-keys refuses root, so as root the
# session runs as nobody. A fresh user has GNOME's help on Super+F1 at its
# default; the user's own has a custom shortcut of theirs there, the help
# off it, and GNOME's window manager shortcuts on Super+F3 and
# Super+Shift+F1 in other spellings. Sourced by keys.sh, whose helpers it uses.
x11=1
as_nobody=1
schema=org.gnome.settings-daemon.plugins.media-keys
base=/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings
wm=org.gnome.desktop.wm.keybindings
media_keys=/usr/libexec/gsd-media-keys
# What changes its settings, for keys.sh to cut a run short at.
writers=(gsettings dconf)

# What GNOME's settings and its media keys' daemon need, in either session.
gnome_requires()
{
    needs libglib2.0-bin gsettings
    needs dconf-cli dconf
    # Without dconf, gsettings keeps what it is told to itself.
    [[ -e /usr/share/dbus-1/services/ca.desrt.dconf.service ]] || lacks "dconf's service" dconf-service
    needs dbus-daemon dbus-daemon
    needs dbus-bin dbus-send
    gsettings list-keys "$schema" >/dev/null 2>&1 || lacks "GNOME's schema $schema" gnome-settings-daemon-common
    [[ -x $media_keys ]] || lacks "$media_keys" gnome-settings-daemon
}

requires()
{
    gnome_requires
    needs gnome-flashback gnome-flashback
}

# gsettings and dconf as the user, in the session.
as_user()
{
    "${session[@]}" "$@"
}

# Whether NAME has an owner on the user's bus, asked as the user: the bus
# lets in no other.
users_owned()
{
    as_user dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q 'boolean true'
}

# The user's bus, as a login starts it: dconf's service starts on it, and
# tells its readers of a change in the user's runtime directory. For own,
# the user's settings are made first.
start_user_bus()
{
    "${session[@]}" dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$out/bus" 4>"$out/bus.pid" ||
        { fail "no session bus"; return 1; }
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$out/bus")
    export DBUS_SESSION_BUS_ADDRESS
    if [[ $1 == own ]]; then
        local own=$schema.custom-keybinding:$base/custom0/
        as_user gsettings set "$own" name "own"
        as_user gsettings set "$own" command "$own_command"
        as_user gsettings set "$own" binding "<Super>F1"
        as_user gsettings set "$schema" custom-keybindings "['$base/custom0/']"
        # As GNOME's Settings leaves them when the user gives Super+F1 to a
        # shortcut of theirs: else the help takes it from them as often as not.
        as_user gsettings set "$schema" help "['']"
        as_user gsettings set "$wm" switch-to-workspace-3 "['<mod4>f3', '<Control><Alt>3']"
        as_user gsettings set "$wm" move-to-workspace-1 "['<Super><Shift>F1']"
    fi
}

# gsd-media-keys, once the shell it grabs its keys through runs.
start_media_keys()
{
    "${session[@]}" "$media_keys" >"$out/media-keys.log" 2>&1 &
    media_keys_pid=$!
    await users_owned org.gnome.SettingsDaemon.MediaKeys || { fail "gsd-media-keys did not start"; return 1; }
}

start_desktop()
{
    start_user_bus "$1" || return
    export XDG_CURRENT_DESKTOP=GNOME-Flashback:GNOME
    "${session[@]}" gnome-flashback >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await users_owned org.gnome.Shell || { fail "gnome-flashback did not start"; return 1; }
    start_media_keys
}

settings()
{
    as_user dconf dump /
    kept_files
}

check_desktop()
{
    local help=/org/gnome/settings-daemon/plugins/media-keys/help got
    same "$desktop ($1): GNOME's help, while the scenes are bound" "['']" "$(as_user gsettings get "$schema" help)"
    # Named as GNOME's Settings names the user's, the first numbers free.
    local first=0
    [[ $1 == own ]] && first=1
    same "$desktop ($1): the custom shortcuts" \
        "$( ((first)) && echo "'$base/custom0/', ")'$base/custom$first/', '$base/custom$((first + 1))/', '$base/custom$((first + 2))/', '$base/custom$((first + 3))/'" \
        "$(as_user gsettings get "$schema" custom-keybindings | tr -d '[]')"
    # What the first run said, kept by keys.sh.
    local line took=("Super+F1: taken from GNOME's shortcut 'help' ($schema)")
    [[ $1 == own ]] && took=("Super+F3: taken from GNOME's shortcut 'switch-to-workspace-3' ($wm)"
        "Super+Shift+F1: taken from GNOME's shortcut 'move-to-workspace-1' ($wm)")
    for line in "${took[@]}"; do
        grep -qxF "$line; korvu-scene-keys --remove gives it back" <<<"$said" ||
            fail "$desktop ($1): korvu-scene-keys did not say [$line]: $said"
    done
    if [[ $1 == own ]]; then
        same "$desktop ($1): the user's own shortcut, while scene 1 is bound" "''" \
            "$(as_user gsettings get "$schema.custom-keybinding:$base/custom0/" binding)"
        same "$desktop ($1): the window manager's shortcuts, while the scenes are bound" \
            $'[\'<Control><Alt>3\']\n@as []' \
            "$(as_user gsettings get "$wm" switch-to-workspace-3; as_user gsettings get "$wm" move-to-workspace-1)"
        return
    fi
    # Outside the session, and where gsettings would keep what it is told
    # to itself, it says why in one line and changes nothing.
    as_user dconf dump / >"$out/bound-now"
    got=$(as_user env -u DBUS_SESSION_BUS_ADDRESS "$keys" 4 2>&1) &&
        fail "$desktop: korvu-scene-keys ran without a session bus: $got"
    [[ $got == "korvu-scene-keys: GNOME: no session bus"*": nothing changed" ]] ||
        fail "$desktop: without a session bus, korvu-scene-keys said: $got"
    got=$(as_user env GSETTINGS_BACKEND=memory "$keys" 4 2>&1) &&
        fail "$desktop: korvu-scene-keys ran with gsettings's memory backend: $got"
    (($(wc -l <<<"$got") == 1)) || fail "$desktop: with gsettings's memory backend, korvu-scene-keys said: $got"
    same "$desktop: the settings after the refused runs" "$(cat "$out/bound-now")" "$(as_user dconf dump /)"
    [[ -n $(as_user dconf read "$help") ]] || fail "$desktop: help is at its default while scene 1 is bound"
}

stop_desktop_too()
{
    [[ -z ${media_keys_pid-} ]] || end_process "$media_keys_pid"
    kill "$(cat "$out/bus.pid")" 2>/dev/null
    unset DBUS_SESSION_BUS_ADDRESS
}
