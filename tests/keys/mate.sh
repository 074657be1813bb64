# shellcheck shell=bash disable=SC2034,SC2154
# MATE: its settings daemon's keybindings plugin, on a session bus of the
# user's, runs the custom shortcuts that gsettings stores in dconf.
# korvu-scene-keys refuses root, so as root the session runs as nobody. The
# user's own: a custom shortcut on <Mod4>F1, and the settings daemon's
# calculator key moved to <Super>F2. Sourced by keys.sh, whose helpers it
# uses.
x11=1
as_nobody=1
writers=(dconf)
relocatable=org.mate.control-center.keybinding
dir=/org/mate/desktop/keybindings
media=org.mate.SettingsDaemon.plugins.media-keys
# Debian 12 puts the daemon on PATH, 13 in libexec.
daemon=$(command -v mate-settings-daemon || echo /usr/libexec/mate-settings-daemon)

requires()
{
    [[ -x $daemon ]] || lacks mate-settings-daemon mate-settings-daemon
    needs libglib2.0-bin gsettings
    needs dconf-cli dconf
    # Without dconf, gsettings keeps what it is told to itself.
    [[ -e /usr/share/dbus-1/services/ca.desrt.dconf.service ]] || lacks "dconf's service" dconf-service
    needs dbus-daemon dbus-daemon
    needs dbus-bin dbus-send
    gsettings list-keys "$relocatable" >/dev/null 2>&1 ||
        lacks "MATE's schema $relocatable" mate-control-center-common
}

# gsettings as the user, in the session.
user_gsettings()
{
    "${session[@]}" gsettings "$@"
}

# Whether NAME has an owner on the user's bus, asked as the user: the bus
# lets in no other.
users_owned()
{
    "${session[@]}" dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q 'boolean true'
}

start_desktop()
{
    local own=$relocatable:/org/mate/desktop/keybindings/custom0/
    "${session[@]}" dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$out/bus" 4>"$out/bus.pid" ||
        { fail "no session bus"; return 1; }
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$out/bus")
    export DBUS_SESSION_BUS_ADDRESS XDG_CURRENT_DESKTOP=MATE GSETTINGS_BACKEND=dconf
    if [[ $1 == own ]]; then
        user_gsettings set "$own" name mine
        user_gsettings set "$own" action "$own_command"
        user_gsettings set "$own" binding '<Mod4>F1'
        user_gsettings set "$media" calculator '<Super>F2'
    fi
    "${session[@]}" "$daemon" >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await users_owned org.mate.SettingsDaemon || { fail "mate-settings-daemon did not start"; return 1; }
}

# Where korvu-scene-keys may write: the rest the daemon writes as it
# pleases (its accessibility plugin, a while after it starts).
settings()
{
    local dir
    for dir in /org/mate/desktop/keybindings/ /org/mate/marco/ /org/mate/settings-daemon/plugins/media-keys/; do
        echo "$dir"
        "${session[@]}" dconf dump "$dir"
    done
    kept_files
}

# Scene 1's shortcut as the Control Center lists it, and the user's, off
# the key.
check_desktop()
{
    [[ $1 == fresh ]] && check_no_bus
    # Named as the Control Center names a new one, the first custom<N> free.
    local entry=custom0
    [[ $1 == own ]] && entry=custom1
    same "$desktop ($1): scene 1's shortcut" "'korvu scene 1' '<Mod4>F1'" \
        "$(user_gsettings get "$relocatable:$dir/$entry/" name) $(user_gsettings get "$relocatable:$dir/$entry/" binding)"
    if [[ $1 == own ]]; then
        same "$desktop ($1): the user's shortcut's key" "''" \
            "$(user_gsettings get "$relocatable:/org/mate/desktop/keybindings/custom0/" binding)"
        same "$desktop ($1): the calculator's key" "'disabled'" "$(user_gsettings get "$media" calculator)"
    fi
}

stop_desktop_too()
{
    kill "$(cat "$out/bus.pid")" 2>/dev/null
    unset DBUS_SESSION_BUS_ADDRESS GSETTINGS_BACKEND
}

# The Control Center's Keyboard Shortcuts, as it changes the settings: add
# NAME ACTION KEY makes a custom shortcut in the first directory custom<N>
# that dconf does not list, and prints its name; remove NAME resets the
# shortcut's directory.
# Usage: control_center add NAME ACTION KEY | remove NAME
control_center()
{
    local i subdirs
    if [[ $1 == remove ]]; then
        "${session[@]}" dconf reset -f "$dir/$2/"
        return
    fi
    subdirs=$("${session[@]}" dconf list "$dir/")
    for ((i = 0; ; i++)); do
        grep -qxF "custom$i/" <<<"$subdirs" || break
    done
    user_gsettings set "$relocatable:$dir/custom$i/" name "$2" &&
        user_gsettings set "$relocatable:$dir/custom$i/" action "$3" &&
        user_gsettings set "$relocatable:$dir/custom$i/" binding "$4" && echo "custom$i"
}

# The name of scene N's custom shortcut, found by what it runs.
scene_entry()
{
    local name
    for name in $("${session[@]}" dconf list "$dir/" | tr -d /); do
        [[ $(user_gsettings get "$relocatable:$dir/$name/" action) == *"/scene-key $1'" ]] && echo "$name"
    done
}

# While scenes are bound, the performer adds a custom shortcut in the
# Control Center, changes a scene's key there, makes another scene's run
# a command of theirs and deletes a third's; --remove then says so, gives
# back what each scene took, and leaves the performer's shortcuts with
# them.
control_center_meanwhile()
{
    local before added scene13 want=custom4
    # From the performer's own settings, whatever the checks before left.
    said=$(keys_run --remove) || { fail "$desktop ($1): korvu-scene-keys --remove: status $?: $said"; return; }
    before=$(settings)
    said=$(keys_run 1-3 13) || { fail "$desktop ($1): korvu-scene-keys 1-3 13: status $?: $said"; return; }
    [[ $1 == own ]] && want=custom5
    added=$(control_center add added "touch $out/added" '<Mod4>F5') ||
        fail "$desktop ($1): the Control Center could not add a shortcut while scenes were bound"
    same "$desktop ($1): the shortcut the Control Center added" "$want" "$added"
    rm -f "$out/added"
    press_until F5 test -e "$out/added" ||
        fail "$desktop ($1): the shortcut added in the Control Center never ran while scenes were bound"
    user_gsettings set "$relocatable:$dir/$(scene_entry 2)/" binding '<Mod4>F6'
    scene13=$(scene_entry 13)
    user_gsettings set "$relocatable:$dir/$scene13/" action "touch $out/edited"
    control_center remove "$(scene_entry 1)"

    said=$(keys_run --remove) || fail "$desktop ($1): --remove, scene 1's shortcut deleted: status $?: $said"
    said "Super+F1: scene 1's shortcut was gone from MATE's custom shortcuts (deleted in the Control Center?)"
    said "Super+F2: scene 2 taken off"
    said "Super+Shift+F1: scene 13's shortcut, $scene13, runs another command now (changed in the Control Center?): it stays as it is"
    same "$desktop ($1): scene 13's shortcut, the performer's now, after --remove" "'touch $out/edited'" \
        "$(user_gsettings get "$relocatable:$dir/$scene13/" action)"
    [[ $1 == own ]] && said "Super+F1: given back to your custom shortcut 'mine' on '<Mod4>F1'"
    same "$desktop ($1): the added shortcut after --remove" "'added' 'touch $out/added' '<Mod4>F5'" \
        "$(user_gsettings get "$relocatable:$dir/$added/" name) $(user_gsettings get "$relocatable:$dir/$added/" action) $(
            user_gsettings get "$relocatable:$dir/$added/" binding)"
    rm -f "$out/added"
    press_until F5 test -e "$out/added" || fail "$desktop ($1): the added shortcut never ran after --remove"
    if [[ $1 == own ]]; then
        rm -f "$out/own"
        press_until F1 test -e "$out/own" || fail "$desktop ($1): the user's own Super+F1 never fired after --remove"
    fi
    # Once the performer has taken theirs away again, nothing of the
    # scenes' is left.
    control_center remove "$added"
    control_center remove "$scene13"
    same "$desktop ($1): the settings, the performer's shortcut taken away" "$before" "$(settings)"
}

# A key the system locks (a dconf lock, here a database of the test's
# own) refuses the run in one line, naming it, and leaves no record.
locked_refused()
{
    local before lock=$out/locked.d key=/org/mate/settings-daemon/plugins/media-keys/calculator
    mkdir -p "$lock/locks"
    printf '[org/mate/settings-daemon/plugins/media-keys]\ncalculator=%s\n' "'<Super>F2'" >"$lock/keys"
    echo "$key" >"$lock/locks/keys"
    dconf compile "$out/locked.db" "$lock" || { fail "dconf compile"; return; }
    printf 'user-db:user\nfile-db:%s\n' "$out/locked.db" >"$out/locked.profile"
    chmod 644 "$out/locked.db" "$out/locked.profile"
    before=$(settings)
    said=$("${session[@]}" DCONF_PROFILE="$out/locked.profile" "$keys" 1-3 2>&1) &&
        fail "$desktop: korvu-scene-keys bound a key the system locks: $said"
    same "$desktop: what a locked key's refusal said" \
        "korvu-scene-keys: $key: locked by the system's dconf settings (a lock under /etc/dconf): nothing changed" \
        "$(grep -v '^Super+' <<<"$said")"
    same "$desktop: the settings after a locked key's refusal" "$before" "$(settings)"
    said=$(keys_run --remove) || fail "$desktop: --remove after a refusal: status $?: $said"
    same "$desktop: the settings after --remove, after a refusal" "$before" "$(settings)"
}

# A scene bound by an earlier version, under a name of its own
# (korvu-scene-1): a new run names it custom<N>, as the Control Center
# names a new shortcut, and --remove takes it away.
renamed()
{
    local before want=custom0 entry=$relocatable:$dir/korvu-scene-1/
    said=$(keys_run --remove) || { fail "$desktop ($1): korvu-scene-keys --remove: status $?: $said"; return; }
    before=$(settings)
    [[ $1 == own ]] && want=custom1
    user_gsettings set "$entry" name 'korvu scene 1'
    user_gsettings set "$entry" action "$KORVU_KEYS_PREFIX/libexec/korvu-scene/scene-key 1"
    user_gsettings set "$entry" binding '<Mod4>F1'
    said=$(keys_run 1) || fail "$desktop ($1): korvu-scene-keys 1, bound by an earlier version: status $?: $said"
    said "Super+F1: scene 1, as before"
    same "$desktop ($1): scene 1's shortcut, bound by an earlier version, after a run" "'<Mod4>F1' " \
        "$(user_gsettings get "$relocatable:$dir/$want/" binding) $("${session[@]}" dconf list "${entry#*:}")"
    said=$(keys_run --remove) || fail "$desktop ($1): --remove, after a rename: status $?: $said"
    said "Super+F1: scene 1 taken off"
    same "$desktop ($1): the settings after --remove, after a rename" "$before" "$(settings)"
}

# A state directory that cannot be made refuses the run in one line that
# names it, and nothing changes.
state_unwritable()
{
    local before state=$home/.local/state
    "${session[@]}" mkdir -p "$state" && "${session[@]}" chmod 555 "$state"
    before=$(settings)
    said=$(keys_run 1-3) && fail "$desktop: korvu-scene-keys ran with no state directory to be made: $said"
    same "$desktop: what a run said, its state directory unwritable" \
        "korvu-scene-keys: $state/korvu-scene-keys: Permission denied: nothing changed" "$said"
    same "$desktop: the settings after a run with its state directory unwritable" "$before" "$(settings)"
    "${session[@]}" chmod 755 "$state" && "${session[@]}" rm -r "$home/.local"
}

extra_checks()
{
    control_center_meanwhile "$1"
    renamed "$1"
    # The driver cuts runs short from the user's own settings; from a
    # fresh user's, every shortcut is new, and goes back by reset.
    [[ $1 == fresh ]] && cut_short 1
    if [[ $1 == own ]]; then
        locked_refused
        state_unwritable
    fi
}
