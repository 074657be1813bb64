# shellcheck shell=sh disable=SC2034
# MATE: mate-settings-daemon runs the custom shortcuts stored in dconf under
# /org/mate/desktop/keybindings/, one directory each of the relocatable
# schema org.mate.control-center.keybinding, and takes up a change at once.
# A scene's is named custom<N>, the first number free, as the Control
# Center names the performer's, and told by what it runs, wherever it
# stands. Whatever else holds its key, a custom shortcut of the user's,
# Marco's or the settings daemon's own, is set to no key, recorded under
# state_dir, and --remove gives it back by the record, also where the
# performer has deleted the scene's shortcut since: the value it had, or
# the default it followed, by reset. Every change is made with dconf, the
# change that undoes it journaled first.
desktop=MATE
mate_custom=org.mate.control-center.keybinding
mate_dir=/org/mate/desktop/keybindings
# The entries this run took off and made, split by blanks.
mate_dropped=""
mate_added=""

named()
{
    session_names MATE
}

running()
{
    # Its session always names it; a daemon of it left running elsewhere
    # does not make this session its.
    return 1
}

# The record of what was displaced: lines of scene, schema, key, value,
# and whether the user had set it (set) or it followed its default
# (default), split by tabs.
mate_record()
{
    mate_state=$(state_dir) && echo "$mate_state/mate-displaced"
}

# The record of the scenes bound: lines of scene and the entry made for
# it, split by a tab.
mate_scenes_record()
{
    mate_state=$(state_dir) && echo "$mate_state/mate-scenes"
}

# The key of scene N as MATE names it: Super is <Mod4> there.
mate_binding()
{
    if shifted "$1"; then echo "<Shift><Mod4>F$(fkey "$1")"; else echo "<Mod4>F$(fkey "$1")"; fi
}

# The dconf path of SCHEMA's KEY, SCHEMA as schema or schema:path.
# Usage: mate_path SCHEMA KEY
mate_path()
{
    case $1 in
    *:*) echo "${1#*:}$2" ;;
    *) echo "$mate_paths" | awk -v schema="$1" -v key="$2" '$1 == schema {print $2 key; exit}' ;;
    esac
}

# The custom shortcuts: the scenes', as scene and name split by a tab, for
# ours; the performer's names, for theirs. A scene's runs its scene-key
# helper, from wherever it was installed. Usage: mate_entries ours|theirs
mate_entries()
{
    for mate_name in $mate_names; do
        mate_action=$(gsettings get "$mate_custom:$mate_dir/$mate_name/" action) || return
        mate_scene=$(echo "$mate_action" | sed -n "s|^'.*/korvu-scene/scene-key \([0-9][0-9]*\)'\$|\1|p")
        if [ -n "$mate_scene" ]; then
            [ "$1" = theirs ] || printf '%s\t%s\n' "$mate_scene" "$mate_name"
        else
            [ "$1" = ours ] || echo "$mate_name"
        fi
    done
}

# Every setting that holds a scene's key, as schema, key, value and scene,
# split by tabs: an accelerator as MATE parses one, modifiers in angle
# brackets in any case and order, <Super> taken as <Mod4>, then the key.
mate_find_holders()
{
    # shellcheck disable=SC2154 # the core sets keys_dir
    {
        for mate_schema in org.mate.Marco.global-keybindings org.mate.Marco.window-keybindings \
            org.mate.SettingsDaemon.plugins.media-keys; do
            gsettings list-keys "$mate_schema" >/dev/null 2>&1 && gsettings list-recursively "$mate_schema"
        done
        for mate_name in $mate_theirs; do
            mate_schema=$mate_custom:$mate_dir/$mate_name/
            echo "$mate_schema binding $(gsettings get "$mate_schema" binding)"
        done
    } | awk -v count="$SCENE_COUNT" "$(cat "$keys_dir/gtk-accel.awk")"'
        {
            schema = $1
            key = $2
            value = $0
            sub(/^[^ ]* [^ ]* /, "", value)
            if (value ~ /^\047[^\047\\]*\047$/ && (scene = accel_scene(substr(value, 2, length(value) - 2))))
                printf "%s\t%s\t%s\t%d\n", schema, key, value, scene
        }'
}

# Reads where its schemas keep their keys, the custom shortcuts, the
# scenes' and the performer's, and what holds a scene's key.
mate_read()
{
    mate_paths=$(gsettings list-schemas --print-paths) || return
    mate_names=$(dconf list "$mate_dir/") || return
    mate_names=$(echo "$mate_names" | sed -n 's|^\([^/]*\)/$|\1|p')
    mate_ours=$(mate_entries ours) || return
    mate_theirs=$(mate_entries theirs) || return
    mate_holders=$(mate_find_holders)
}

ready()
{
    command -v gsettings >/dev/null || { why="gsettings is not installed"; return 1; }
    command -v dconf >/dev/null || { why="dconf is not installed (Debian's package dconf-cli)"; return 1; }
    # Asked without a bus, GLib would make a runtime directory of its own.
    [ -n "${DBUS_SESSION_BUS_ADDRESS-}" ] ||
        { why="no session bus (DBUS_SESSION_BUS_ADDRESS is unset): run it in a terminal of the MATE session"; return 1; }
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetId >/dev/null 2>&1 ||
        { why="no session bus: run it in a terminal of the MATE session"; return 1; }
    gsettings list-keys "$mate_custom" >/dev/null 2>&1 ||
        { why="MATE's schema $mate_custom is not installed"; return 1; }
    mate_read || { why="its shortcuts could not be read"; return 1; }
}

# The scenes recorded, one a line. A state directory that cannot be made
# is said once, by the change that needs it.
mate_recorded()
{
    mate_state=$(state_dir 2>/dev/null) || return 0
    for mate_file in "$mate_state/mate-displaced" "$mate_state/mate-scenes"; do
        [ ! -f "$mate_file" ] || cut -f 1 "$mate_file"
    done
}

# The scenes with a shortcut of theirs, and those recorded whose shortcut
# is gone, where they are not asked again: those are taken off, their way
# back read from the record, where the asked ones are bound anew.
# shellcheck disable=SC2154 # the core sets scenes
bound()
{
    echo "$mate_ours" | cut -f 1 | sed '/^$/d'
    for mate_n in $(mate_recorded | sort -nu); do
        case " $scenes " in
        *" $mate_n "*) ;;
        *) echo "$mate_n" ;;
        esac
    done
}

# Says that a change could not be made, where the system holds the key
# locked, and fails with status 3, for the run to end on that line.
# Usage: mate_failed PATH COMPLAINT
# shellcheck disable=SC2154 # the core sets me
mate_failed()
{
    case $2 in
    *non-writable*) echo "$me: $1: locked by the system's dconf settings (a lock under /etc/dconf): nothing changed" >&2 ;;
    *) echo "$me: $1: $(reason "$2"): nothing changed" >&2 ;;
    esac
    return 3
}

# Fails, as a change that could not be made, where the system locks any
# of SCHEMA's KEYs: checked before the change is journaled, as what would
# undo it could not be made either. Usage: mate_writable SCHEMA KEY...
mate_writable()
{
    mate_ws=$1
    shift
    for mate_wk; do
        [ "$(gsettings writable "$mate_ws" "$mate_wk" 2>/dev/null)" = true ] ||
            { mate_failed "$(mate_path "$mate_ws" "$mate_wk")" non-writable; return; }
    done
}

# Journals what undoes a change of dconf's KEY, then writes VALUE there,
# GVariant text, or resets it where there is none.
# Usage: mate_write KEY [VALUE]
mate_write()
{
    mate_old=$(dconf read "$1") || { mate_failed "$1" "cannot be read"; return; }
    if [ -n "$mate_old" ]; then
        [ "$mate_old" != "${2-}" ] || return 0
        journal_undo dconf write "$1" "$mate_old" || return
    else
        [ $# -gt 1 ] || return 0
        journal_undo dconf reset "$1" || return
    fi
    if [ $# -gt 1 ]; then
        mate_complaint=$(dconf write "$1" "$2" 2>&1)
    else
        mate_complaint=$(dconf reset "$1" 2>&1)
    fi || mate_failed "$1" "$mate_complaint"
}

# What a setting is, as said to the performer. Usage: mate_what SCHEMA KEY VALUE
mate_what()
{
    case $1 in
    "$mate_custom":*) echo "your custom shortcut $(gsettings get "$1" name) on $3" ;;
    *) echo "$1 $2 ($3)" ;;
    esac
}

# RECORD without the lines of scene N. Usage: mate_forget RECORD N
mate_forget()
{
    [ ! -f "$1" ] || awk -F '\t' -v scene="$2" '$1 != scene' "$1" | replace_file "$1"
}

# Records that scene N's shortcut is NAME. Usage: mate_note N NAME
mate_note()
{
    mate_scenes=$(mate_scenes_record) || return
    {
        [ ! -f "$mate_scenes" ] || awk -F '\t' -v scene="$1" '$1 != scene' "$mate_scenes"
        printf '%s\t%s\n' "$1" "$2"
    } | replace_file "$mate_scenes"
}

# The first name custom<N> free for a new shortcut, as the Control Center
# numbers one: no directory of that name, nor one this run made.
mate_free_entry()
{
    mate_i=0
    while :; do
        case " $(echo "$mate_names" | tr '\n' ' ') $mate_added " in
        *" custom$mate_i "*) mate_i=$((mate_i + 1)) ;;
        *) break ;;
        esac
    done
    echo "custom$mate_i"
}

# Makes the shortcut NAME, in one change, with KEYS, a key file of dconf's
# [/] group, the reset that undoes it journaled first.
# Usage: mate_make NAME KEYS
mate_make()
{
    mate_writable "$mate_custom:$mate_dir/$1/" name action binding || return
    journal_undo dconf reset -f "$mate_dir/$1/" || return
    mate_complaint=$(printf '%s\n' "$2" | dconf load "$mate_dir/$1/" 2>&1) ||
        { mate_failed "$mate_dir/$1/" "$mate_complaint"; return; }
    mate_added="$mate_added $1"
}

# Takes the shortcut NAME away, every key of it journaled first as it is.
# Usage: mate_clear NAME
mate_clear()
{
    mate_writable "$mate_custom:$mate_dir/$1/" name action binding || return
    mate_keys=$(dconf dump "$mate_dir/$1/") || { mate_failed "$mate_dir/$1/" "cannot be read"; return; }
    mate_ifs=$IFS
    IFS='
'
    for mate_line in $(echo "$mate_keys" | sed -n '/^\[\/\]$/,/^\[/s/^\([^=[]*\)=/\1=/p'); do
        IFS=$mate_ifs
        journal_undo dconf write "$mate_dir/$1/${mate_line%%=*}" "${mate_line#*=}" || return
    done
    IFS=$mate_ifs
    mate_complaint=$(dconf reset -f "$mate_dir/$1/" 2>&1) ||
        { mate_failed "$mate_dir/$1/" "$mate_complaint"; return; }
    mate_dropped="$mate_dropped $1"
}

# The keys of scene N's shortcut, for dconf load.
mate_scene_keys()
{
    printf "[/]\nname='korvu scene %s'\naction='%s'\nbinding='%s'\n" "$1" "$(key_command "$1")" "$(mate_binding "$1")"
}

bind_scene()
{
    mate_tab=$(printf '\t')
    mate_record=$(mate_record) || return
    while IFS=$mate_tab read -r mate_schema mate_key mate_value mate_scene; do
        [ "$mate_scene" = "$1" ] || continue
        mate_path=$(mate_path "$mate_schema" "$mate_key")
        [ -n "$mate_path" ] || continue
        mate_writable "$mate_schema" "$mate_key" || return
        mate_was=$(dconf read "$mate_path") || { mate_failed "$mate_path" "cannot be read"; return; }
        if [ -n "$mate_was" ]; then mate_first="$mate_was${mate_tab}set"; else mate_first="$mate_value${mate_tab}default"; fi
        printf '%s\t%s\t%s\t%s\n' "$1" "$mate_schema" "$mate_key" "$mate_first" | append_file "$mate_record" || return
        case $mate_schema in
        "$mate_custom":*) mate_write "$mate_path" "''" || return ;;
        *) mate_write "$mate_path" "'disabled'" || return ;;
        esac
        displaced "$1" "$(mate_what "$mate_schema" "$mate_key" "$mate_value")"
    done <<END
$mate_holders
END
    mate_name=$(mate_free_entry)
    mate_note "$1" "$mate_name" || return
    mate_make "$mate_name" "$(mate_scene_keys "$1")"
}

unbind_scene()
{
    mate_names_of=$(echo "$mate_ours" | awk -F '\t' -v scene="$1" '$1 == scene {print $2}')
    if [ -z "$mate_names_of" ]; then
        # The shortcut recorded for it, which may now be the performer's.
        mate_was=$(mate_scenes=$(mate_scenes_record) && [ -f "$mate_scenes" ] &&
            awk -F '\t' -v scene="$1" '$1 == scene {print $2; exit}' "$mate_scenes")
        # A slash for no name: no name holds one.
        case " $(echo "$mate_names" | tr '\n' ' ') " in
        *" ${mate_was:-/} "*)
            echo "$(key_name "$1"): scene $1's shortcut, $mate_was, runs another command now (changed in the Control Center?): it stays as it is"
            ;;
        *) echo "$(key_name "$1"): scene $1's shortcut was gone from MATE's custom shortcuts (deleted in the Control Center?)" ;;
        esac
    fi
    for mate_name in $mate_names_of; do
        mate_clear "$mate_name" || return
    done
    mate_record=$(mate_record) || return
    if [ -f "$mate_record" ]; then
        mate_tab=$(printf '\t')
        while IFS=$mate_tab read -r mate_scene mate_schema mate_key mate_value mate_was; do
            [ "$mate_scene" = "$1" ] || continue
            mate_path=$(mate_path "$mate_schema" "$mate_key")
            [ -n "$mate_path" ] || { mate_failed "$mate_schema $mate_key" "no such schema"; return; }
            mate_writable "$mate_schema" "$mate_key" || return
            if [ "$mate_was" = default ]; then
                mate_write "$mate_path" || return
            else
                mate_write "$mate_path" "$mate_value" || return
            fi
            given_back "$1" "$(mate_what "$mate_schema" "$mate_key" "$mate_value")"
        done <"$mate_record"
        mate_forget "$mate_record" "$1" || return
    fi
    mate_scenes=$(mate_scenes_record) && mate_forget "$mate_scenes" "$1"
}

# A scene's shortcut under a name of its own, as earlier versions made
# them (korvu-scene-N), is moved to a name custom<N>, as the Control
# Center names the performer's.
mate_rename()
{
    for mate_name in $(echo "$mate_ours" | cut -f 2); do
        case $mate_name in
        custom*[!0-9]* | custom) ;;
        custom*) continue ;;
        esac
        case " $mate_dropped " in
        *" $mate_name "*) continue ;;
        esac
        mate_scene=$(echo "$mate_ours" | awk -F '\t' -v name="$mate_name" '$2 == name {print $1; exit}')
        mate_new=$(mate_free_entry)
        mate_note "$mate_scene" "$mate_new" || return
        mate_keys=$(dconf dump "$mate_dir/$mate_name/") || { mate_failed "$mate_dir/$mate_name/" "cannot be read"; return; }
        mate_make "$mate_new" "$mate_keys" || return
        mate_clear "$mate_name" || return
    done
}

apply()
{
    mate_rename || return
    state_tidy "$(mate_record)" && state_tidy "$(mate_scenes_record)" || return
    [ -n "$(own_pids mate-settings-d)" ] ||
        echo "$desktop: mate-settings-daemon does not run: the keys apply at your next MATE login"
}
