# shellcheck shell=sh disable=SC2034
# Xfce: xfsettingsd runs the commands of the xfconf channel
# xfce4-keyboard-shortcuts, one property a key under /commands/custom, and
# applies a change at once; xfwm4 takes its own keys from /xfwm4/custom.
# Each scene's property, and what held its key there in any spelling GTK
# reads, with its type and children, is recorded under state_dir before it
# changes; the way back reads the record, so that a shortcut the performer
# has deleted or changed in Settings, Keyboard since still gives back what
# it displaced.
desktop=Xfce
xfce_channel=xfce4-keyboard-shortcuts
xfce_tab=$(printf '\t')
xfce_nl='
'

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

# The record: lines of scene, type, property and value, split by tabs, a
# property before its children; type "scene" is the scene's own shortcut,
# any other what it displaced.
xfce_record()
{
    xfce_dir=$(state_dir) && echo "$xfce_dir/xfce-record"
}

# The property of scene N's key, named as Xfce's own settings name it.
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
    xfce_list=$(xfce_query -l) || return
    # shellcheck disable=SC2154 # the core sets keys_dir
    printf '%s\n' "$xfce_list" | awk -v count="$SCENE_COUNT" "$(cat "$keys_dir/gtk-accel.awk")"'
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

# Whether PROPERTY is set: status 1 where it is not, 2 where that could
# not be read.
xfce_has()
{
    xfce_list=$(xfce_query -l) || return 2
    printf '%s\n' "$xfce_list" | grep -qxF -- "$1"
}

# What PROPERTY holds; status 1, and nothing, where it is not set, 2 where
# that could not be read.
xfce_held()
{
    xfce_has "$1" || return
    xfce_query -p "$1" || return 2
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
    # Of the children a shortcut may have, Xfce itself gives one
    # startup-notify alone, a boolean: others cannot be recorded as they are.
    xfce_list=$(xfce_query -l) || { why="its shortcuts could not be read"; return 1; }
    for xfce_path in $(printf '%s\n' "$xfce_found" | cut -f 1); do
        if printf '%s\n' "$xfce_list" | grep -F "$xfce_path/" | grep -qvxF "$xfce_path/startup-notify"; then
            why="$xfce_path has settings of its own beside its command, which it cannot record exactly: take that shortcut off the key in Settings, Keyboard first"
            return 1
        fi
    done
}

# The scenes whose keys run them now; and those recorded, not asked for
# again, whose shortcuts the performer may have deleted or changed in
# Settings since: what they displaced goes back all the same.
bound()
{
    xfce_found=$(xfce_holders) || return
    for xfce_path in $(printf '%s\n' "$xfce_found" | cut -f 1); do
        xfce_value=$(xfce_query -p "$xfce_path") || return
        printf '%s\n' "$xfce_value" | sed -n 's|.*/korvu-scene/scene-key \([0-9]*\)$|\1|p'
    done
    xfce_record=$(xfce_record) || return
    # shellcheck disable=SC2013 # numbers
    for xfce_scene in $(cut -f 1 "$xfce_record" 2>/dev/null | sort -nu); do
        # shellcheck disable=SC2154 # the core sets scenes
        case " $scenes " in
        *" $xfce_scene "*) ;;
        *) echo "$xfce_scene" ;;
        esac
    done
}

# Sets PROPERTY, unset till now, to VALUE of TYPE, the reset that undoes it
# journaled first. Usage: xfce_create TYPE PROPERTY VALUE
xfce_create()
{
    journal_undo xfconf-query -c "$xfce_channel" -r -p "$2" || return
    xfce_query -n -t "$1" -p "$2" --set="$3"
}

# Takes away PROPERTY, a string that holds VALUE, and its startup
# notification, each with what sets it again journaled first; any other
# child, which only a hand could have given it, stays.
# Usage: xfce_remove PROPERTY VALUE
xfce_remove()
{
    if xfce_notify=$(xfce_held "$1/startup-notify"); then
        journal_undo xfconf-query -c "$xfce_channel" -n -t bool -p "$1/startup-notify" --set="$xfce_notify" || return
        xfce_query -r -p "$1/startup-notify" || return
    elif [ $? -eq 2 ]; then
        return 1
    fi
    journal_undo xfconf-query -c "$xfce_channel" -n -t string -p "$1" --set="$2" || return
    xfce_query -r -p "$1"
}

# What a property held, as said to the performer. Usage: xfce_said PROPERTY VALUE
xfce_said()
{
    case $1 in
    /xfwm4/*) echo "xfwm4's $2" ;;
    *) echo "Xfce's shortcut running '$2'" ;;
    esac
}

bind_scene()
{
    xfce_record=$(xfce_record) || return
    xfce_own=$(xfce_property "$1")
    # What it displaces, and the scene's own shortcut, recorded first. A
    # record of the scene's shortcut from before, deleted in Settings since,
    # gives way to this one, and what it displaced stays recorded, but where
    # a shortcut set since on the same property is displaced now: that one
    # is the latest.
    xfce_lines=""
    xfce_found=$(xfce_holders) || return
    xfce_paths=$(printf '%s\n' "$xfce_found" | awk -v scene="$1" '$2 == scene {print $1}')
    for xfce_path in $xfce_paths; do
        xfce_value=$(xfce_query -p "$xfce_path") || return
        xfce_lines=$xfce_lines$(printf '%s\tstring\t%s\t%s' "$1" "$xfce_path" "$xfce_value")$xfce_nl
        if xfce_notify=$(xfce_held "$xfce_path/startup-notify"); then
            xfce_lines=$xfce_lines$(printf '%s\tbool\t%s\t%s' "$1" "$xfce_path/startup-notify" "$xfce_notify")$xfce_nl
        elif [ $? -eq 2 ]; then
            return 1
        fi
    done
    if awk -F '\t' -v scene="$1" '$1 == scene && $2 == "scene" {found = 1} END {exit !found}' "$xfce_record" 2>/dev/null; then
        echo "$(key_name "$1"): scene $1's shortcut was no longer on it, changed in Xfce's settings: it is set again"
    fi
    {
        awk -F '\t' -v scene="$1" -v paths="$xfce_paths" '
            BEGIN {
                count = split(paths, path, "\n")
                for (i = 1; i <= count; i++)
                    now[path[i]] = now[path[i] "/startup-notify"] = 1
            }
            !($1 == scene && ($2 == "scene" || $3 in now))' "$xfce_record" 2>/dev/null
        printf '%s' "$xfce_lines"
        printf '%s\tscene\t%s\t%s\n' "$1" "$xfce_own" "$(key_command "$1")"
    } | replace_file "$xfce_record" || return
    for xfce_path in $xfce_paths; do
        xfce_value=$(xfce_query -p "$xfce_path") || return
        xfce_remove "$xfce_path" "$xfce_value" || return
        displaced "$1" "$(xfce_said "$xfce_path" "$xfce_value")"
    done
    xfce_create string "$xfce_own" "$(key_command "$1")"
}

# Takes scene N's shortcut off, wherever it stands now, and gives back what
# the record says it displaced, where nothing has been set in its place
# since; what it could not give back it names. Then the scene leaves the
# record.
unbind_scene()
{
    xfce_record=$(xfce_record) || return
    xfce_own=$(awk -F '\t' -v scene="$1" '$1 == scene && $2 == "scene" {print $3}' "$xfce_record" 2>/dev/null |
        tail -n 1)
    xfce_own=${xfce_own:-$(xfce_property "$1")}
    # Its own shortcut is found by what it runs: moved to another key in
    # Settings, it runs the scene still.
    xfce_list=$(xfce_query -l -v) || return
    xfce_ours=$(printf '%s\n' "$xfce_list" | awk -v scene="$1" '
        $1 ~ /^\/commands\/custom\// {
            path = $1
            sub(/^[^ ]+ +/, "")
            if ($0 ~ ("/korvu-scene/scene-key " scene "$"))
                print path " " $0
        }') || return
    while read -r xfce_path xfce_value; do
        [ -z "$xfce_path" ] || xfce_remove "$xfce_path" "$xfce_value" || return
    done <<END
$xfce_ours
END
    if [ -z "$xfce_ours" ]; then
        if xfce_now=$(xfce_held "$xfce_own"); then
            echo "$(key_name "$1"): scene $1's shortcut had been changed in Xfce's settings, to run '$xfce_now': it stays"
        elif [ $? -eq 1 ]; then
            echo "$(key_name "$1"): scene $1's shortcut had been taken off in Xfce's settings"
        else
            return 1
        fi
    fi
    xfce_gave=""
    while IFS=$xfce_tab read -r xfce_scene xfce_type xfce_path xfce_value; do
        if [ "$xfce_scene" != "$1" ] || [ "$xfce_type" = scene ]; then
            continue
        fi
        case $xfce_path in
        */startup-notify)
            # With the shortcut it belongs to.
            [ "${xfce_path%/startup-notify}" = "$xfce_gave" ] || continue
            xfce_held "$xfce_path" >/dev/null
            case $? in
            1) xfce_create "$xfce_type" "$xfce_path" "$xfce_value" </dev/null || return ;;
            2) return 1 ;;
            esac
            continue
            ;;
        esac
        xfce_gave=""
        if xfce_now=$(xfce_held "$xfce_path"); then
            [ "$xfce_now" = "$xfce_value" ] && xfce_gave=$xfce_path && continue
            echo "$(key_name "$1"): not given back to $(xfce_said "$xfce_path" "$xfce_value"): $xfce_path runs '$xfce_now' now, set since in Xfce's settings"
            continue
        elif [ $? -eq 2 ]; then
            return 1
        fi
        xfce_create "$xfce_type" "$xfce_path" "$xfce_value" </dev/null || return
        xfce_gave=$xfce_path
        given_back "$1" "$(xfce_said "$xfce_path" "$xfce_value")"
    done <<END
$(cat -- "$xfce_record" 2>/dev/null)
END
    [ ! -f "$xfce_record" ] || awk -F '\t' -v scene="$1" '$1 != scene' "$xfce_record" | replace_file "$xfce_record"
}

apply()
{
    xfce_record=$(xfce_record) && state_tidy "$xfce_record" || return 3
    [ -n "$(own_pids xfsettingsd)" ] ||
        echo "$desktop: xfsettingsd does not run: the keys apply at your next Xfce login"
}
