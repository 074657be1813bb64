# shellcheck shell=sh disable=SC2034
# LXQt: its shortcut daemon, lxqt-globalkeysd, owns the shortcuts and
# rewrites ~/.config/lxqt/globalkeyshortcuts.conf from what it holds, so
# every change goes through it over D-Bus, and applies at once. A shortcut
# that held a scene's key is disabled, not removed, so that it keeps its
# place and number in the daemon's file; what was disabled is recorded
# under the state directory, and --remove enables it again.
desktop=LXQt
lxqt_mark="korvu-scene-keys: scene"
# Where state_dir puts its files; read without making it.
lxqt_records=${XDG_STATE_HOME:-$HOME/.local/state}/korvu-scene-keys

named()
{
    session_names LXQt
}

running()
{
    return 1
}

# Calls the daemon's METHOD with ARGS, printing its reply without the
# header line, which holds the time. Usage: lxqt_call METHOD ARG...
lxqt_call()
{
    lxqt_method=$1
    shift
    dbus-send --session --print-reply --dest=org.lxqt.global_key_shortcuts /daemon \
        "org.lxqt.global_key_shortcuts.daemon.$lxqt_method" "$@" | sed 1d
}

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
        lxqt_owner=$(echo "$lxqt_owner" | tail -n 1)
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

# Every action the daemon holds, one a line: its id, its shortcut, whether
# it is enabled, and the scene where it is one of ours, else -.
lxqt_actions()
{
    lxqt_call getAllActions | awk -v mark="$lxqt_mark" '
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
            print id, field[1], field[3], scene
        }'
}

# What the action ID is, as said to the performer.
lxqt_described()
{
    lxqt_call getActionById "uint64:$1" | awk '
        /^   (string|boolean) / {
            value = $0
            sub(/^ *[a-z]+ /, "", value)
            if (value ~ /^".*"$/)
                value = substr(value, 2, length(value) - 2)
            field[++n] = value
        }
        END {printf "LXQt'\''s shortcut '\''%s'\'' (%s: %s)\n", field[3], field[5], field[6]}'
}

# The key of scene N, as the daemon writes it.
lxqt_shortcut()
{
    if shifted "$1"; then echo "Shift+Meta+F$(fkey "$1")"; else echo "Meta+F$(fkey "$1")"; fi
}

bound()
{
    lxqt_actions | awk '$4 != "-" {print $4}' | sort -nu
}

# The state directory, made as state_dir makes it, noting first each
# directory that it makes, so that they go once they are empty again.
lxqt_state()
{
    if [ ! -d "$lxqt_records" ]; then
        lxqt_made=""
        lxqt_dir=$lxqt_records
        while [ ! -d "$lxqt_dir" ]; do
            lxqt_made="$lxqt_made$lxqt_dir
"
            lxqt_dir=$(dirname "$lxqt_dir")
        done
        state_dir >/dev/null || return
        printf '%s' "$lxqt_made" >"$lxqt_records/lxqt.made" || return
    fi
    echo "$lxqt_records"
}

# Once no record is left, takes away the state directory and what was made
# with it, if nothing else is in them.
lxqt_tidy()
{
    for lxqt_record in "$lxqt_records"/lxqt.[0-9]*; do
        [ -e "$lxqt_record" ] && return
    done
    [ -f "$lxqt_records/lxqt.made" ] || return 0
    lxqt_made=$(cat "$lxqt_records/lxqt.made")
    rm -f "$lxqt_records/lxqt.made"
    echo "$lxqt_made" | while IFS= read -r lxqt_dir; do
        [ -n "$lxqt_dir" ] && rmdir "$lxqt_dir" 2>/dev/null
    done
    return 0
}

bind_scene()
{
    lxqt_key=$(lxqt_shortcut "$1")
    lxqt_command=$(key_command "$1")
    lxqt_reply=$(lxqt_call addCommandAction "string:$lxqt_key" "string:${lxqt_command% *}" \
        "array:string:${lxqt_command##* }" "string:$lxqt_mark $1") || return
    lxqt_used=$(echo "$lxqt_reply" | sed -n 's/^   string "\(.*\)"$/\1/p')
    if [ "$lxqt_used" != "$lxqt_key" ]; then
        lxqt_id=$(echo "$lxqt_reply" | awk '$1 == "uint64" {print $2}')
        [ "${lxqt_id:-0}" = 0 ] || lxqt_call removeAction "uint64:$lxqt_id" >/dev/null
        echo "$(key_name "$1"): LXQt's shortcut daemon would not take it as $lxqt_key (it answered '$lxqt_used')" >&2
        return 1
    fi
    lxqt_list=$(lxqt_actions) || return
    # Every other enabled action on the key is disabled, and recorded as
    # it then reads, which is how it is found again.
    while read -r lxqt_id lxqt_on_key lxqt_enabled lxqt_scene; do
        if [ "$lxqt_on_key" != "$lxqt_key" ] || [ "$lxqt_enabled" != true ] || [ "$lxqt_scene" != - ]; then
            continue
        fi
        lxqt_dir=$(lxqt_state) &&
            lxqt_call enableAction "uint64:$lxqt_id" boolean:false >/dev/null &&
            lxqt_call getActionById "uint64:$lxqt_id" >"$lxqt_dir/lxqt.$1.$lxqt_id" || return
        displaced "$1" "$(lxqt_described "$lxqt_id")"
    done <<END
$lxqt_list
END
}

unbind_scene()
{
    for lxqt_id in $(lxqt_actions | awk -v scene="$1" '$4 == scene {print $1}'); do
        lxqt_call removeAction "uint64:$lxqt_id" >/dev/null || return
    done
    for lxqt_record in "$lxqt_records/lxqt.$1".*; do
        [ -f "$lxqt_record" ] || continue
        lxqt_want=$(cat "$lxqt_record")
        # Where the daemon has started again since, its numbers are new.
        lxqt_found=""
        for lxqt_id in "${lxqt_record##*.}" $(lxqt_call getAllActionIds | awk '$1 == "uint64" {print $2}'); do
            if [ "$(lxqt_call getActionById "uint64:$lxqt_id")" = "$lxqt_want" ]; then
                lxqt_found=$lxqt_id
                break
            fi
        done
        if [ -n "$lxqt_found" ]; then
            lxqt_call enableAction "uint64:$lxqt_found" boolean:true >/dev/null || return
            given_back "$1" "$(lxqt_described "$lxqt_found")"
        else
            echo "$(key_name "$1"): the shortcut it was taken from is no longer among LXQt's: nothing to give back"
        fi
        rm -f "$lxqt_record"
    done
    lxqt_tidy
}

apply()
{
    :
}
