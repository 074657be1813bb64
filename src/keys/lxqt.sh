# shellcheck shell=sh disable=SC2034
# LXQt: its shortcut daemon, lxqt-globalkeysd, owns the shortcuts and
# rewrites ~/.config/lxqt/globalkeyshortcuts.conf from what it holds, so
# every change goes through it over D-Bus, and applies at once. A shortcut
# that held a scene's key is disabled, not removed, so that it keeps its
# place and number in the daemon's file. Each scene, and what it disabled,
# is recorded under state_dir before the change; the way back reads the
# record, so that a scene's shortcut deleted or changed in Shortcut Keys
# since still gives back what it disabled.
desktop=LXQt
lxqt_mark="korvu-scene-keys: scene"
# What splits the fields of an action, which may be empty, where tabs
# would run together.
lxqt_us=$(printf '\037')

named()
{
    session_names LXQt
}

running()
{
    return 1
}

# The words of a call of the daemon's METHOD with ARGS.
# Usage: lxqt_words METHOD ARG...
lxqt_words()
{
    lxqt_method=$1
    shift
    dbus-send --session --print-reply --dest=org.lxqt.global_key_shortcuts /daemon \
        "org.lxqt.global_key_shortcuts.daemon.$lxqt_method" "$@"
}

# Calls the daemon's METHOD with ARGS, printing its reply without the
# header line, which holds the time. Usage: lxqt_call METHOD ARG...
lxqt_call()
{
    lxqt_got=$(lxqt_words "$@") || return
    printf '%s\n' "$lxqt_got" | sed 1d
}

# Journals the call of the daemon's METHOD with ARGS that undoes the change
# about to be made, its reply left unsaid. Usage: lxqt_undo METHOD ARG...
lxqt_undo()
{
    lxqt_method=$1
    shift
    journal_undo sh -c '"$@" >/dev/null' sh dbus-send --session --print-reply --dest=org.lxqt.global_key_shortcuts \
        /daemon "org.lxqt.global_key_shortcuts.daemon.$lxqt_method" "$@"
}

# shellcheck disable=SC2016 # run by sh -c
# What takes away (remove), or disables (disable), the actions the daemon
# holds described as DESCRIPTION, but for those numbered ID, there before:
# the undo of an action added, whose number the daemon gives only once it
# is added. Usage: sh -c "$lxqt_new_ones" sh remove|disable DESCRIPTION ID...
lxqt_new_ones='what=$1 description=$2
shift 2
ids=$(dbus-send --session --print-reply --dest=org.lxqt.global_key_shortcuts /daemon \
    org.lxqt.global_key_shortcuts.daemon.getAllActionIds) || exit
for id in $(printf "%s\n" "$ids" | sed -n "s/^ *uint64 //p"); do
    for before; do
        [ "$before" != "$id" ] || continue 2
    done
    action=$(dbus-send --session --print-reply --dest=org.lxqt.global_key_shortcuts /daemon \
        org.lxqt.global_key_shortcuts.daemon.getActionById "uint64:$id") || exit
    printf "%s\n" "$action" | grep -qxF "   string \"$description\"" || continue
    if [ "$what" = remove ]; then
        dbus-send --session --print-reply --dest=org.lxqt.global_key_shortcuts /daemon \
            org.lxqt.global_key_shortcuts.daemon.removeAction "uint64:$id" >/dev/null || exit
    else
        dbus-send --session --print-reply --dest=org.lxqt.global_key_shortcuts /daemon \
            org.lxqt.global_key_shortcuts.daemon.enableAction "uint64:$id" boolean:false >/dev/null || exit
    fi
done'

ready()
{
    command -v dbus-send >/dev/null || { why="dbus-send is not installed (Debian: dbus-bin)"; return 1; }
    # Unset, libdbus would start a bus of its own for the display.
    if [ -z "${DBUS_SESSION_BUS_ADDRESS-}" ]; then
        if [ -n "${XDG_RUNTIME_DIR-}" ] && [ -S "$XDG_RUNTIME_DIR/bus" ]; then
            DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
            export DBUS_SESSION_BUS_ADDRESS
        else
            why="no session bus (DBUS_SESSION_BUS_ADDRESS is not set)"
            return 1
        fi
    fi
    if ! lxqt_owner=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.lxqt.global_key_shortcuts 2>&1); then
        lxqt_owner=$(printf '%s\n' "$lxqt_owner" | tail -n 1)
        why="the session bus cannot be reached${lxqt_owner:+: $lxqt_owner}"
        return 1
    fi
    case $lxqt_owner in
    *"boolean true"*) ;;
    *)
        why="lxqt-globalkeysd, its shortcut daemon, does not run on this session's bus"
        return 1
        ;;
    esac
}

# Every action the daemon holds, one a line, split by lxqt_us: its id, its
# shortcut, whether it is enabled, the scene where it is one of ours (else
# -), its description, its type and what it runs.
lxqt_actions()
{
    lxqt_all=$(lxqt_call getAllActions) || return
    printf '%s\n' "$lxqt_all" | awk -v mark="$lxqt_mark" -v us="$lxqt_us" '
        BEGIN {OFS = us}
        /^      dict entry\($/ {n = 0; next}
        /^         uint64 / {id = $2; next}
        /^            (string|boolean) / {
            value = $0
            sub(/^ *[a-z]+ /, "", value)
            if (value ~ /^".*"$/)
                value = substr(value, 2, length(value) - 2)
            field[++n] = value
            next
        }
        /^         }$/ {
            scene = "-"
            if (field[4] == "command" && index(field[2], mark " ") == 1) {
                scene = substr(field[2], length(mark) + 2)
                if (scene !~ /^[0-9]+$/)
                    scene = "-"
            }
            print id, field[1], field[3], scene, field[2], field[4], field[5]
        }'
}

# What an action is, as said to the performer.
# Usage: lxqt_said DESCRIPTION TYPE INFO
lxqt_said()
{
    echo "LXQt's shortcut '$1' ($2: $3)"
}

# The key of scene N, as the daemon writes it.
lxqt_shortcut()
{
    if shifted "$1"; then echo "Shift+Meta+F$(fkey "$1")"; else echo "Meta+F$(fkey "$1")"; fi
}

# The record: lines of scene and what, split by lxqt_us: "scene" for the
# scene's own shortcut; else the id, shortcut, description, type and what
# it runs of a shortcut it disabled.
lxqt_record()
{
    lxqt_dir=$(state_dir) && echo "$lxqt_dir/lxqt-record"
}

# The scenes whose keys run them now; and those recorded, not asked for
# again, whose shortcuts the performer may have deleted or changed in
# Shortcut Keys since: what they disabled is enabled again all the same.
bound()
{
    lxqt_list=$(lxqt_actions) || return
    printf '%s\n' "$lxqt_list" | awk -F "$lxqt_us" '$4 != "-" && $3 == "true" {print $4, $2}' | while read -r lxqt_scene lxqt_on_key; do
        [ "$lxqt_on_key" != "$(lxqt_shortcut "$lxqt_scene")" ] || echo "$lxqt_scene"
    done
    lxqt_record=$(lxqt_record) || return
    lxqt_recorded=$(cut -d "$lxqt_us" -f 1 "$lxqt_record" 2>/dev/null | sort -nu) || return
    for lxqt_scene in $lxqt_recorded; do
        # shellcheck disable=SC2154 # the core sets scenes
        case " $scenes " in
        *" $lxqt_scene "*) ;;
        *) echo "$lxqt_scene" ;;
        esac
    done
}

bind_scene()
{
    lxqt_record=$(lxqt_record) || return
    lxqt_key=$(lxqt_shortcut "$1")
    lxqt_command=$(key_command "$1")
    lxqt_list=$(lxqt_actions) || return
    # Every other enabled action on the key is to be disabled: recorded
    # first, with the scene.
    lxqt_taken=$(printf '%s\n' "$lxqt_list" | awk -F "$lxqt_us" -v key="$lxqt_key" '$2 == key && $3 == "true" && $4 == "-"')
    if awk -F "$lxqt_us" -v scene="$1" '$1 == scene && $2 == "scene" {found = 1} END {exit !found}' "$lxqt_record" 2>/dev/null; then
        echo "$(key_name "$1"): scene $1's shortcut was no longer on it, changed in LXQt's settings: it is set again"
    fi
    {
        awk -F "$lxqt_us" -v scene="$1" '!($1 == scene && $2 == "scene")' "$lxqt_record" 2>/dev/null
        [ -z "$lxqt_taken" ] || printf '%s\n' "$lxqt_taken" | awk -F "$lxqt_us" -v scene="$1" 'BEGIN {OFS = FS} {print scene, $1, $2, $5, $6, $7}'
        printf '%s%sscene\n' "$1" "$lxqt_us"
    } | replace_file "$lxqt_record" || return
    while IFS=$lxqt_us read -r lxqt_id lxqt_on_key lxqt_enabled lxqt_scene lxqt_description lxqt_type lxqt_info; do
        [ -n "$lxqt_id" ] || continue
        lxqt_undo enableAction "uint64:$lxqt_id" boolean:true || return
        lxqt_call enableAction "uint64:$lxqt_id" boolean:false >/dev/null || return
        displaced "$1" "$(lxqt_said "$lxqt_description" "$lxqt_type" "$lxqt_info")"
    done <<END
$lxqt_taken
END
    # shellcheck disable=SC2046 # numbers
    journal_undo sh -c "$lxqt_new_ones" sh remove "$lxqt_mark $1" $(printf '%s\n' "$lxqt_list" | cut -d "$lxqt_us" -f 1) || return
    lxqt_reply=$(lxqt_call addCommandAction "string:$lxqt_key" "string:${lxqt_command% *}" \
        "array:string:${lxqt_command##* }" "string:$lxqt_mark $1") || return
    lxqt_used=$(printf '%s\n' "$lxqt_reply" | sed -n 's/^   string "\(.*\)"$/\1/p')
    if [ "$lxqt_used" != "$lxqt_key" ]; then
        # shellcheck disable=SC2154 # the core sets me
        echo "$me: $desktop: $(key_name "$1"): its shortcut daemon would not take it as $lxqt_key (it answered '$lxqt_used'): nothing changed" >&2
        return 3
    fi
}

# Takes every action of scene N off, wherever it stands now, and enables
# again what the record says it disabled, where the daemon holds it still;
# then the scene leaves the record.
unbind_scene()
{
    lxqt_record=$(lxqt_record) || return
    lxqt_list=$(lxqt_actions) || return
    lxqt_ours=$(printf '%s\n' "$lxqt_list" | awk -F "$lxqt_us" -v scene="$1" '$4 == scene')
    if [ -z "$lxqt_ours" ]; then
        echo "$(key_name "$1"): scene $1's shortcut had been deleted in LXQt's settings"
    elif ! printf '%s\n' "$lxqt_ours" | awk -F "$lxqt_us" -v key="$(lxqt_shortcut "$1")" '$2 == key && $3 == "true" {found = 1} END {exit !found}'; then
        echo "$(key_name "$1"): scene $1's shortcut had been changed in LXQt's settings: it is taken off all the same"
    fi
    while IFS=$lxqt_us read -r lxqt_id lxqt_on_key lxqt_enabled lxqt_scene lxqt_description lxqt_type lxqt_info; do
        [ -n "$lxqt_id" ] || continue
        # Added again, a disabled one is disabled again.
        if [ "$lxqt_enabled" != true ]; then
            # shellcheck disable=SC2046 # numbers
            journal_undo sh -c "$lxqt_new_ones" sh disable "$lxqt_description" \
                $(printf '%s\n' "$lxqt_list" | cut -d "$lxqt_us" -f 1) || return
        fi
        lxqt_undo addCommandAction "string:$lxqt_on_key" "string:${lxqt_info% *}" "array:string:${lxqt_info##* }" \
            "string:$lxqt_description" || return
        lxqt_call removeAction "uint64:$lxqt_id" >/dev/null || return
    done <<END
$lxqt_ours
END
    while IFS=$lxqt_us read -r lxqt_scene lxqt_id lxqt_on_key lxqt_description lxqt_type lxqt_info; do
        if [ "$lxqt_scene" != "$1" ] || [ "$lxqt_id" = scene ]; then
            continue
        fi
        # By its number, else one alike: a file edited by hand numbers anew.
        lxqt_found=$(printf '%s\n' "$lxqt_list" | awk -F "$lxqt_us" -v id="$lxqt_id" -v key="$lxqt_on_key" \
            -v description="$lxqt_description" -v type="$lxqt_type" -v info="$lxqt_info" '
            $2 == key && $5 == description && $6 == type && $7 == info {print ($1 == id ? 0 : 1), $1, $3}' |
            sort -n | sed -n 1p)
        if [ -z "$lxqt_found" ]; then
            echo "$(key_name "$1"): $(lxqt_said "$lxqt_description" "$lxqt_type" "$lxqt_info"), which it was taken from, is no longer among LXQt's: nothing to give back"
            continue
        fi
        lxqt_found_id=$(printf '%s\n' "$lxqt_found" | cut -d ' ' -f 2)
        if [ "$(printf '%s\n' "$lxqt_found" | cut -d ' ' -f 3)" != true ]; then
            lxqt_undo enableAction "uint64:$lxqt_found_id" boolean:false || return
            lxqt_call enableAction "uint64:$lxqt_found_id" boolean:true >/dev/null || return
        fi
        given_back "$1" "$(lxqt_said "$lxqt_description" "$lxqt_type" "$lxqt_info")"
    done <<END
$(cat -- "$lxqt_record" 2>/dev/null)
END
    [ ! -f "$lxqt_record" ] || awk -F "$lxqt_us" -v scene="$1" '$1 != scene' "$lxqt_record" | replace_file "$lxqt_record"
}

apply()
{
    lxqt_record=$(lxqt_record) && state_tidy "$lxqt_record" || return 3
}
