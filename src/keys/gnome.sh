# shellcheck shell=sh disable=SC2034
# GNOME, Shell and Flashback alike: a custom shortcut of gsd-media-keys's
# for each scene, stored with gsettings in dconf, which the running
# gsd-media-keys takes up at once. Whatever else holds the key, GNOME's own
# shortcuts (its help on Super+F1) or the user's custom shortcuts, is taken
# off it; the value it had, or that it had none of the user's, is recorded
# in the state directory, and --remove writes it back or resets it.
desktop=GNOME
gnome_schema=org.gnome.settings-daemon.plugins.media-keys
gnome_base=/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings
# The schemas whose keys are shortcuts that could hold a scene's key.
gnome_scanned="$gnome_schema org.gnome.desktop.wm.keybindings org.gnome.shell.keybindings
org.gnome.mutter.keybindings org.gnome.mutter.wayland.keybindings org.gnome.gnome-flashback.keybindings"

named()
{
    session_names GNOME
}

# GNOME's login always names it.
running()
{
    return 1
}

# Reads GVariant text values, one a line, after SKIP words (gsettings
# list-recursively's schema and key). With DROP, a list of keys in the
# form gnome_key gives, prints for each value holding one of them the words
# skipped, a tab, and the value without them; else prints each string in
# it, one a line. Accelerators are compared as GTK and mutter parse them:
# modifiers and key names in any case, Mod4 for Super, Ctrl for Control.
gnome_values()
{
    awk -v skip="$1" -v drop="${2-}" '
    function norm(a,    i, m, mods, out) {
        while (substr(a, 1, 1) == "<") {
            i = index(a, ">")
            if (!i)
                return ""
            m = tolower(substr(a, 2, i - 2))
            a = substr(a, i + 1)
            if (m == "shft") m = "shift"
            else if (m == "ctrl" || m == "ctl" || m == "primary") m = "control"
            else if (m == "mod1") m = "alt"
            else if (m == "mod4") m = "super"
            mods[m] = 1
        }
        out = ""
        for (i = 1; i in order; i++)
            if (order[i] in mods) {
                out = out order[i] "+"
                delete mods[order[i]]
            }
        for (m in mods)
            return ""
        return out tolower(a)
    }
    BEGIN { split("alt control shift super", order, " ") }
    {
        v = $0
        words = ""
        for (w = 0; w < skip; w++) {
            i = index(v, " ")
            words = words (w ? " " : "") substr(v, 1, i - 1)
            v = substr(v, i + 1)
        }
        n = 0
        len = length(v)
        for (i = 1; i <= len; i++) {
            q = substr(v, i, 1)
            if (q != "\047" && q != "\"")
                continue
            s = ""
            for (j = i + 1; j <= len && (c = substr(v, j, 1)) != q; j++) {
                if (c == "\\")
                    c = substr(v, ++j, 1)
                s = s c
            }
            raw[++n] = substr(v, i, j - i + 1)
            text[n] = s
            i = j
        }
        if (drop == "") {
            for (k = 1; k <= n; k++)
                print text[k]
            next
        }
        kept = ""
        changed = 0
        for (k = 1; k <= n; k++) {
            a = norm(text[k])
            if (a != "" && index(" " drop " ", " " a " "))
                changed = 1
            else
                kept = kept (kept == "" ? "" : ", ") raw[k]
        }
        if (!changed)
            next
        if (v ~ /^(@[a-z]+ )?\[/)
            v = kept == "" ? "@as []" : "[" kept "]"
        else
            v = kept == "" ? "\047\047" : kept
        print words "\t" v
    }'
}

# Scene N's key, as gnome_values compares keys.
gnome_key()
{
    if shifted "$1"; then echo "shift+super+f$(fkey "$1")"; else echo "super+f$1"; fi
}

# Scene N's key, as GNOME's Settings writes it.
gnome_accel()
{
    if shifted "$1"; then echo "<Shift><Super>F$(fkey "$1")"; else echo "<Super>F$1"; fi
}

# Scene N's custom shortcut.
gnome_path()
{
    echo "$gnome_base/korvu-scene-keys-$1/"
}

gnome_custom()
{
    echo "$gnome_schema.custom-keybinding:$1"
}

# The paths of the custom shortcuts, one a line.
gnome_list()
{
    gsettings get "$gnome_schema" custom-keybindings | gnome_values 0
}

# Sets the list of custom shortcuts to the paths on standard input.
gnome_set_list()
{
    gsettings set "$gnome_schema" custom-keybindings \
        "[$(sed "s/.*/'&'/" | paste -sd, - | sed 's/,/, /g')]"
}

# What was displaced, a line for each setting, its fields split by tabs:
# the scenes that displaced it (,1,2,), schema, key, dconf path, what it
# was said to be, its value then, and what dconf held for it (nothing
# where it was GNOME's default).
gnome_record()
{
    dir=$(state_dir) && echo "$dir/gnome"
}

ready()
{
    if ! command -v gsettings >/dev/null || ! command -v gdbus >/dev/null; then
        why="gsettings and gdbus are not installed (Debian: libglib2.0-bin)"
        return 1
    fi
    command -v dconf >/dev/null ||
        { why="dconf is not installed (Debian: dconf-cli); it tells a setting of yours from GNOME's default"; return 1; }
    [ -n "${DBUS_SESSION_BUS_ADDRESS-}" ] ||
        { why="no session bus (DBUS_SESSION_BUS_ADDRESS is unset): run it in a terminal of the GNOME session"; return 1; }
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetId >/dev/null 2>&1 ||
        { why="the session bus at '$DBUS_SESSION_BUS_ADDRESS' does not answer"; return 1; }
    case ${GSETTINGS_BACKEND:-dconf} in
    dconf) ;;
    *) why="GSETTINGS_BACKEND is '$GSETTINGS_BACKEND': GNOME keeps its settings in dconf"; return 1 ;;
    esac
    gdbus call --session --dest ca.desrt.dconf --object-path /ca/desrt/dconf/Writer/user \
        --method org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 ||
        { why="dconf's service cannot be reached on the session bus (Debian: dconf-service)"; return 1; }
    # Without dconf's module gsettings keeps what it is told to itself,
    # saying so on standard error.
    said=$(gsettings get "$gnome_schema" custom-keybindings 2>&1 >/dev/null) ||
        { why="GNOME's settings daemon's schema $gnome_schema is not installed (Debian: gnome-settings-daemon-common)"; return 1; }
    [ -z "$said" ] || { why="gsettings: $said"; return 1; }
    [ "$(gsettings writable "$gnome_schema" custom-keybindings)" = true ] ||
        { why="the custom shortcuts are locked by the system's dconf settings"; return 1; }
    gnome_paths=$(gsettings list-schemas --print-paths) || { why="gsettings cannot list the schemas"; return 1; }
}

bound()
{
    gnome_list | sed -n "s|^$gnome_base/korvu-scene-keys-\([0-9]*\)/\$|\1|p"
}

# Takes KEY of SCHEMA, at dconf PATH, off scene N's key, setting VALUE, and
# records what it held the first time. Usage: gnome_displace N SCHEMA KEY PATH WHAT VALUE
gnome_displace()
{
    record=$(gnome_record) || return
    if grep -q "^[^	]*	[^	]*	[^	]*	$4	" "$record" 2>/dev/null; then
        awk -F '\t' -v OFS='\t' -v path="$4" -v scene="$1" '$4 == path {$1 = $1 scene ","} {print}' \
            "$record" >"$record.new" && mv "$record.new" "$record" || return
    else
        printf ',%s,\t%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "$5" "$(gsettings get "$2" "$3")" \
            "$(dconf read "$4")" >>"$record" || return
    fi
    gsettings set "$2" "$3" "$6" || return
    displaced "$1" "$5"
}

bind_scene()
{
    drop=$(gnome_key "$1")
    for schema in $gnome_scanned; do
        path=$(echo "$gnome_paths" | awk -v s="$schema" '$1 == s {print $2}')
        [ -n "$path" ] || continue
        gsettings list-recursively "$schema" | gnome_values 2 "$drop" | while IFS='	' read -r words value; do
            key=${words#* }
            gnome_displace "$1" "$schema" "$key" "$path$key" "GNOME's shortcut '$key' ($schema)" "$value" ||
                exit 1
        done || return
    done
    mine=$(gnome_path "$1")
    for custom in $(gnome_list); do
        [ "$custom" != "$mine" ] || continue
        value=$(gsettings get "$(gnome_custom "$custom")" binding | gnome_values 0 "$drop" | cut -f2)
        [ -n "$value" ] || continue
        what=$(gsettings get "$(gnome_custom "$custom")" name)
        [ "$what" != "''" ] || what="running $(gsettings get "$(gnome_custom "$custom")" command)"
        gnome_displace "$1" "$(gnome_custom "$custom")" binding "${custom}binding" "your custom shortcut $what" \
            "$value" || return
    done
    # The binding last, so that no key runs a shortcut still without its
    # command; the list as it was before the first, to be written back.
    gsettings set "$(gnome_custom "$mine")" name "korvu-scene $1" &&
        gsettings set "$(gnome_custom "$mine")" command "$(key_command "$1")" &&
        gsettings set "$(gnome_custom "$mine")" binding "$(gnome_accel "$1")" || return
    record=$(gnome_record) || return
    # The list's own dconf path is the directory of its shortcuts.
    if ! grep -q "	$gnome_base	" "$record" 2>/dev/null; then
        printf ',\t%s\tcustom-keybindings\t%s\tthe custom shortcuts\t%s\t%s\n' "$gnome_schema" "$gnome_base" \
            "$(gsettings get "$gnome_schema" custom-keybindings)" "$(dconf read "$gnome_base")" >>"$record" || return
    fi
    { gnome_list; echo "$mine"; } | gnome_set_list
}

unbind_scene()
{
    mine=$(gnome_path "$1")
    for key in binding command name; do
        gsettings reset "$(gnome_custom "$mine")" "$key" || return
    done
    record=$(gnome_record) || return
    rest=$(gnome_list | grep -vxF "$mine")
    if ! echo "$rest" | grep -q "^$gnome_base/korvu-scene-keys-[0-9]*/\$" &&
        [ "$rest" = "$(awk -F '\t' -v path="$gnome_base" '$4 == path {print $6}' "$record" | gnome_values 0)" ]; then
        # The list as it was before the first: written back as dconf held it.
        gnome_restore "$gnome_base" || return
    else
        echo "$rest" | sed '/^$/d' | gnome_set_list || return
    fi
    # Each setting this scene displaced goes back, as it was where no other
    # scene still holds a key of it.
    awk -F '\t' -v scene=",$1," 'index($1, scene) {print $4}' "$record" | while read -r path; do
        fields=$(awk -F '\t' -v path="$path" '$4 == path' "$record")
        scenes=$(echo "$fields" | cut -f1 | sed "s/,$1,/,/")
        schema=$(echo "$fields" | cut -f2)
        key=$(echo "$fields" | cut -f3)
        if [ "$scenes" = , ]; then
            gnome_restore "$path" || exit 1
            given_back "$1" "$(echo "$fields" | cut -f5)"
        else
            drop=$(echo "$scenes" | tr , '\n' | sed '/^$/d' | while read -r other; do gnome_key "$other"; done | paste -sd' ' -)
            value=$(echo "$fields" | cut -f6 | gnome_values 0 "$drop" | cut -f2)
            gsettings set "$schema" "$key" "${value:-$(echo "$fields" | cut -f6)}" || exit 1
            awk -F '\t' -v OFS='\t' -v path="$path" -v scenes="$scenes" '$4 == path {$1 = scenes} {print}' \
                "$record" >"$record.new" && mv "$record.new" "$record" || exit 1
            given_back "$1" "$(echo "$fields" | cut -f5), but for the keys still bound"
        fi
    done || return
    [ -s "$record" ] || { rm -f "$record"; rmdir "$(dirname "$record")" 2>/dev/null; }
    return 0
}

# Gives the setting at dconf PATH the value recorded for it, or resets it
# where it had none, and forgets it. dconf writes it back as it held it,
# even in a form gsettings would not take.
gnome_restore()
{
    old=$(awk -F '\t' -v path="$1" '$4 == path {print $7}' "$record")
    if [ -n "$old" ]; then
        dconf write "$1" "$old" || return
    else
        dconf reset "$1" || return
    fi
    awk -F '\t' -v path="$1" '$4 != path' "$record" >"$record.new" && mv "$record.new" "$record"
}

apply()
{
    case $(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.gnome.SettingsDaemon.MediaKeys 2>/dev/null) in
    *true*) ;;
    *) echo "$desktop: gsd-media-keys does not run in this session: the keys apply when it does, at the next login" ;;
    esac
}
