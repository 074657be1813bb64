# shellcheck shell=sh disable=SC2034
# GNOME, Shell and Flashback alike: a custom shortcut of gsd-media-keys's
# for each scene, stored in dconf, which the running gsd-media-keys takes up
# at once. A scene's is named as GNOME's Settings names the performer's,
# custom<N> with the first N the list leaves free, so that Settings goes on
# adding theirs beside it, and is told by the command it runs, wherever it
# stands. Whatever else holds the key, GNOME's own shortcuts (its help on
# Super+F1) or the performer's custom shortcuts, is taken off it. What it
# held, with the performer's own value of it in dconf or that they had none,
# is recorded first in the state directory, and the way back follows the
# record, not what it still finds bound: --remove writes that value back or
# resets the key, also where a scene's shortcut was deleted in Settings.
# Each change of dconf's is journaled first with the dconf command that
# undoes it.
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
# skipped, the value without them and the value whole, split by tabs; else
# prints each string in it, one a line. Accelerators are compared as GTK and mutter parse them:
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
        whole = v
        if (v ~ /^(@[a-z]+ )?\[/)
            v = kept == "" ? "@as []" : "[" kept "]"
        else
            v = kept == "" ? "\047\047" : kept
        print words "\t" v "\t" whole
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

# The record, a line for each thing taken or made, its fields split by
# tabs. For a setting that held a scene's key: the scenes that took from it
# (,1,2,), its schema, key and dconf key, what it is, as said to the
# performer, its value then, and the performer's own value of it in dconf
# (empty where they had none, and it followed the default). For the list of
# custom shortcuts, the same with no scene (,). For scene N's own shortcut,
# +N and its path as the fourth. One line for a dconf key, one for a scene.
gnome_record()
{
    gnome_state=$(state_dir) && printf '%s\n' "$gnome_state/gnome"
}

# The record, from gnome_file, with the lines on standard input merged in:
# a scene's shortcut replaces the one recorded; a setting recorded already
# keeps its values and adds the new line's scenes.
gnome_merged()
{
    { [ ! -f "$gnome_file" ] || sed 's/^/R	/' "$gnome_file"; sed 's/^/A	/'; } | awk -F '\t' '
    {
        $0 = substr($0, 3)
        id = $1 ~ /^\+/ ? $1 : $4
        if (!(id in line)) {
            ids[++n] = id
            line[id] = $0
        } else if ($1 ~ /^\+/) {
            line[id] = $0
        } else {
            scenes = substr(line[id], 1, index(line[id], "\t") - 1)
            m = split($1, add, ",")
            for (i = 1; i <= m; i++)
                if (add[i] != "" && !index(scenes, "," add[i] ","))
                    scenes = scenes add[i] ","
            line[id] = scenes substr(line[id], index(line[id], "\t"))
        }
    }
    END {
        for (i = 1; i <= n; i++)
            print line[ids[i]]
    }'
}

# The custom shortcuts as they stand: gnome_list_value, their list as
# gsettings reads it; gnome_listed, its paths, one a line; gnome_entries,
# every entry dconf holds in their directory, listed or not, a line each of
# the scene whose command it runs (empty for one not of ours), its path,
# and its name, binding and command as dconf holds them, split by tabs.
gnome_read()
{
    gnome_list_value=$(gsettings get "$gnome_schema" custom-keybindings) || return
    gnome_listed=$(printf '%s\n' "$gnome_list_value" | gnome_values 0)
    gnome_dump=$(dconf dump "$gnome_base/") || return
    # shellcheck disable=SC2154 # the core sets key_helper
    gnome_entries=$(printf '%s\n' "$gnome_dump" | awk -v base="$gnome_base" -v helper="/${key_helper##*/}" '
    function text(v,    q, s, j, c) {
        q = substr(v, 1, 1)
        if (q != "\047" && q != "\"")
            return v
        s = ""
        for (j = 2; j < length(v); j++) {
            c = substr(v, j, 1)
            if (c == "\\")
                c = substr(v, ++j, 1)
            s = s c
        }
        return s
    }
    function flush(    w, n, scene) {
        if (path == "")
            return
        n = split(text(e["command"]), w, " ")
        scene = ""
        if (n == 2 && w[2] ~ /^[1-9][0-9]*$/ && length(w[1]) >= length(helper) &&
            substr(w[1], length(w[1]) - length(helper) + 1) == helper)
            scene = w[2]
        print scene "\t" path "\t" e["name"] "\t" e["binding"] "\t" e["command"]
        path = ""
    }
    /^\[.*\]$/ {
        flush()
        path = substr($0, 2, length($0) - 2)
        path = path ~ /^[^\/]+$/ ? base "/" path "/" : ""
        split("", e)
        next
    }
    path != "" && (i = index($0, "=")) {
        e[substr($0, 1, i - 1)] = substr($0, i + 1)
    }
    END {
        flush()
    }')
}

# The listed shortcuts of ours, a line each of scene and path, split by a
# tab, from gnome_read's.
gnome_ours()
{
    { printf '%s\n' "$gnome_listed" | sed 's/^/L	/'; printf '%s\n' "$gnome_entries" | sed 's/^/E	/'; } |
        awk -F '\t' '$1 == "L" {listed[$2] = 1; next} $2 != "" && ($3 in listed) {print $2 "\t" $3}'
}

# Whether PATH is in the list of custom shortcuts, from gnome_read's.
gnome_is_listed()
{
    printf '%s\n' "$gnome_listed" | grep -qxF -- "$1"
}

# The paths on standard input, one a line, as a list of dconf's.
gnome_list_of()
{
    awk '$0 != "" {s = s (s == "" ? "" : ", ") "\047" $0 "\047"} END {print s == "" ? "@as []" : "[" s "]"}'
}

# What the performer's own dconf database holds for KEY, else nothing:
# dconf reads the system's databases through it, and a value that is the
# system's default is taken for none of theirs.
gnome_user_value()
{
    gnome_value=$(dconf read "$1") || return
    [ -z "$gnome_value" ] || [ "$gnome_value" != "$(dconf read -d "$1")" ] || gnome_value=""
    printf '%s\n' "$gnome_value"
}

# Sets keys of dconf's, from lines of key, value and the performer's value
# of it now (empty for none), split by tabs, on standard input: in one
# change, what undoes it journaled first.
gnome_write()
{
    gnome_lines=$(cat)
    [ -n "$gnome_lines" ] || return 0
    while IFS='	' read -r gnome_k gnome_v gnome_old; do
        if [ -n "$gnome_old" ]; then
            journal_undo dconf write "$gnome_k" "$gnome_old" || return
        else
            journal_undo dconf reset "$gnome_k" || return
        fi
    done <<END
$gnome_lines
END
    printf '%s\n' "$gnome_lines" | awk -F '\t' '
    {
        j = match($1, /\/[^\/]*$/)
        dir = substr($1, 2, j - 2)
        if (!(dir in keys))
            dirs[++n] = dir
        keys[dir] = keys[dir] substr($1, j + 1) "=" $2 "\n"
    }
    END {
        for (i = 1; i <= n; i++)
            printf "[%s]\n%s\n", dirs[i], keys[dirs[i]]
    }' | dconf load /
}

# Resets KEY, which the performer's dconf holds as OLD, the write that
# undoes it journaled first; with -f, KEY is a directory, and OLD the lines
# of key and value, split by a tab, that it holds.
# Usage: gnome_reset [-f] KEY OLD
gnome_reset()
{
    if [ "$1" = -f ]; then
        [ -n "$3" ] || return 0
        while IFS='	' read -r gnome_k gnome_old; do
            journal_undo dconf write "$2$gnome_k" "$gnome_old" || return
        done <<END
$3
END
        dconf reset -f "$2"
        return
    fi
    [ -n "$2" ] || return 0
    journal_undo dconf write "$1" "$2" && dconf reset "$1"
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
        { why="the list of custom shortcuts ($gnome_schema custom-keybindings) is locked by the system administrator (a dconf lock on $gnome_base)"; return 1; }
    gnome_paths=$(gsettings list-schemas --print-paths) || { why="gsettings cannot list the schemas"; return 1; }
}

# The scenes whose shortcut is listed, and those recorded and not asked
# again: where the performer deleted one in Settings, the way back follows
# the record; one asked again is bound anew.
bound()
{
    gnome_read || return
    gnome_file=$(gnome_record) || return
    gnome_ours | cut -f1
    [ ! -f "$gnome_file" ] || awk -F '\t' '
        $1 ~ /^\+/ {print substr($1, 2); next}
        {n = split($1, s, ","); for (i = 1; i <= n; i++) if (s[i] != "") print s[i]}' "$gnome_file" |
        while read -r gnome_n; do
            # shellcheck disable=SC2154 # the core sets scenes
            case " $scenes " in
            *" $gnome_n "*) ;;
            *) printf '%s\n' "$gnome_n" ;;
            esac
        done
}

bind_scene()
{
    gnome_read || return
    gnome_file=$(gnome_record) || return
    gnome_all=$(gsettings list-recursively) || return
    # What holds the key: lines of dconf key, schema, key, what it is, its
    # value without the key, its value whole and the performer's own value,
    # split by tabs. One the system administrator has locked is refused.
    gnome_holders=$(
        {
            { printf '%s\n' "$gnome_paths" | sed 's/^/P /'; printf '%s\n' "$gnome_all"; } |
                awk -v scanned="$gnome_scanned" '
                BEGIN {n = split(scanned, s); for (i = 1; i <= n; i++) want[s[i]] = 1}
                $1 == "P" {path[$2] = $3; next}
                ($1 in want) && ($1 in path) {print path[$1] $2 " " $0}'
            { printf '%s\n' "$gnome_listed" | sed 's/^/L	/'; printf '%s\n' "$gnome_entries" | sed 's/^/E	/'; } |
                awk -F '\t' -v schema="$gnome_schema.custom-keybinding" '
                $1 == "L" {listed[$2] = 1; next}
                $2 == "" && ($3 in listed) && $5 != "" {print $3 "binding " schema ":" $3 " binding " $5}'
        } | gnome_values 3 "$(gnome_key "$1")" | while IFS='	' read -r gnome_words gnome_kept gnome_whole; do
            gnome_k=${gnome_words%% *}
            gnome_words=${gnome_words#* }
            gnome_s=${gnome_words%% *}
            gnome_name=${gnome_words#* }
            case $gnome_s in
            *:*)
                gnome_what=$(printf '%s\n' "$gnome_entries" | awk -F '\t' -v path="${gnome_s#*:}" '
                    $2 == path {print ($3 == "" || $3 == "\047\047") ? "running " $5 : $3}')
                gnome_what="your custom shortcut $gnome_what"
                ;;
            *) gnome_what="GNOME's shortcut '$gnome_name' ($gnome_s)" ;;
            esac
            if [ "$(gsettings writable "$gnome_s" "$gnome_name")" != true ]; then
                # shellcheck disable=SC2154 # the core sets me
                echo "$me: $desktop: $(key_name "$1") is held by $gnome_what, locked there by the system administrator (a dconf lock on $gnome_k): nothing changed" >&2
                exit 3
            fi
            gnome_old=$(gnome_user_value "$gnome_k") || exit
            printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$gnome_k" "$gnome_s" "$gnome_name" "$gnome_what" "$gnome_kept" \
                "$gnome_whole" "$gnome_old"
        done
    ) || return
    # Its own, at the first custom<N> that neither the list nor dconf holds.
    gnome_i=0
    while { printf '%s\n' "$gnome_listed"; printf '%s\n' "$gnome_entries" | cut -f2; } | grep -qxF "$gnome_base/custom$gnome_i/"; do
        gnome_i=$((gnome_i + 1))
    done
    gnome_mine=$gnome_base/custom$gnome_i/
    gnome_list_old=$(gnome_user_value "$gnome_base") || return
    if [ -f "$gnome_file" ] && grep -q "^+$1	" "$gnome_file"; then
        echo "$(key_name "$1"): scene $1's shortcut was gone from the custom shortcuts (deleted in Settings?): bound anew"
    fi
    {
        [ -z "$gnome_holders" ] || printf '%s\n' "$gnome_holders" | awk -F '\t' -v OFS='\t' -v scene="$1" \
            '{print "," scene ",", $2, $3, $1, $4, $6, $7}'
        printf '+%s\t\t\t%s\tscene %s'\''s shortcut\t\t\n' "$1" "$gnome_mine" "$1"
        printf ',\t%s\tcustom-keybindings\t%s\tthe custom shortcuts\t%s\t%s\n' "$gnome_schema" "$gnome_base" \
            "$gnome_list_value" "$gnome_list_old"
    } | gnome_merged | replace_file "$gnome_file" || return
    {
        [ -z "$gnome_holders" ] || printf '%s\n' "$gnome_holders" | awk -F '\t' -v OFS='\t' '{print $1, $5, $7}'
        printf '%s\t%s\t%s\n' "$gnome_base" "$({ printf '%s\n' "$gnome_listed"; printf '%s\n' "$gnome_mine"; } | gnome_list_of)" \
            "$gnome_list_old"
        printf '%sname\t%s\t\n' "$gnome_mine" "'korvu-scene $1'"
        printf '%scommand\t%s\t\n' "$gnome_mine" "'$(key_command "$1")'"
        printf '%sbinding\t%s\t\n' "$gnome_mine" "'$(gnome_accel "$1")'"
    } | gnome_write || return
    [ -z "$gnome_holders" ] || printf '%s\n' "$gnome_holders" | while IFS='	' read -r gnome_k gnome_s gnome_name gnome_what gnome_rest; do
        displaced "$1" "$gnome_what"
    done
}

unbind_scene()
{
    gnome_read || return
    gnome_file=$(gnome_record) || return
    # A line for a key once, its first, whatever an earlier version wrote.
    gnome_rec=$(gnome_merged </dev/null)
    gnome_mine=$(gnome_ours | awk -F '\t' -v scene="$1" '$1 == scene {print $2}')
    # Its shortcut where the record has it, taken out of the list but still
    # running the scene, goes too; one that Settings has given to a new
    # shortcut of the performer's since stays theirs.
    gnome_at=$(printf '%s\n' "$gnome_rec" | awk -F '\t' -v scene="+$1" '$1 == scene {print $4}')
    gnome_gone=$(printf '%s\n' "$gnome_entries" | awk -F '\t' -v scene="$1" -v path="$gnome_at" '$1 == scene && $2 == path {print $2}')
    [ -z "$gnome_gone" ] || ! gnome_is_listed "$gnome_gone" || gnome_gone=""
    [ -n "$gnome_mine" ] ||
        echo "$(key_name "$1"): scene $1's shortcut was gone from the custom shortcuts (deleted in Settings?)"
    # The last of ours: no other scene listed or recorded.
    gnome_last=1
    ! gnome_ours | cut -f1 | grep -qvxF "$1" || gnome_last=0
    ! printf '%s\n' "$gnome_rec" | awk -F '\t' -v scene="$1" '
        $1 ~ /^\+/ && $1 != "+" scene {found = 1}
        $1 ~ /^,/ {n = split($1, s, ","); for (i = 1; i <= n; i++) if (s[i] != "" && s[i] != scene) found = 1}
        END {exit !found}' || gnome_last=0
    gnome_rest=$(printf '%s\n' "$gnome_listed" | grep -vxF -e "$gnome_mine" | sed '/^$/d')
    [ -n "$gnome_mine" ] || gnome_rest=$(printf '%s\n' "$gnome_listed" | sed '/^$/d')
    # What goes back: lines of dconf key, whether it goes back whole
    # (whole), but for the keys of other scenes still bound (part) or not at
    # all, its shortcut gone (gone), what it is, and the value it gets
    # (empty to reset it), split by tabs.
    gnome_back=$(printf '%s\n' "$gnome_rec" | awk -F '\t' -v scene=",$1," 'index($1, scene)' |
        while IFS='	' read -r gnome_sc gnome_s gnome_name gnome_k gnome_what gnome_whole gnome_old; do
            gnome_sc=$(printf '%s\n' "$gnome_sc" | sed "s/,$1,/,/")
            if [ "$gnome_sc" != , ]; then
                gnome_drop=$(printf '%s\n' "$gnome_sc" | tr , '\n' | sed '/^$/d' | while read -r gnome_n; do
                    gnome_key "$gnome_n"
                done | paste -sd' ' -)
                gnome_v=$(printf '%s\n' "$gnome_whole" | gnome_values 0 "$gnome_drop" | cut -f2)
                printf '%s\tpart\t%s\t%s\n' "$gnome_k" "$gnome_what" "${gnome_v:-$gnome_whole}"
                continue
            fi
            case $gnome_k in
            "$gnome_base"/*/binding)
                gnome_is_listed "${gnome_k%binding}" || {
                    printf '%s\tgone\t%s\n' "$gnome_k" "$gnome_what"
                    continue
                }
                ;;
            esac
            printf '%s\twhole\t%s\t%s\n' "$gnome_k" "$gnome_what" "$gnome_old"
        done)
    # The list, as dconf held it before the first, where it is so again.
    gnome_list_line=$(printf '%s\n' "$gnome_rec" | awk -F '\t' '$1 == ","')
    gnome_list_back=x
    if [ "$gnome_last" = 1 ] && [ -n "$gnome_list_line" ] &&
        [ "$gnome_rest" = "$(printf '%s\n' "$gnome_list_line" | cut -f6 | gnome_values 0)" ]; then
        gnome_list_back=$(printf '%s\n' "$gnome_list_line" | cut -f7)
    fi
    # The record first, without what goes back.
    gnome_new=$(printf '%s\n' "$gnome_rec" | awk -F '\t' -v OFS='\t' -v scene="$1" -v last="$gnome_last" '
        $1 == "+" scene || $0 == "" {next}
        $1 == "," {if (!last) print; next}
        index($1, "," scene ",") {sub("," scene ",", ",", $1); if ($1 == ",") next}
        {print}')
    if [ -n "$gnome_new" ]; then
        printf '%s\n' "$gnome_new" | replace_file "$gnome_file" || return
    else
        remove_file "$gnome_file" || return
    fi
    # Then what was written, in one change, and what was reset.
    gnome_resets=""
    gnome_writes=$(
        if [ -n "$gnome_mine" ] || [ "$gnome_list_back" != x ]; then
            gnome_old=$(gnome_user_value "$gnome_base") || exit
            if [ "$gnome_list_back" = x ]; then
                printf '%s\t%s\t%s\n' "$gnome_base" "$(printf '%s\n' "$gnome_rest" | gnome_list_of)" "$gnome_old"
            elif [ -n "$gnome_list_back" ]; then
                printf '%s\t%s\t%s\n' "$gnome_base" "$gnome_list_back" "$gnome_old"
            fi
        fi
        [ -z "$gnome_back" ] || printf '%s\n' "$gnome_back" | while IFS='	' read -r gnome_k gnome_how gnome_what gnome_v; do
            [ "$gnome_how" != gone ] && [ -n "$gnome_v" ] || continue
            gnome_old=$(gnome_user_value "$gnome_k") || exit
            printf '%s\t%s\t%s\n' "$gnome_k" "$gnome_v" "$gnome_old"
        done
    ) || return
    printf '%s\n' "$gnome_writes" | sed '/^$/d' | gnome_write || return
    if [ -z "$gnome_list_back" ]; then
        gnome_reset "$gnome_base" "$(gnome_user_value "$gnome_base")" || return
    fi
    if [ -n "$gnome_back" ]; then
        while IFS='	' read -r gnome_k gnome_how gnome_what gnome_v; do
            if [ "$gnome_how" != gone ] && [ -z "$gnome_v" ]; then
                gnome_old=$(gnome_user_value "$gnome_k") || return
                gnome_reset "$gnome_k" "$gnome_old" || return
            fi
        done <<END
$gnome_back
END
    fi
    for gnome_p in $gnome_mine $gnome_gone; do
        gnome_reset -f "$gnome_p" "$(printf '%s\n' "$gnome_entries" | awk -F '\t' -v path="$gnome_p" '
            $2 == path {if ($3 != "") print "name\t" $3; if ($4 != "") print "binding\t" $4; if ($5 != "") print "command\t" $5}')" ||
            return
    done
    [ -z "$gnome_back" ] || printf '%s\n' "$gnome_back" | while IFS='	' read -r gnome_k gnome_how gnome_what gnome_v; do
        case $gnome_how in
        whole) given_back "$1" "$gnome_what" ;;
        part) given_back "$1" "$gnome_what, but for the keys still bound" ;;
        gone) echo "$(key_name "$1"): $gnome_what is gone from the custom shortcuts: nothing to give back" ;;
        esac
    done
}

apply()
{
    case $(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.gnome.SettingsDaemon.MediaKeys 2>/dev/null) in
    *true*) ;;
    *) echo "$desktop: gsd-media-keys does not run in this session: the keys apply when it does, at the next login" ;;
    esac
}
