# shellcheck shell=sh disable=SC2034
# Cinnamon: cinnamon itself runs the custom shortcuts stored in dconf, one
# directory each of the relocatable schema
# org.cinnamon.desktop.keybindings.custom-keybinding under
# /org/cinnamon/desktop/keybindings/custom-keybindings/, those named in the
# list custom-list, which it rereads when the list changes. A scene's is
# the directory custom-korvu-scene-N: on a change Cinnamon takes off only
# the shortcuts whose names hold "custom". Each binding is a list of keys:
# the key of a scene is taken out of any other's list, custom shortcuts'
# and Cinnamon's own, the list as it was is recorded under state_dir, and
# --remove gives it back: the value it had, or the default it followed, by
# reset.
desktop=Cinnamon
cinnamon_schema=org.cinnamon.desktop.keybindings
cinnamon_custom=org.cinnamon.desktop.keybindings.custom-keybinding
cinnamon_dir=/org/cinnamon/desktop/keybindings/custom-keybindings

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

# The file of what was displaced: lines of scene, schema, key, the list as
# it was before any scene took from it, and whether the user had set it
# (set) or it followed its default (default), split by tabs.
cinnamon_record()
{
    echo "$(state_dir)/cinnamon-displaced"
}

cinnamon_scene_schema()
{
    echo "$cinnamon_custom:$cinnamon_dir/custom-korvu-scene-$1/"
}

cinnamon_binding()
{
    if shifted "$1"; then echo "['<Shift><Super>F$(fkey "$1")']"; else echo "['<Super>F$(fkey "$1")']"; fi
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

# The user's custom shortcuts, as schema:path, but for the scenes'.
cinnamon_custom_dirs()
{
    gsettings get "$cinnamon_schema" custom-list | sed 's/^@as //; s/^\[//; s/\]$//' |
        awk '{n = split($0, names, /, /); for (i = 1; i <= n; i++) print names[i]}' | tr -d "'" |
        sed -n "/^custom-korvu-scene-[0-9]*\$/d; s|^\(..*\)\$|$cinnamon_custom:$cinnamon_dir/\1/|p"
}

# Every list that holds a scene's key, as schema, key, list and scene.
cinnamon_find_holders()
{
    {
        for cinnamon_s in org.cinnamon.desktop.keybindings.wm org.cinnamon.desktop.keybindings.media-keys \
            org.cinnamon.desktop.keybindings org.cinnamon.muffin.keybindings; do
            gsettings list-keys "$cinnamon_s" >/dev/null 2>&1 && gsettings list-recursively "$cinnamon_s"
        done
        for cinnamon_s in $(cinnamon_custom_dirs); do
            echo "$cinnamon_s binding $(gsettings get "$cinnamon_s" binding)"
        done
    } | cinnamon_lists holders
}

ready()
{
    command -v gsettings >/dev/null || { why="gsettings is not installed"; return 1; }
    # Asked without a bus, GLib would make a runtime directory of its own.
    [ -n "${DBUS_SESSION_BUS_ADDRESS-}" ] ||
        { why="no session bus (DBUS_SESSION_BUS_ADDRESS is unset): run it in a terminal of the Cinnamon session"; return 1; }
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetId >/dev/null 2>&1 ||
        { why="no session bus: run it in a terminal of the Cinnamon session"; return 1; }
    gsettings list-keys "$cinnamon_custom" >/dev/null 2>&1 ||
        { why="Cinnamon's schema $cinnamon_custom is not installed"; return 1; }
    cinnamon_holders=$(cinnamon_find_holders) || { why="its shortcuts could not be read"; return 1; }
}

bound()
{
    cinnamon_n=1
    while [ "$cinnamon_n" -le "$SCENE_COUNT" ]; do
        case $(gsettings get "$(cinnamon_scene_schema "$cinnamon_n")" command) in
        *"/korvu-scene/scene-key $cinnamon_n'") echo "$cinnamon_n" ;;
        esac
        cinnamon_n=$((cinnamon_n + 1))
    done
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

# Whether the user has set SCHEMA's KEY, rather than leave it to follow
# its default: as GSettings tells, through Cinnamon's own JavaScript; else,
# whether VALUE is not the default. Usage: cinnamon_set SCHEMA KEY VALUE
cinnamon_set()
{
    if command -v cjs >/dev/null; then
        cinnamon_user=$(cjs -c 'const Gio = imports.gi.Gio;
            let [schema, path, key] = ARGV;
            let settings = path ? Gio.Settings.new_with_path(schema, path) : Gio.Settings.new(schema);
            print(settings.get_user_value(key) === null ? "default" : "set");' \
            "${1%%:*}" "$(echo "$1" | sed -n 's/^[^:]*://p')" "$2" 2>/dev/null)
        case $cinnamon_user in
        set) return 0 ;;
        default) return 1 ;;
        esac
    fi
    [ "$(GSETTINGS_BACKEND=memory gsettings get "$1" "$2")" != "$3" ]
}

# Sets SCHEMA's KEY back to VALUE, as the user had set it (set), or by
# reset where it followed its default (default).
# Usage: cinnamon_restore SCHEMA KEY VALUE set|default
cinnamon_restore()
{
    if [ "$4" = default ]; then
        gsettings reset "$1" "$2"
    else
        gsettings set "$1" "$2" "$3"
    fi
}

# Where the custom list was before the scenes' went in, whether the user
# had set it: set or default.
cinnamon_list_was()
{
    echo "$(state_dir)/cinnamon-custom-list"
}

bind_scene()
{
    cinnamon_tab=$(printf '\t')
    while IFS=$cinnamon_tab read -r cinnamon_s cinnamon_key cinnamon_list cinnamon_scene; do
        [ "$cinnamon_scene" = "$1" ] || continue
        # A list another scene took from already was recorded as it was.
        cinnamon_first=$(awk -F '\t' -v schema="$cinnamon_s" -v key="$cinnamon_key" \
            '$2 == schema && $3 == key {print $4 "\t" $5; exit}' "$(cinnamon_record)" 2>/dev/null)
        if [ -z "$cinnamon_first" ]; then
            cinnamon_was=default
            ! cinnamon_set "$cinnamon_s" "$cinnamon_key" "$cinnamon_list" || cinnamon_was="set"
            cinnamon_first="$cinnamon_list$cinnamon_tab$cinnamon_was"
        fi
        printf '%s\t%s\t%s\t%s\n' "$1" "$cinnamon_s" "$cinnamon_key" "$cinnamon_first" >>"$(cinnamon_record)" ||
            return
        cinnamon_list=$(gsettings get "$cinnamon_s" "$cinnamon_key") || return
        cinnamon_list=$(echo "$cinnamon_s $cinnamon_key $cinnamon_list" | cinnamon_lists take "$1")
        gsettings set "$cinnamon_s" "$cinnamon_key" "$cinnamon_list" || return
        displaced "$1" "$(cinnamon_what "$cinnamon_s" "$cinnamon_key")"
    done <<END
$cinnamon_holders
END
    cinnamon_s=$(cinnamon_scene_schema "$1")
    gsettings set "$cinnamon_s" name "korvu scene $1" &&
        gsettings set "$cinnamon_s" command "$(key_command "$1")" &&
        gsettings set "$cinnamon_s" binding "$(cinnamon_binding "$1")"
}

unbind_scene()
{
    cinnamon_s=$(cinnamon_scene_schema "$1")
    case $(gsettings get "$cinnamon_s" command) in
    *"/korvu-scene/scene-key $1'")
        for cinnamon_key in binding command name; do
            gsettings reset "$cinnamon_s" "$cinnamon_key" || return
        done
        ;;
    esac
    cinnamon_record=$(cinnamon_record)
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
        awk -F '\t' -v scene="$1" '$1 != scene' "$cinnamon_record" >"$cinnamon_record.new" &&
            mv "$cinnamon_record.new" "$cinnamon_record" || return
    fi
}

# The custom list, changed once, last: Cinnamon then rereads every
# shortcut, given back ones too, where a change for each scene would have
# it take them all off and on again as many times. The first change
# records whether the user had set the list, and the last gives it back.
cinnamon_update_list()
{
    cinnamon_list=$(gsettings get "$cinnamon_schema" custom-list) || return
    # The list without the scenes' shortcuts.
    cinnamon_theirs=$(echo "$cinnamon_list" |
        sed "s/^@as //; s/'custom-korvu-scene-[0-9]*'//g; s/, \(, \)*/, /g; s/\[, /[/; s/, \]/]/")
    if [ -n "$scenes" ]; then
        if [ ! -f "$(cinnamon_list_was)" ]; then
            cinnamon_was=default
            ! cinnamon_set "$cinnamon_schema" custom-list "$cinnamon_list" || cinnamon_was="set"
            echo "$cinnamon_was" >"$(cinnamon_list_was)" || return
        fi
        cinnamon_new=${cinnamon_theirs%]}
        for cinnamon_n in $scenes; do
            cinnamon_new="$cinnamon_new, 'custom-korvu-scene-$cinnamon_n'"
        done
        cinnamon_new=$(echo "$cinnamon_new]" | sed 's/^\[, /[/')
        [ "$cinnamon_new" = "$cinnamon_list" ] || gsettings set "$cinnamon_schema" custom-list "$cinnamon_new"
    elif [ -f "$(cinnamon_list_was)" ]; then
        [ "$cinnamon_theirs" != "[]" ] || cinnamon_theirs="@as []"
        cinnamon_restore "$cinnamon_schema" custom-list "$cinnamon_theirs" "$(cat "$(cinnamon_list_was)")" &&
            rm -f "$(cinnamon_list_was)"
    fi
}

apply()
{
    cinnamon_update_list ||
        { echo "korvu-scene-keys: $desktop: could not change its list of custom shortcuts, $cinnamon_schema custom-list" >&2; return 1; }
    state_tidy "$(cinnamon_record)"
    [ -n "$(own_pids cinnamon)" ] ||
        echo "$desktop: cinnamon does not run: the keys apply at your next Cinnamon login"
}
