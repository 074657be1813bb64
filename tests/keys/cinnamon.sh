# shellcheck shell=bash disable=SC2034,SC2154
# Cinnamon: its own keybinding manager, in cinnamon itself, run on Xvfb in
# place of a window manager with software rendering, binds the custom
# shortcuts that gsettings stores in dconf, on a session bus of the user's;
# it rereads them when their list changes. korvu-scene-keys refuses root,
# so as root the session runs as nobody. The user's own: a custom shortcut
# on Super+F1 and Super+F3 beside another key, and a window manager key of
# Cinnamon's on <Mod4>F2 beside another. Sourced by keys.sh, whose helpers
# it uses.
x11=1
as_nobody=1
# emptied: a user who took out every custom shortcut they had made, which
# leaves an empty list set.
variants=(emptied fresh own)
schema=org.cinnamon.desktop.keybindings
custom=$schema.custom-keybinding:/org/cinnamon/desktop/keybindings/custom-keybindings

requires()
{
    needs cinnamon cinnamon
    needs libglib2.0-bin gsettings
    needs dconf-cli dconf
    # Without dconf, gsettings keeps what it is told to itself.
    [[ -e /usr/share/dbus-1/services/ca.desrt.dconf.service ]] || lacks "dconf's service" dconf-service
    needs dbus-daemon dbus-daemon
    gsettings list-keys "$schema" >/dev/null 2>&1 ||
        lacks "Cinnamon's schema $schema" cinnamon-desktop-data
}

# gsettings as the user, in the session.
user_gsettings()
{
    "${session[@]}" gsettings "$@"
}

start_desktop()
{
    "${session[@]}" dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$out/bus" 4>"$out/bus.pid" ||
        { fail "no session bus"; return 1; }
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$out/bus")
    export DBUS_SESSION_BUS_ADDRESS XDG_CURRENT_DESKTOP=X-Cinnamon GSETTINGS_BACKEND=dconf
    if [[ $1 == own ]]; then
        user_gsettings set "$custom/custom0/" name mine
        user_gsettings set "$custom/custom0/" command "$own_command"
        user_gsettings set "$custom/custom0/" binding "['<Alt>F12', '<Super>F1', '<Mod4>F3']"
        user_gsettings set "$schema" custom-list "['custom0']"
        user_gsettings set "$schema.wm" switch-to-workspace-2 "['<Mod4>F2', '<Control>F2']"
    fi
    [[ $1 == emptied ]] && user_gsettings set "$schema" custom-list "@as []"
    # A login says what kind of session it is; Debian 13's window manager
    # will not start without that ("Unsupported session type").
    "${session[@]}" XDG_SESSION_TYPE=x11 LIBGL_ALWAYS_SOFTWARE=1 cinnamon --replace >"$out/desktop-$1.log" 2>&1 &
    desktop_pid=$!
    # It says so once it has started, its keybindings included.
    await_for 60 grep -q "Cinnamon took .* to start" "$out/desktop-$1.log" ||
        { fail "cinnamon did not start"; return 1; }
    # Its applets load after; on two busy cores a key pressed meanwhile has
    # crashed it.
    settle "$out/desktop-$1.log"
    kill -0 "$desktop_pid" 2>/dev/null || { fail "cinnamon ended as it started"; return 1; }
    await_shortcuts "$1" || { fail "cinnamon never ran a custom shortcut"; return 1; }
}

# Cinnamon now and then misses a change of the custom list made soon after
# it says it has started (seen with three desktops' tests at once): the
# test waits for a shortcut of its own to answer, its list set anew for
# each try, then takes it out, leaving the user's settings as they were.
await_shortcuts()
{
    local i key with="['custom-probe'" probe=$custom/custom-probe/
    [[ $1 == own ]] && with="['custom0', 'custom-probe'"
    user_gsettings set "$probe" binding "['<Super>F12']"
    for ((i = 0; i < 20; i++)); do
        user_gsettings set "$probe" command "touch $out/ready.$i"
        if ((i % 2)); then
            user_gsettings set "$schema" custom-list "$with, '__dummy__']"
        else
            user_gsettings set "$schema" custom-list "$with]"
        fi
        press super F12
        await_for 1 compgen -G "$out/ready.*" >/dev/null && break
    done
    for key in binding command; do
        user_gsettings reset "$probe" "$key"
    done
    case $1 in
    own) user_gsettings set "$schema" custom-list "['custom0']" ;;
    emptied) user_gsettings set "$schema" custom-list "@as []" ;;
    *) user_gsettings reset "$schema" custom-list ;;
    esac
    compgen -G "$out/ready.*" >/dev/null && rm -f "$out"/ready.*
}

# Where korvu-scene-keys may write.
settings()
{
    "${session[@]}" dconf dump /org/cinnamon/desktop/keybindings/
    echo /org/cinnamon/muffin/
    "${session[@]}" dconf dump /org/cinnamon/muffin/
    kept_files
}

# The custom list as Cinnamon reads it, and the user's keys, but the
# scenes', left as they were.
check_desktop()
{
    [[ $1 == fresh ]] && check_no_bus
    local list="['custom-korvu-scene-1', 'custom-korvu-scene-2', 'custom-korvu-scene-3', 'custom-korvu-scene-13']"
    if [[ $1 == own ]]; then
        list="['custom0', ${list#[}"
        same "$desktop ($1): the user's keys" "['<Alt>F12'] ['<Control>F2']" \
            "$(user_gsettings get "$custom/custom0/" binding) $(user_gsettings get "$schema.wm" switch-to-workspace-2)"
    fi
    same "$desktop ($1): custom shortcuts" "$list" "$(user_gsettings get "$schema" custom-list)"
}

stop_desktop_too()
{
    kill "$(cat "$out/bus.pid")" 2>/dev/null
    unset DBUS_SESSION_BUS_ADDRESS GSETTINGS_BACKEND
}
