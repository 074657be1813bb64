# shellcheck shell=sh disable=SC2034
# Xfce: xfsettingsd runs the commands of the xfconf channel
# xfce4-keyboard-shortcuts, one property a key under /commands/custom, and
# applies a change at once; xfwm4 takes its own keys from /xfwm4/custom.
# What held a scene's key there, in any spelling GTK reads, is recorded
# under state_dir, with its type and children, and --remove sets it again.
desktop=Xfce
xfce_channel=xfce4-keyboard-shortcuts

named()
{
    session_names XFCE
}

running()
{
    # Its session always names it; a daemon of it left running elsewhere
    # does not make this session its.
    return 1
}

xfce_query()
{
    xfconf-query -c "$xfce_channel" "$@"
}

# The file of what was displaced: lines of scene, type, property and value,
# split by tabs, a property before its children.
xfce_record()
{
    echo "$(state_dir)/xfce-displaced"
}

# The property of scene N's key, as Xfce's own settings name the key.
xfce_property()
{
    if shifted "$1"; then
        echo "/commands/custom/<Shift><Super>F$(fkey "$1")"
    else
        echo "/commands/custom/<Super>F$(fkey "$1")"
    fi
}

# Every property of the channel's custom shortcuts that holds the key of a
# scene, and the scene, split by a tab. A property's name is its key as
# GTK parses one: modifiers in angle brackets, in any order and case, then
# the key's name; Xfce grabs <Mod4> as <Super>.
xfce_holders()
{
    # shellcheck disable=SC2154 # the core sets keys_dir
    xfce_query -l | awk -v count="$SCENE_COUNT" "$(cat "$keys_dir/gtk-accel.awk")"'
        {
            path = $0
            if (path !~ /^\/(commands|xfwm4)\/custom\/[^\/]+$/)
                next
            name = path
            sub(/^\/[a-z0-9]+\/custom\//, "", name)
            if ((scene = accel_scene(name)))
                printf "%s\t%d\n", path, scene
        }'
}

# Whether PROPERTY has children that cannot be recorded as they are: of
# these, Xfce itself gives a shortcut startup-notify alone, a boolean.
xfce_odd_children()
{
    xfce_query -l | grep -F "$1/" | grep -qvxF "$1/startup-notify"
}

ready()
{
    command -v xfconf-query >/dev/null || { why="xfconf-query is not installed"; return 1; }
    if [ -z "${DBUS_SESSION_BUS_ADDRESS-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]; then
        why="no session bus: run it in a terminal of the Xfce session"
        return 1
    fi
    xfconf-query -l >/dev/null 2>&1 || { why="xfconf cannot be reached on the session bus"; return 1; }
    # Until xfsettingsd has first started for this user, the custom
    # shortcuts are not set up, and its first start would put its defaults
    # in place of whatever is there.
    if [ "$(xfce_query -p /commands/custom/override 2>/dev/null)" != true ]; then
        why="Xfce has not set up your keyboard shortcuts yet (xfsettingsd does so at your first Xfce login): log in to Xfce, then run it again"
        return 1
    fi
    xfce_found=$(xfce_holders) || { why="its shortcuts could not be read"; return 1; }
    for xfce_path in $(printf '%s\n' "$xfce_found" | cut -f 1); do
        if xfce_odd_children "$xfce_path"; then
            why="$xfce_path has settings of its own beside its command, which it cannot record exactly: take that shortcut off the key in Settings, Keyboard first"
            return 1
        fi
    done
}

bound()
{
    for xfce_path in $(xfce_holders | cut -f 1); do
        xfce_query -p "$xfce_path" 2>/dev/null | sed -n 's|.*/korvu-scene/scene-key \([0-9]*\)$|\1|p'
    done | sort -nu
}

# Records PROPERTY, held by scene N's key, with its children, then takes it
# away. Usage: xfce_displace N PROPERTY
xfce_displace()
{
    xfce_value=$(xfce_query -p "$2") || return
    printf '%s\tstring\t%s\t%s\n' "$1" "$2" "$xfce_value" >>"$(xfce_record)" || return
    if xfce_query -l | grep -qxF "$2/startup-notify"; then
        xfce_notify=$(xfce_query -p "$2/startup-notify") || return
        printf '%s\tbool\t%s\t%s\n' "$1" "$2/startup-notify" "$xfce_notify" >>"$(xfce_record)" || return
    fi
    xfce_query -r -R -p "$2" || return
    case $2 in
    /xfwm4/*) displaced "$1" "xfwm4's $xfce_value" ;;
    *) displaced "$1" "Xfce's shortcut running '$xfce_value'" ;;
    esac
}

bind_scene()
{
    for xfce_path in $(xfce_holders | awk -v scene="$1" '$2 == scene {print $1}'); do
        xfce_displace "$1" "$xfce_path" || return
    done
    xfce_query -n -t string -p "$(xfce_property "$1")" --set="$(key_command "$1")"
}

unbind_scene()
{
    # Only while it is still the scene's: a shortcut set on the key since
    # is the user's.
    case $(xfce_query -p "$(xfce_property "$1")" 2>/dev/null) in
    */korvu-scene/scene-key" $1") xfce_query -r -R -p "$(xfce_property "$1")" || return ;;
    esac
    xfce_record=$(xfce_record)
    [ -f "$xfce_record" ] || return 0
    xfce_tab=$(printf '\t')
    while IFS=$xfce_tab read -r xfce_scene xfce_type xfce_path xfce_value; do
        [ "$xfce_scene" = "$1" ] || continue
        xfce_query -n -t "$xfce_type" -p "$xfce_path" --set="$xfce_value" || return
        case $xfce_path in
        */startup-notify) ;;
        /xfwm4/*) given_back "$1" "xfwm4's $xfce_value" ;;
        *) given_back "$1" "Xfce's shortcut running '$xfce_value'" ;;
        esac
    done <"$xfce_record"
    awk -F '\t' -v scene="$1" '$1 != scene' "$xfce_record" >"$xfce_record.new" && mv "$xfce_record.new" "$xfce_record" || return
    return 0
}

apply()
{
    state_tidy "$(xfce_record)"
    [ -n "$(own_pids xfsettingsd)" ] ||
        echo "$desktop: xfsettingsd does not run: the keys apply at your next Xfce login"
}
