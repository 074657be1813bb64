# shellcheck shell=sh disable=SC2034
# MATE: mate-settings-daemon runs the custom shortcuts stored in dconf under
# /org/mate/desktop/keybindings/, one directory each of the relocatable
# schema org.mate.control-center.keybinding, and takes up a change at once.
# A scene's is the directory korvu-scene-N. Whatever else holds its key, a
# custom shortcut of the user's, Marco's or the settings daemon's own, is
# set to no key, recorded under state_dir, and --remove gives it back: the
# value it had, or the default it followed, by reset.
desktop=MATE
mate_custom=org.mate.control-center.keybinding
mate_dir=/org/mate/desktop/keybindings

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

# The file of what was displaced: lines of scene, schema, key, value, and
# whether the user had set it (set) or it followed its default (default),
# split by tabs.
mate_record()
{
    echo "$(state_dir)/mate-displaced"
}

# The settings of scene N's own shortcut.
mate_scene_schema()
{
    echo "$mate_custom:$mate_dir/korvu-scene-$1/"
}

# The key of scene N as MATE names it: Super is <Mod4> there.
mate_binding()
{
    if shifted "$1"; then echo "<Shift><Mod4>F$(fkey "$1")"; else echo "<Mod4>F$(fkey "$1")"; fi
}

# The user's custom shortcuts, as schema:path. Without dconf's own tool,
# those the Control Center makes, custom0 to custom99.
mate_custom_dirs()
{
    if command -v dconf >/dev/null; then
        dconf list "$mate_dir/" | sed -n "/^korvu-scene-[0-9]*\/\$/d; s|^\(.*/\)\$|$mate_custom:$mate_dir/\1|p"
    else
        mate_i=0
        while [ "$mate_i" -lt 100 ]; do
            echo "$mate_custom:$mate_dir/custom$mate_i/"
            mate_i=$((mate_i + 1))
        done
    fi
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
        for mate_schema in $(mate_custom_dirs); do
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

# Whether the user has set SCHEMA's KEY, rather than leave it to follow
# its default: as dconf keeps it, where its tool is there; else, whether
# VALUE is not the default. Usage: mate_set SCHEMA KEY VALUE
mate_set()
{
    if command -v dconf >/dev/null; then
        case $1 in
        *:*) mate_path=${1#*:} ;;
        *) mate_path=$(gsettings list-schemas --print-paths 2>/dev/null | awk -v schema="$1" '$1 == schema {print $2}') ;;
        esac
        if [ -n "$mate_path" ]; then
            [ -n "$(dconf read "$mate_path$2")" ]
            return
        fi
    fi
    [ "$(GSETTINGS_BACKEND=memory gsettings get "$1" "$2")" != "$3" ]
}

ready()
{
    command -v gsettings >/dev/null || { why="gsettings is not installed"; return 1; }
    # Asked without a bus, GLib would make a runtime directory of its own.
    [ -n "${DBUS_SESSION_BUS_ADDRESS-}" ] ||
        { why="no session bus (DBUS_SESSION_BUS_ADDRESS is unset): run it in a terminal of the MATE session"; return 1; }
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetId >/dev/null 2>&1 ||
        { why="no session bus: run it in a terminal of the MATE session"; return 1; }
    gsettings list-keys "$mate_custom" >/dev/null 2>&1 ||
        { why="MATE's schema $mate_custom is not installed"; return 1; }
    mate_holders=$(mate_find_holders) || { why="its shortcuts could not be read"; return 1; }
}

bound()
{
    mate_n=1
    while [ "$mate_n" -le "$SCENE_COUNT" ]; do
        case $(gsettings get "$(mate_scene_schema "$mate_n")" action) in
        *"/korvu-scene/scene-key $mate_n'") echo "$mate_n" ;;
        esac
        mate_n=$((mate_n + 1))
    done
}

# What a setting is, as said to the performer. Usage: mate_what SCHEMA KEY VALUE
mate_what()
{
    case $1 in
    "$mate_custom":*) echo "your custom shortcut $(gsettings get "$1" name) on $3" ;;
    *) echo "$1 $2 ($3)" ;;
    esac
}

bind_scene()
{
    mate_tab=$(printf '\t')
    while IFS=$mate_tab read -r mate_schema mate_key mate_value mate_scene; do
        [ "$mate_scene" = "$1" ] || continue
        if mate_set "$mate_schema" "$mate_key" "$mate_value"; then mate_was="set"; else mate_was=default; fi
        printf '%s\t%s\t%s\t%s\t%s\n' "$1" "$mate_schema" "$mate_key" "$mate_value" "$mate_was" \
            >>"$(mate_record)" || return
        case $mate_schema in
        "$mate_custom":*) gsettings set "$mate_schema" "$mate_key" "''" || return ;;
        *) gsettings set "$mate_schema" "$mate_key" "'disabled'" || return ;;
        esac
        displaced "$1" "$(mate_what "$mate_schema" "$mate_key" "$mate_value")"
    done <<END
$mate_holders
END
    mate_schema=$(mate_scene_schema "$1")
    gsettings set "$mate_schema" name "korvu scene $1" &&
        gsettings set "$mate_schema" action "$(key_command "$1")" &&
        gsettings set "$mate_schema" binding "$(mate_binding "$1")"
}

unbind_scene()
{
    mate_schema=$(mate_scene_schema "$1")
    case $(gsettings get "$mate_schema" action) in
    *"/korvu-scene/scene-key $1'")
        for mate_key in binding action name; do
            gsettings reset "$mate_schema" "$mate_key" || return
        done
        ;;
    esac
    mate_record=$(mate_record)
    [ -f "$mate_record" ] || return 0
    mate_tab=$(printf '\t')
    while IFS=$mate_tab read -r mate_scene mate_schema mate_key mate_value mate_was; do
        [ "$mate_scene" = "$1" ] || continue
        if [ "$mate_was" = default ]; then
            gsettings reset "$mate_schema" "$mate_key" || return
        else
            gsettings set "$mate_schema" "$mate_key" "$mate_value" || return
        fi
        given_back "$1" "$(mate_what "$mate_schema" "$mate_key" "$mate_value")"
    done <"$mate_record"
    awk -F '\t' -v scene="$1" '$1 != scene' "$mate_record" >"$mate_record.new" &&
        mv "$mate_record.new" "$mate_record" || return
    return 0
}

apply()
{
    state_tidy "$(mate_record)"
    [ -n "$(own_pids mate-settings-d)" ] ||
        echo "$desktop: mate-settings-daemon does not run: the keys apply at your next MATE login"
}
