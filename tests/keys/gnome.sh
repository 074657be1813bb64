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

# The paths in the list of custom shortcuts, one a line.
custom_paths()
{
    as_user gsettings get "$schema" custom-keybindings | grep -o "'[^']*'" | tr -d "'"
}

# Sets the list of custom shortcuts to PATHS. Usage: set_custom_paths PATH...
set_custom_paths()
{
    local list="" path
    for path; do list+="${list:+, }'$path'"; done
    as_user gsettings set "$schema" custom-keybindings "[$list]"
}

# The path of scene N's shortcut, told by what it runs.
scene_path()
{
    local path
    for path in $(custom_paths); do
        [[ $(as_user gsettings get "$schema.custom-keybinding:$path" command) == "'"*"/scene-key $1'" ]] &&
            echo "$path"
    done
}

# Deletes the custom shortcut at PATH as GNOME's Settings does: its keys
# reset, then its path taken out of the list.
settings_delete()
{
    local key path paths=()
    for key in name command binding; do
        as_user gsettings reset "$schema.custom-keybinding:$1" "$key"
    done
    for path in $(custom_paths); do
        [[ $path == "$1" ]] || paths+=("$path")
    done
    set_custom_paths "${paths[@]}"
}

# Adds a custom shortcut as GNOME's Settings does, at the first custom<N>
# that its list leaves free, and prints its path.
# Usage: settings_add NAME COMMAND BINDING
settings_add()
{
    local n=0 paths path
    paths=$(custom_paths)
    while grep -qxF "$base/custom$n/" <<<"$paths"; do n=$((n + 1)); done
    path=$base/custom$n/
    as_user gsettings set "$schema.custom-keybinding:$path" name "$1"
    as_user gsettings set "$schema.custom-keybinding:$path" command "$2"
    as_user gsettings set "$schema.custom-keybinding:$path" binding "$3"
    # shellcheck disable=SC2086 # paths hold no blank
    set_custom_paths $paths "$path"
    echo "$path"
}

# The settings, as settings prints them, but for the custom shortcuts,
# their list and entries, and sections left empty.
beside_custom()
{
    awk -v base="[${base#/}/" '
        /^\[/ {skip = index($0, base) == 1; header = $0; next}
        /^\// {skip = 0; header = ""}
        /^$/ || skip || /^custom-keybindings=/ {next}
        header != "" {print header; header = ""}
        {print}'
}

# A dconf database of the system's, as an administrator's
# /etc/dconf/db/*.d/locks make one, that locks KEY of the media keys'
# settings at VALUE; prints the profile that reads it after the user's own.
# Usage: media_keys_lock KEY VALUE
media_keys_lock()
{
    local lock=$scratch/dconf-lock-$1
    mkdir -p "$lock/db.d/locks"
    printf '[org/gnome/settings-daemon/plugins/media-keys]\n%s=%s\n' "$1" "$2" >"$lock/db.d/00-$1"
    echo "/org/gnome/settings-daemon/plugins/media-keys/$1" >"$lock/db.d/locks/00-$1"
    dconf compile "$lock/db" "$lock/db.d" || return
    printf 'user-db:user\nfile-db:%s\n' "$lock/db" >"$lock/profile"
    chmod -R a+rX "$lock"
    echo "$lock/profile"
}

# Binds scenes 1 to 3 and 13, for a case that follows.
bind_for()
{
    said=$(keys_run 1-3 13) || { fail "$desktop ($variant): korvu-scene-keys 1-3 13, for $1: status $?: $said"; return 1; }
}

# The performer's Settings meeting the scenes' shortcuts: one changed, one
# deleted, one deleted and its place taken by a shortcut of the
# performer's, which works while the scenes are bound and stays theirs;
# and GNOME's help locked by the system administrator.
extra_checks()
{
    local path gave profile mine count before
    gave="Super+F1: given back to GNOME's shortcut 'help' ($schema)"
    [[ $1 == own ]] && gave="Super+F1: given back to your custom shortcut 'own'"
    # From nothing bound, whatever the checks before left.
    said=$(keys_run --remove) || fail "$desktop ($1): --remove, before the Settings' cases: status $?: $said"
    before=$(settings)

    bind_for "a shortcut changed in Settings" || return
    path=$(scene_path 2)
    as_user gsettings set "$schema.custom-keybinding:$path" binding '<Super>F8'
    as_user gsettings set "$schema.custom-keybinding:$path" name 'intro'
    said=$(keys_run --remove) || fail "$desktop ($1): --remove, scene 2's shortcut changed in Settings: status $?: $said"
    same "$desktop ($1): the settings after --remove, scene 2's shortcut changed in Settings" "$before" "$(settings)"

    bind_for "a shortcut deleted in Settings" || return
    settings_delete "$(scene_path 1)"
    said=$(keys_run --remove) || fail "$desktop ($1): --remove, scene 1's shortcut deleted in Settings: status $?: $said"
    said "Super+F1: scene 1's shortcut was gone from the custom shortcuts (deleted in Settings?)"
    said "$gave"
    same "$desktop ($1): the settings after --remove, scene 1's shortcut deleted in Settings" "$before" "$(settings)"
    if [[ $1 == own ]]; then
        press_until F1 test -e "$out/own" ||
            fail "$desktop ($1): the user's own Super+F1 never fired after --remove, scene 1's shortcut deleted"
        rm -f "$out/own"
    fi

    # Refused where the system locks the help, or the list of custom
    # shortcuts: one line that says which, and nothing changed, no record
    # either; once the lock is lifted, the help goes back as it was.
    local key value locked
    for locked in \
        "help|['<Super>F1']|korvu-scene-keys: GNOME: Super+F1 is held by GNOME's shortcut 'help' ($schema), locked there by the system administrator (a dconf lock on /org/gnome/settings-daemon/plugins/media-keys/help): nothing changed" \
        "custom-keybindings|@as []|korvu-scene-keys: GNOME: the list of custom shortcuts ($schema custom-keybindings) is locked by the system administrator (a dconf lock on $base): nothing changed"; do
        IFS='|' read -r key value locked <<<"$locked"
        profile=$(media_keys_lock "$key" "$value") || { fail "$desktop ($1): no dconf database to lock $key in"; return; }
        said=$("${session[@]}" DCONF_PROFILE="$profile" "$keys" 1-3 13 2>&1) &&
            fail "$desktop ($1): korvu-scene-keys ran with $key locked: $said"
        same "$desktop ($1): what korvu-scene-keys said with $key locked" "$locked" "$said"
        same "$desktop ($1): the settings after a run refused for $key locked" "$before" "$(settings)"
    done
    bind_for "the lock lifted" || return
    said=$(keys_run --remove) || fail "$desktop ($1): --remove, the lock lifted: status $?: $said"
    same "$desktop ($1): the settings after --remove, the lock lifted" "$before" "$(settings)"

    # Last, as the user's list stays set: Settings adds a shortcut while
    # the scenes are bound, in the place of scene 1's, deleted.
    bind_for "a shortcut added in Settings" || return
    settings_delete "$(scene_path 1)"
    mine=$(settings_add mine "touch $out/mine" '<Super>F9')
    [[ -n $(scene_path 2) && -n $(scene_path 3) && -n $(scene_path 13) ]] ||
        fail "$desktop ($1): the scenes' shortcuts, once Settings added one: $(custom_paths)"
    press_until F9 test -e "$out/mine" || fail "$desktop ($1): the shortcut added in Settings never fired"
    rm -f "$out/mine"
    count=$(settled_count)
    press super F2
    await_scenes $((count + 1)) || fail "$desktop ($1): nothing arrived for Super+F2, once Settings added a shortcut"
    same "$desktop ($1): the scene for Super+F2, once Settings added a shortcut" 2 "$(arrived | tail -n 1)"
    said=$(keys_run --remove) || fail "$desktop ($1): --remove, a shortcut added in Settings: status $?: $said"
    said "$gave"
    same "$desktop ($1): the custom shortcuts after --remove, one added in Settings" \
        "$({ grep -m 1 '^custom-keybindings=' <<<"$before" | grep -o "'[^']*'" | tr -d "'"; echo "$mine"; })" \
        "$(custom_paths | sed '/^$/d')"
    same "$desktop ($1): the shortcut added in Settings, after --remove" \
        "binding='<Super>F9'"$'\n'"command='touch $out/mine'"$'\n'"name='mine'" "$(as_user dconf dump "$mine" | sed 1d)"
    same "$desktop ($1): the settings beside the custom shortcuts after --remove, one added in Settings" \
        "$(beside_custom <<<"$before")" "$(settings | beside_custom)"
    press_until F9 test -e "$out/mine" || fail "$desktop ($1): the shortcut added in Settings never fired after --remove"
    rm -f "$out/mine"
}

stop_desktop_too()
{
    [[ -z ${media_keys_pid-} ]] || end_process "$media_keys_pid"
    kill "$(cat "$out/bus.pid")" 2>/dev/null
    unset DBUS_SESSION_BUS_ADDRESS
}
