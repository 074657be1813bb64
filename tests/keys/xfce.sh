# shellcheck shell=bash disable=SC2034,SC2154
# Xfce: its settings daemon, xfsettingsd, on a session bus of the user's,
# runs the custom shortcuts that xfconf stores. korvu-scene-keys refuses
# root, so as root the session runs as nobody. The user's own shortcuts, set
# once xfsettingsd has set up the channel as a first login does: a command
# on Super+F1, one with startup notification on Super+F3, and an xfwm4
# action on Super+F2 spelt <Mod4>. Sourced by keys.sh, whose helpers it
# uses.
x11=1
as_nobody=1
channel=xfce4-keyboard-shortcuts
writers=(xfconf-query)

requires()
{
    needs xfce4-settings xfsettingsd
    needs xfconf xfconf-query
    needs dbus-daemon dbus-daemon
    needs dbus-bin dbus-send
}

# xfconf-query as the user, in the session.
query()
{
    "${session[@]}" xfconf-query -c "$channel" "$@"
}

start_desktop()
{
    # The bus is the user's, as a login starts it: xfconfd starts on it.
    "${session[@]}" dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$out/bus" 4>"$out/bus.pid" ||
        { fail "no session bus"; return 1; }
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$out/bus")
    export DBUS_SESSION_BUS_ADDRESS XDG_CURRENT_DESKTOP=XFCE
    [[ $1 == fresh ]] && before_first_login
    # xfsettingsd now and then outlives its TERM, here killed; how it
    # ended is this process's own, as keys.sh tells a crash by it.
    (
        "${session[@]}" xfsettingsd --disable-wm-check &
        trap 'kill -KILL $!' TERM
        wait "$!"
    ) >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await users_owned org.xfce.SettingsDaemon || { fail "xfsettingsd did not start"; return 1; }
    await_shortcuts || { fail "xfsettingsd never ran a shortcut"; return 1; }
    if [[ $1 == own ]]; then
        query -n -t string -p '/commands/custom/<Super>F1' -s "$own_command"
        query -n -t string -p '/commands/custom/<super>F3' -s 'xfce4-appfinder'
        query -n -t bool -p '/commands/custom/<super>F3/startup-notify' -s true
        query -n -t bool -p '/xfwm4/custom/override' -s true
        query -n -t string -p '/xfwm4/custom/<Mod4>F2' -s workspace_2_key
    fi
}

# Before xfsettingsd's first start, which would replace them with its
# defaults, korvu-scene-keys makes no shortcuts, and says so.
before_first_login()
{
    local said
    said=$(keys_run 1) && fail "$desktop: korvu-scene-keys bound a key before the first login: $said"
    [[ $said == *"log in to Xfce, then run it again: nothing changed" ]] ||
        fail "$desktop: before the first login, korvu-scene-keys said: $said"
    same "$desktop: the shortcuts before the first login" "" "$(query -l 2>&1 | grep custom)"
}

# Whether NAME has an owner on the user's bus, asked as the user: the bus
# lets in no other.
users_owned()
{
    "${session[@]}" dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q 'boolean true'
}

# xfsettingsd takes up its shortcuts a while after it owns its name, and a
# change made meanwhile may pass it by (seen in CI: Super+F1 unanswered for
# 20 s). A session's runs long before: the test waits for one of its own
# shortcuts to answer, set anew for each try, then removes it.
await_shortcuts()
{
    local i probe='/commands/custom/<Super>F12'
    for ((i = 0; i < 20; i++)); do
        query -n -t string -p "$probe" -s "touch $out/ready.$i"
        press super F12
        await_for 1 compgen -G "$out/ready.*" >/dev/null && break
    done
    query -p "$probe" -r
    compgen -G "$out/ready.*" >/dev/null && rm -f "$out"/ready.*
}

# Each property with its type and value, as xfconfd keeps it.
settings()
{
    "${session[@]}" dbus-send --session --print-reply --dest=org.xfce.Xfconf /org/xfce/Xfconf \
        org.xfce.Xfconf.GetAllProperties "string:$channel" string:/ |
        awk '$1 == "string" && $2 ~ /^"\// {path = $2} $1 == "variant" {sub(/^ *variant +/, ""); print path " " $0}' | sort
    kept_files
}

# A shortcut with a setting of its own that Xfce does not give one is
# left alone, and so is everything else: korvu-scene-keys says why.
check_odd_shortcut()
{
    local said before
    query -n -t string -p '/commands/custom/<Super>F5' -s xfce4-appfinder
    query -n -t int -p '/commands/custom/<Super>F5/columns' -s 2
    before=$(settings)
    said=$(keys_run 5) && fail "$desktop: korvu-scene-keys took a shortcut it cannot record: $said"
    [[ $said == *"<Super>F5 has settings of its own"*"nothing changed" ]] ||
        fail "$desktop: for a shortcut it cannot record, korvu-scene-keys said: $said"
    same "$desktop: the settings after a shortcut it cannot record" "$before" "$(settings)"
    query -r -R -p '/commands/custom/<Super>F5'
}

# While bound, no shortcut of the user's holds a scene's key, in any
# spelling.
check_desktop()
{
    [[ $1 == fresh ]] && check_no_bus
    [[ $1 == own ]] && check_odd_shortcut
    local holders
    holders=$(query -l -v | grep -iE '^/(commands|xfwm4)/custom/(<(super|mod4|shift)>)+F[123] ' |
        grep -v '/korvu-scene/scene-key [0-9]*$')
    same "$desktop ($1): shortcuts of others on the scenes' keys" "" "$holders"
}

# The property of the shortcut that runs scene N.
scene_property()
{
    query -l -v | awk -v scene="$1" '$NF == scene && $(NF - 1) ~ /\/korvu-scene\/scene-key$/ {print $1}'
}

# The performer's own ways with the scenes' shortcuts in Settings,
# Keyboard, Application Shortcuts, which resets a property with its
# children to delete a shortcut, resets and sets it to change its command,
# and moves it to a new property for a new key: a run binds again the one
# deleted, and --remove, driven by what it recorded, gives back what each
# displaced, where nothing was set in its place since, saying so.
extra_checks()
{
    local command
    said=$(keys_run 1-3 13) || fail "$desktop ($1): korvu-scene-keys 1-3 13: status $?: $said"
    query -r -R -p '/commands/custom/<Super>F1'
    said=$(keys_run 1-3 13) || fail "$desktop ($1): korvu-scene-keys 1-3 13, scene 1 deleted: status $?: $said"
    said "Super+F1: scene 1"
    said "Super+F1: scene 1's shortcut was no longer on it, changed in Xfce's settings: it is set again"
    same "$desktop ($1): the settings bound again, scene 1 deleted" "$(cat "$out/bound")" "$(settings)"

    query -r -R -p '/commands/custom/<Super>F1'
    query -r -R -p '/commands/custom/<Super>F2'
    query -n -t string -p '/commands/custom/<Super>F2' -s xfce4-terminal
    command=$(query -p '/commands/custom/<Super>F3')
    query -r -R -p '/commands/custom/<Super>F3'
    query -n -t string -p '/commands/custom/<Super>F7' -s "$command"
    said=$(keys_run --remove) || fail "$desktop ($1): korvu-scene-keys --remove, shortcuts changed: status $?: $said"
    said "Super+F1: scene 1's shortcut had been taken off in Xfce's settings"
    said "Super+F1: scene 1 taken off"
    said "Super+F2: scene 2's shortcut had been changed in Xfce's settings, to run 'xfce4-terminal': it stays"
    same "$desktop ($1): the shortcut of scene 3, moved, after --remove" "" "$(scene_property 3)"
    if [[ $1 == own ]]; then
        said "Super+F1: given back to Xfce's shortcut running '$own_command'"
        said "Super+F2: given back to xfwm4's workspace_2_key"
        said "Super+F3: given back to Xfce's shortcut running 'xfce4-appfinder'"
        press_until F1 test -e "$out/own" || fail "$desktop ($1): the user's own Super+F1 never fired, given back"
        rm -f "$out/own"
    fi
    query -r -R -p '/commands/custom/<Super>F2'
    same "$desktop ($1): the settings after --remove, scenes' shortcuts changed" "$(cat "$out/before")" "$(settings)"
    [[ $1 == own ]] || return 0

    # A command set in Settings on the very property the user's own was
    # taken from is the user's latest: it stays, and what it could not
    # give back is named.
    said=$(keys_run 1) || fail "$desktop ($1): korvu-scene-keys 1: status $?: $said"
    query -r -R -p '/commands/custom/<Super>F1'
    query -n -t string -p '/commands/custom/<Super>F1' -s xfce4-terminal
    said=$(keys_run --remove) || fail "$desktop ($1): korvu-scene-keys --remove, scene 1 changed: status $?: $said"
    said "Super+F1: not given back to Xfce's shortcut running '$own_command': /commands/custom/<Super>F1 runs 'xfce4-terminal' now, set since in Xfce's settings"
    same "$desktop ($1): Super+F1, changed in Settings, after --remove" xfce4-terminal \
        "$(query -p '/commands/custom/<Super>F1')"
    query -n -t string -p '/commands/custom/<Super>F1' -s "$own_command"
    same "$desktop ($1): the settings after --remove, scene 1 changed" "$(cat "$out/before")" "$(settings)"

    # Bound again, it takes that latest command, which --remove gives
    # back, and not the one first taken.
    said=$(keys_run 1) || fail "$desktop ($1): korvu-scene-keys 1: status $?: $said"
    query -r -R -p '/commands/custom/<Super>F1'
    query -n -t string -p '/commands/custom/<Super>F1' -s xfce4-terminal
    said=$(keys_run 1) || fail "$desktop ($1): korvu-scene-keys 1, scene 1 changed: status $?: $said"
    said "Super+F1: taken from Xfce's shortcut running 'xfce4-terminal'; korvu-scene-keys --remove gives it back"
    said=$(keys_run --remove) || fail "$desktop ($1): korvu-scene-keys --remove, scene 1 changed and bound again: status $?: $said"
    same "$desktop ($1): what --remove said, scene 1 changed and bound again" \
        $'Super+F1: given back to Xfce\'s shortcut running \'xfce4-terminal\'\nSuper+F1: scene 1 taken off' "$said"
    query -n -t string -p '/commands/custom/<Super>F1' -s "$own_command"
    same "$desktop ($1): the settings after --remove, scene 1 changed and bound again" "$(cat "$out/before")" \
        "$(settings)"
}

stop_desktop_too()
{
    kill "$(cat "$out/bus.pid")" 2>/dev/null
    unset DBUS_SESSION_BUS_ADDRESS
}
