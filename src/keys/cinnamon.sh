# shellcheck shell=sh disable=SC2034
# Cinnamon: cinnamon itself runs the custom shortcuts stored in dconf, one
# directory each of the relocatable schema
# org.cinnamon.desktop.keybindings.custom-keybinding under
# /org/cinnamon/desktop/keybindings/custom-keybindings/, those named in the
# list custom-list, which it rereads when the list changes. A scene's is
# named custom<N>, the first number free, as System Settings names the
# performer's: its numbering reads every name of the list so. A scene's is
# told by what it runs, wherever it stands. Each binding is a list of keys:
# the key of a scene is taken out of any other's list, custom shortcuts'
# and Cinnamon's own, the list as it was is recorded under state_dir, and
# --remove gives it back by the record, also where the performer has
# deleted the scene's shortcut since: the value it had, or the default it
# followed, by reset. Every change is made with dconf, the change that
# undoes it journaled first.
desktop=Cinnamon
cinnamon_schema=org.cinnamon.desktop.keybindings
cinnamon_custom=org.cinnamon.desktop.keybindings.custom-keybinding
cinnamon_dir=/org/cinnamon/desktop/keybindings/custom-keybindings
cinnamon_list_key=/org/cinnamon/desktop/keybindings/custom-list
# The entries this run took off and made, split by blanks.
cinnamon_dropped=""
cinnamon_added=""

named()
{
    session_names X-Cinnamon
}

running()
{
    # Its session always names it; a daemon of it left running elsewhere
    # does not make this session its.
    return 1
}

# The record of what was displaced: lines of scene, schema, key, the list
# as it was before any scene took from it, and whether the user had set it
# (set) or it followed its default (default), split by tabs.
cinnamon_record()
{
    cinnamon_state=$(state_dir) && echo "$cinnamon_state/cinnamon-displaced"
}

# The record of the scenes bound: lines of scene and the entry made for
# it, split by a tab.
cinnamon_scenes_record()
{
    cinnamon_state=$(state_dir) && echo "$cinnamon_state/cinnamon-scenes"
}

# Whether the user had set the custom list before the scenes' went in:
# set or default.
cinnamon_list_was()
{
    cinnamon_state=$(state_dir) && echo "$cinnamon_state/cinnamon-custom-list"
}

cinnamon_binding()
{
    if shifted "$1"; then echo "['<Shift><Super>F$(fkey "$1")']"; else echo "['<Super>F$(fkey "$1")']"; fi
}

# The dconf path of SCHEMA's KEY, SCHEMA as schema or schema:path.
# Usage: cinnamon_path SCHEMA KEY
cinnamon_path()
{
    case $1 in
    *:*) echo "${1#*:}$2" ;;
    *) echo "$cinnamon_paths" | awk -v schema="$1" -v key="$2" '$1 == schema {print $2 key; exit}' ;;
    esac
}

# Reads lines of schema, key and a list of keys, split by spaces. For
# holders, prints each list's scene keys, split by tabs, a line each:
# schema, key, list and scene; for take, each list without SCENES' keys,
# as gsettings reads one. A key is an accelerator as Cinnamon
# parses one: modifiers in angle brackets, in any case and order, <Mod4>
# taken as <Super>, then the key's name.
# Usage: cinnamon_lists holders|take [SCENES]
cinnamon_lists()
{
    # shellcheck disable=SC2154 # the core sets keys_dir
    awk -v count="$SCENE_COUNT" -v mode="$1" -v take=" ${2-} " "$(cat "$keys_dir/gtk-accel.awk")"'
        {
            schema = $1
            key = $2
            list = $0
            sub(/^[^ ]* [^ ]* /, "", list)
            if (list !~ /^\[\047[^\047\\]*\047(, \047[^\047\\]*\047)*\]$/)
                next
            n = split(substr(list, 3, length(list) - 4), accels, /\047, \047/)
            kept = ""
            for (i = 1; i <= n; i++) {
                scene = accel_scene(accels[i])
                if (mode == "holders" && scene)
                    printf "%s\t%s\t%s\t%d\n", schema, key, list, scene
                if (!scene || index(take, " " scene " ") == 0)
                    kept = kept (kept == "" ? "" : ", ") "\047" accels[i] "\047"
            }
            if (mode == "take")
                print (kept == "" ? "@as []" : "[" kept "]")
        }'
}

# The names of a list of strings, as gsettings prints one, one a line.
cinnamon_names()
{
    sed 's/^@as //; s/^\[//; s/\]$//' | awk '{n = split($0, names, /, /); for (i = 1; i <= n; i++) print names[i]}' |
        sed -n "s/^'\(.*\)'\$/\1/p"
}

# NAMES, split by blanks, as a list of strings.
cinnamon_list_of()
{
    cinnamon_text=""
    for cinnamon_name in $1; do cinnamon_text="$cinnamon_text, '$cinnamon_name'"; done
    if [ -z "$cinnamon_text" ]; then echo "@as []"; else echo "[${cinnamon_text#, }]"; fi
}

# The custom shortcuts named in the list, one a line: the scenes', as
# scene and name split by a tab, for ours; the performer's names, for
# theirs. A scene's runs its scene-key helper, from wherever it was
# installed. Usage: cinnamon_entries ours|theirs
cinnamon_entries()
{
    for cinnamon_name in $cinnamon_names; do
        [ "$cinnamon_name" != __dummy__ ] || continue
        cinnamon_command=$(gsettings get "$cinnamon_custom:$cinnamon_dir/$cinnamon_name/" command) || return
        cinnamon_scene=$(echo "$cinnamon_command" | sed -n "s|^'.*/korvu-scene/scene-key \([0-9][0-9]*\)'\$|\1|p")
        if [ -n "$cinnamon_scene" ]; then
            [ "$1" = theirs ] || printf '%s\t%s\n' "$cinnamon_scene" "$cinnamon_name"
        else
            [ "$1" = ours ] || echo "$cinnamon_name"
        fi
    done
}

# Every list that holds a scene's key, as schema, key, list and scene.
cinnamon_find_holders()
{
    {
        for cinnamon_s in org.cinnamon.desktop.keybindings.wm org.cinnamon.desktop.keybindings.media-keys \
            org.cinnamon.desktop.keybindings org.cinnamon.muffin.keybindings; do
            gsettings list-keys "$cinnamon_s" >/dev/null 2>&1 && gsettings list-recursively "$cinnamon_s"
        done
        for cinnamon_name in $cinnamon_theirs; do
            cinnamon_s=$cinnamon_custom:$cinnamon_dir/$cinnamon_name/
            echo "$cinnamon_s binding $(gsettings get "$cinnamon_s" binding)"
        done
    } | cinnamon_lists holders
}

# Reads where its schemas keep their keys, the custom list, the scenes'
# shortcuts and the performer's, and what holds a scene's key.
cinnamon_read()
{
    cinnamon_paths=$(gsettings list-schemas --print-paths) || return
    cinnamon_names=$(gsettings get "$cinnamon_schema" custom-list) || return
    cinnamon_names=$(echo "$cinnamon_names" | cinnamon_names)
    cinnamon_ours=$(cinnamon_entries ours) || return
    cinnamon_theirs=$(cinnamon_entries theirs) || return
    cinnamon_holders=$(cinnamon_find_holders)
}

ready()
{
    command -v gsettings >/dev/null || { why="gsettings is not installed"; return 1; }
    command -v dconf >/dev/null || { why="dconf is not installed (Debian's package dconf-cli)"; return 1; }
    # Asked without a bus, GLib would make a runtime directory of its own.
    [ -n "${DBUS_SESSION_BUS_ADDRESS-}" ] ||
        { why="no session bus (DBUS_SESSION_BUS_ADDRESS is unset): run it in a terminal of the Cinnamon session"; return 1; }
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetId >/dev/null 2>&1 ||
        { why="no session bus: run it in a terminal of the Cinnamon session"; return 1; }
    gsettings list-keys "$cinnamon_custom" >/dev/null 2>&1 ||
        { why="Cinnamon's schema $cinnamon_custom is not installed"; return 1; }
    cinnamon_read || { why="its shortcuts could not be read"; return 1; }
}

# The scenes recorded, one a line. A state directory that cannot be made
# is said once, by the change that needs it.
cinnamon_recorded()
{
    cinnamon_state=$(state_dir 2>/dev/null) || return 0
    for cinnamon_file in "$cinnamon_state/cinnamon-displaced" "$cinnamon_state/cinnamon-scenes"; do
        [ ! -f "$cinnamon_file" ] || cut -f 1 "$cinnamon_file"
    done
}

# The scenes with a shortcut of theirs, and those recorded whose shortcut
# is gone, where they are not asked again: those are taken off, their way
# back read from the record, where the asked ones are bound anew.
# shellcheck disable=SC2154 # the core sets scenes
bound()
{
    echo "$cinnamon_ours" | cut -f 1 | sed '/^$/d'
    for cinnamon_n in $(cinnamon_recorded | sort -nu); do
        case " $scenes " in
        *" $cinnamon_n "*) ;;
        *) echo "$cinnamon_n" ;;
        esac
    done
}

# Says that a change could not be made, where the system holds the key
# locked, and fails with status 3, for the run to end on that line.
# Usage: cinnamon_failed PATH COMPLAINT
# shellcheck disable=SC2154 # the core sets me
cinnamon_failed()
{
    case $2 in
    *non-writable*) echo "$me: $1: locked by the system's dconf settings (a lock under /etc/dconf): nothing changed" >&2 ;;
    *) echo "$me: $1: $(reason "$2"): nothing changed" >&2 ;;
    esac
    return 3
}

# Fails, as a change that could not be made, where the system locks any
# of SCHEMA's KEYs: checked before the change is journaled, as what would
# undo it could not be made either. Usage: cinnamon_writable SCHEMA KEY...
cinnamon_writable()
{
    cinnamon_ws=$1
    shift
    for cinnamon_wk; do
        [ "$(gsettings writable "$cinnamon_ws" "$cinnamon_wk" 2>/dev/null)" = true ] ||
            { cinnamon_failed "$(cinnamon_path "$cinnamon_ws" "$cinnamon_wk")" non-writable; return; }
    done
}

# The custom list as it is, journaled once a run, before its first change
# of any shortcut: undone last, it has Cinnamon read every shortcut again
# once all of them are back, where the list undone first would have it
# read them half undone, and keep them so.
cinnamon_begin()
{
    [ -z "${cinnamon_begun-}" ] || return 0
    cinnamon_list_now=$(dconf read "$cinnamon_list_key") ||
        { cinnamon_failed "$cinnamon_list_key" "cannot be read"; return; }
    if [ -n "$cinnamon_list_now" ]; then
        journal_undo dconf write "$cinnamon_list_key" "$cinnamon_list_now" || return
    else
        journal_undo dconf reset "$cinnamon_list_key" || return
    fi
    cinnamon_begun=1
}

# Journals what undoes a change of dconf's KEY, then writes VALUE there,
# GVariant text, or resets it where there is none.
# Usage: cinnamon_write KEY [VALUE]
cinnamon_write()
{
    cinnamon_old=$(dconf read "$1") || { cinnamon_failed "$1" "cannot be read"; return; }
    if [ -n "$cinnamon_old" ]; then
        [ "$cinnamon_old" != "${2-}" ] || return 0
    else
        [ $# -gt 1 ] || return 0
    fi
    cinnamon_begin || return
    if [ "$1" = "$cinnamon_list_key" ]; then
        :
    elif [ -n "$cinnamon_old" ]; then
        journal_undo dconf write "$1" "$cinnamon_old" || return
    else
        journal_undo dconf reset "$1" || return
    fi
    if [ $# -gt 1 ]; then
        cinnamon_complaint=$(dconf write "$1" "$2" 2>&1)
    else
        cinnamon_complaint=$(dconf reset "$1" 2>&1)
    fi || cinnamon_failed "$1" "$cinnamon_complaint"
}

# What a setting is, as said to the performer. Usage: cinnamon_what SCHEMA KEY
cinnamon_what()
{
    case $1 in
    "$cinnamon_custom":*) echo "your custom shortcut $(gsettings get "$1" name)" ;;
    *) echo "$1 $2" ;;
    esac
}

# The scenes that have taken from SCHEMA's KEY, by the record, but SCENE.
# Usage: cinnamon_takers SCHEMA KEY SCENE
cinnamon_takers()
{
    [ -f "$(cinnamon_record)" ] &&
        awk -F '\t' -v schema="$1" -v key="$2" -v scene="$3" \
            '$2 == schema && $3 == key && $1 != scene {print $1}' "$(cinnamon_record)" | tr '\n' ' '
}

# Sets SCHEMA's KEY back to VALUE, as the user had set it (set), or by
# reset where it followed its default (default).
# Usage: cinnamon_restore SCHEMA KEY VALUE set|default
cinnamon_restore()
{
    cinnamon_key=$(cinnamon_path "$1" "$2")
    [ -n "$cinnamon_key" ] || { cinnamon_failed "$1 $2" "no such schema"; return; }
    cinnamon_writable "$1" "$2" || return
    if [ "$4" = default ]; then
        cinnamon_write "$cinnamon_key"
    else
        cinnamon_write "$cinnamon_key" "$3"
    fi
}

# RECORD without the lines of scene N. Usage: cinnamon_forget RECORD N
cinnamon_forget()
{
    [ ! -f "$1" ] || awk -F '\t' -v scene="$2" '$1 != scene' "$1" | replace_file "$1"
}

# Records that scene N's shortcut is NAME. Usage: cinnamon_note N NAME
cinnamon_note()
{
    cinnamon_scenes=$(cinnamon_scenes_record) || return
    {
        [ ! -f "$cinnamon_scenes" ] || awk -F '\t' -v scene="$1" '$1 != scene' "$cinnamon_scenes"
        printf '%s\t%s\n' "$1" "$2"
    } | replace_file "$cinnamon_scenes"
}

# The first name custom<N> free for a new shortcut: as System Settings
# numbers one, past every custom<N> of the list; nor one this run has
# taken off or made, nor one whose directory holds anything.
cinnamon_free_entry()
{
    cinnamon_i=0
    while :; do
        case " $cinnamon_names $cinnamon_dropped $cinnamon_added " in
        *" custom$cinnamon_i "*) ;;
        *)
            cinnamon_held=$(dconf list "$cinnamon_dir/custom$cinnamon_i/") ||
                { cinnamon_failed "$cinnamon_dir/custom$cinnamon_i/" "cannot be read"; return; }
            [ -n "$cinnamon_held" ] || break
            ;;
        esac
        cinnamon_i=$((cinnamon_i + 1))
    done
    echo "custom$cinnamon_i"
}

# Makes the shortcut NAME, in one change, with KEYS, a key file of dconf's
# [/] group, the reset that undoes it journaled first.
# Usage: cinnamon_make NAME KEYS
cinnamon_make()
{
    cinnamon_writable "$cinnamon_custom:$cinnamon_dir/$1/" name command binding || return
    cinnamon_begin || return
    journal_undo dconf reset -f "$cinnamon_dir/$1/" || return
    cinnamon_complaint=$(printf '%s\n' "$2" | dconf load "$cinnamon_dir/$1/" 2>&1) ||
        { cinnamon_failed "$cinnamon_dir/$1/" "$cinnamon_complaint"; return; }
    cinnamon_added="$cinnamon_added $1"
}

# Takes the shortcut NAME away, every key of it journaled first as it is.
# Usage: cinnamon_clear NAME
cinnamon_clear()
{
    cinnamon_writable "$cinnamon_custom:$cinnamon_dir/$1/" name command binding || return
    cinnamon_keys=$(dconf dump "$cinnamon_dir/$1/") || { cinnamon_failed "$cinnamon_dir/$1/" "cannot be read"; return; }
    cinnamon_begin || return
    cinnamon_eol='
'
    cinnamon_ifs=$IFS
    IFS=$cinnamon_eol
    for cinnamon_line in $(echo "$cinnamon_keys" | sed -n '/^\[\/\]$/,/^\[/s/^\([^=[]*\)=/\1=/p'); do
        IFS=$cinnamon_ifs
        journal_undo dconf write "$cinnamon_dir/$1/${cinnamon_line%%=*}" "${cinnamon_line#*=}" || return
    done
    IFS=$cinnamon_ifs
    cinnamon_complaint=$(dconf reset -f "$cinnamon_dir/$1/" 2>&1) ||
        { cinnamon_failed "$cinnamon_dir/$1/" "$cinnamon_complaint"; return; }
    cinnamon_dropped="$cinnamon_dropped $1"
}

# The keys of scene N's shortcut, for dconf load.
cinnamon_scene_keys()
{
    printf "[/]\nname='korvu scene %s'\ncommand='%s'\nbinding=%s\n" "$1" "$(key_command "$1")" "$(cinnamon_binding "$1")"
}

bind_scene()
{
    cinnamon_tab=$(printf '\t')
    cinnamon_record=$(cinnamon_record) || return
    while IFS=$cinnamon_tab read -r cinnamon_s cinnamon_key cinnamon_list cinnamon_scene; do
        [ "$cinnamon_scene" = "$1" ] || continue
        # A list another scene took from already was recorded as it was;
        # one this scene took from already, before its shortcut was deleted,
        # is recorded once.
        cinnamon_first=$(awk -F '\t' -v schema="$cinnamon_s" -v key="$cinnamon_key" -v scene="$1" '
            $2 == schema && $3 == key {if (first == "") first = $4 "\t" $5; if ($1 == scene) again = 1}
            END {print (again ? "again" : first)}' "$cinnamon_record" 2>/dev/null)
        cinnamon_path=$(cinnamon_path "$cinnamon_s" "$cinnamon_key")
        [ -n "$cinnamon_path" ] || continue
        cinnamon_writable "$cinnamon_s" "$cinnamon_key" || return
        if [ -z "$cinnamon_first" ]; then
            cinnamon_was=$(dconf read "$cinnamon_path") || { cinnamon_failed "$cinnamon_path" "cannot be read"; return; }
            if [ -n "$cinnamon_was" ]; then
                cinnamon_first="$cinnamon_was${cinnamon_tab}set"
            else
                cinnamon_first="$cinnamon_list${cinnamon_tab}default"
            fi
        fi
        if [ "$cinnamon_first" != again ]; then
            printf '%s\t%s\t%s\t%s\n' "$1" "$cinnamon_s" "$cinnamon_key" "$cinnamon_first" |
                append_file "$cinnamon_record" || return
        fi
        cinnamon_list=$(gsettings get "$cinnamon_s" "$cinnamon_key") || return
        cinnamon_list=$(echo "$cinnamon_s $cinnamon_key $cinnamon_list" | cinnamon_lists take "$1")
        cinnamon_write "$cinnamon_path" "$cinnamon_list" || return
        displaced "$1" "$(cinnamon_what "$cinnamon_s" "$cinnamon_key")"
    done <<END
$cinnamon_holders
END
    cinnamon_name=$(cinnamon_free_entry) || return
    cinnamon_note "$1" "$cinnamon_name" || return
    cinnamon_make "$cinnamon_name" "$(cinnamon_scene_keys "$1")"
}

unbind_scene()
{
    cinnamon_names_of=$(echo "$cinnamon_ours" | awk -F '\t' -v scene="$1" '$1 == scene {print $2}')
    if [ -z "$cinnamon_names_of" ]; then
        # The shortcut recorded for it, which may now be the performer's.
        cinnamon_was=$(cinnamon_scenes=$(cinnamon_scenes_record) && [ -f "$cinnamon_scenes" ] &&
            awk -F '\t' -v scene="$1" '$1 == scene {print $2; exit}' "$cinnamon_scenes")
        # A slash for no name: no name holds one.
        case " $(echo "$cinnamon_names" | tr '\n' ' ') " in
        *" ${cinnamon_was:-/} "*)
            echo "$(key_name "$1"): scene $1's shortcut, $cinnamon_was, runs another command now (changed in System Settings?): it stays as it is"
            ;;
        *) echo "$(key_name "$1"): scene $1's shortcut was gone from Cinnamon's custom shortcuts (deleted in System Settings?)" ;;
        esac
    fi
    for cinnamon_name in $cinnamon_names_of; do
        cinnamon_clear "$cinnamon_name" || return
    done
    cinnamon_record=$(cinnamon_record) || return
    if [ -f "$cinnamon_record" ]; then
        cinnamon_tab=$(printf '\t')
        while IFS=$cinnamon_tab read -r cinnamon_scene cinnamon_s cinnamon_key cinnamon_list cinnamon_was; do
            [ "$cinnamon_scene" = "$1" ] || continue
            # The list as it was, but for the keys other scenes still hold.
            cinnamon_others=$(cinnamon_takers "$cinnamon_s" "$cinnamon_key" "$1")
            if [ -n "$cinnamon_others" ]; then
                cinnamon_list=$(echo "$cinnamon_s $cinnamon_key $cinnamon_list" |
                    cinnamon_lists take "$cinnamon_others")
                cinnamon_was="set"
            fi
            cinnamon_restore "$cinnamon_s" "$cinnamon_key" "$cinnamon_list" "$cinnamon_was" || return
            given_back "$1" "$(cinnamon_what "$cinnamon_s" "$cinnamon_key")"
        done <"$cinnamon_record"
        cinnamon_forget "$cinnamon_record" "$1" || return
    fi
    cinnamon_scenes=$(cinnamon_scenes_record) && cinnamon_forget "$cinnamon_scenes" "$1"
}

# A scene's shortcut under a name of its own, as earlier versions made
# them (custom-korvu-scene-N), which System Settings' numbering cannot
# read, is moved to a name custom<N>.
cinnamon_rename()
{
    for cinnamon_name in $(echo "$cinnamon_ours" | cut -f 2); do
        case $cinnamon_name in
        custom*[!0-9]* | custom) ;;
        custom*) continue ;;
        esac
        case " $cinnamon_dropped " in
        *" $cinnamon_name "*) continue ;;
        esac
        cinnamon_scene=$(echo "$cinnamon_ours" | awk -F '\t' -v name="$cinnamon_name" '$2 == name {print $1; exit}')
        cinnamon_new=$(cinnamon_free_entry) || return
        cinnamon_note "$cinnamon_scene" "$cinnamon_new" || return
        cinnamon_keys=$(dconf dump "$cinnamon_dir/$cinnamon_name/") ||
            { cinnamon_failed "$cinnamon_dir/$cinnamon_name/" "cannot be read"; return; }
        cinnamon_make "$cinnamon_new" "$cinnamon_keys" || return
        cinnamon_clear "$cinnamon_name" || return
    done
}

# The custom list, changed once, last: Cinnamon then rereads every
# shortcut, given back ones too, where a change for each scene would have
# it take them all off and on again as many times. The first change
# records whether the user had set the list, and the last gives it back:
# by reset where they had not, and have added no shortcut of theirs since.
cinnamon_update_list()
{
    cinnamon_now=$(gsettings get "$cinnamon_schema" custom-list) ||
        { cinnamon_failed "$cinnamon_list_key" "cannot be read"; return; }
    cinnamon_now=$(echo "$cinnamon_now" | cinnamon_names)
    cinnamon_new=""
    cinnamon_left=""
    for cinnamon_name in $cinnamon_now $cinnamon_added; do
        case " $cinnamon_dropped $cinnamon_new " in
        *" $cinnamon_name "*) continue ;;
        esac
        cinnamon_new="$cinnamon_new $cinnamon_name"
        [ "$cinnamon_name" = __dummy__ ] || cinnamon_left="$cinnamon_left $cinnamon_name"
    done
    cinnamon_was_file=$(cinnamon_list_was) || return
    if [ -n "$cinnamon_added" ] && [ ! -f "$cinnamon_was_file" ]; then
        if [ -n "$(dconf read "$cinnamon_list_key")" ]; then echo set; else echo default; fi |
            replace_file "$cinnamon_was_file" || return
    fi
    cinnamon_mine=$(echo "$cinnamon_ours" | cut -f 2)
    for cinnamon_name in $cinnamon_added; do cinnamon_mine="$cinnamon_mine $cinnamon_name"; done
    cinnamon_still=""
    for cinnamon_name in $cinnamon_mine; do
        case " $cinnamon_dropped " in
        *" $cinnamon_name "*) ;;
        *) cinnamon_still=1 ;;
        esac
    done
    if [ -z "$cinnamon_still" ] && [ -f "$cinnamon_was_file" ]; then
        cinnamon_writable "$cinnamon_schema" custom-list || return
        if [ -z "$cinnamon_left" ] && [ "$(cat "$cinnamon_was_file")" = default ]; then
            cinnamon_write "$cinnamon_list_key" || return
        else
            cinnamon_write "$cinnamon_list_key" "$(cinnamon_list_of "$cinnamon_new")" || return
        fi
        remove_file "$cinnamon_was_file"
    elif [ -n "$cinnamon_dropped$cinnamon_added" ]; then
        cinnamon_writable "$cinnamon_schema" custom-list &&
            cinnamon_write "$cinnamon_list_key" "$(cinnamon_list_of "$cinnamon_new")"
    fi
}

apply()
{
    cinnamon_rename || return
    cinnamon_update_list || return
    state_tidy "$(cinnamon_record)" && state_tidy "$(cinnamon_scenes_record)" || return
    [ -n "$(own_pids cinnamon)" ] ||
        echo "$desktop: cinnamon does not run: the keys apply at your next Cinnamon login"
}
