# shellcheck shell=sh disable=SC2034
# Wayfire: the user's wayfire.ini takes a [command] section of its own for
# each scene, which Wayfire rereads by itself when the file changes. An
# option of the user's that holds a scene's key gives it up: the line is
# kept as a marked comment, and a marked copy without that key takes its
# place, so that --remove puts the very line back.
desktop=Wayfire
wayfire_mark="#korvu-scene-keys"

named()
{
    # As its own session file names it, and as Raspberry Pi OS's does.
    session_names Wayfire || session_names LXDE-pi-wayfire
}

running()
{
    [ -n "${WAYLAND_DISPLAY-}" ] && [ -n "$(own_pids wayfire)" ]
}

# The file the running Wayfire reads: the one named by its --config, else
# by WAYFIRE_CONFIG_FILE, else wayfire.ini in the configuration home.
wayfire_config()
{
    for pid in $(own_pids wayfire); do
        named_file=$(tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null |
            awk 'take {print; exit} $0 == "-c" || $0 == "--config" {take = 1} sub(/^--config=/, "") {print; exit}')
        if [ -n "$named_file" ]; then
            case $named_file in
            /*) echo "$named_file" ;;
            *) echo "$(readlink "/proc/$pid/cwd")/$named_file" ;;
            esac
            return
        fi
        named_file=$(tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | sed -n 's/^WAYFIRE_CONFIG_FILE=//p')
        [ -n "$named_file" ] && echo "$named_file" && return
        break
    done
    if [ -n "${WAYFIRE_CONFIG_FILE-}" ]; then
        echo "$WAYFIRE_CONFIG_FILE"
    else
        echo "${XDG_CONFIG_HOME:-$HOME/.config}/wayfire.ini"
    fi
}

ready()
{
    [ -n "$(own_pids wayfire)" ] || { why="no Wayfire of yours runs here"; return 1; }
    file=$(wayfire_config)
    [ -f "$file" ] || return 0
    if [ ! -r "$file" ] || [ ! -w "$file" ]; then
        why="$file cannot be read and written"
        return 1
    fi
    # What follows a last line continued by a backslash would join it.
    if tail -n 1 "$file" | grep -q '\(^\|[^\\]\)\(\\\\\)*\\[[:space:]]*$'; then
        why="$file ends in a line continued by a backslash: end it, and run again"
        return 1
    fi
    # Scenes bound where Wayfire loads no command plugin would never run.
    plugins=$(awk '
        # Lines continued by a backslash joined first.
        {line = line $0}
        match(line, /\\+$/) && RLENGTH % 2 == 1 {sub(/\\$/, " ", line); next}
        line ~ /^[ \t]*\[/ {core = (line ~ /^[ \t]*\[core\]/)}
        core && line ~ /^[ \t]*plugins[ \t]*=/ {value = line; sub(/^[^=]*=/, "", value); sub(/#.*/, "", value); last = value}
        {line = ""}
        END {print last}' "$file")
    if [ -n "$plugins" ] && ! echo " $plugins " | grep -Eq '[[:space:]/](lib)?command(\.so)?[[:space:]]'; then
        why="the plugins of [core] in $file leave out Wayfire's command plugin: add command there, and run again"
        return 1
    fi
}

bound()
{
    [ -f "$file" ] && sed -n "s/^binding_korvu_scene_[0-9]* = .* $wayfire_mark: scene \([0-9]*\)\$/\1/p" "$file"
}

# The key of scene N as Wayfire names it.
wayfire_key()
{
    if shifted "$1"; then echo "<super> <shift> KEY_F$(fkey "$1")"; else echo "<super> KEY_F$(fkey "$1")"; fi
}

# Rewrites the file: with OP bind, scene N gets its section, and any option
# of the user's holding its key gives it up; with OP unbind, its section
# goes and what it took comes back. Each option that gave up or got back a
# key is printed, as "taken SECTION NAME" or "back SECTION NAME".
# Usage: wayfire_edit OP N
wayfire_edit()
{
    work=$(mktemp "$file.XXXXXX") || return
    nonl=0
    [ ! -s "$file" ] || [ -z "$(tail -c 1 "$file")" ] || nonl=1
    reports=$(awk -v op="$1" -v scene="$2" -v nonl="$nonl" -v mark="$wayfire_mark" \
        -v binding="$(wayfire_key "$2")" -v command="$(key_command "$2")" '
        # A key, such as "<super> <shift> KEY_F1", as "shift super|KEY_F1";
        # "?" for any but a plain key with modifiers Wayfire knows.
        function norm(alt,   t, n, i, m, rest) {
            gsub(/</, " <", alt); gsub(/>/, "> ", alt)
            n = split(alt, t, /[ \t]+/)
            split("", m); rest = ""
            for (i = 1; i <= n; i++) {
                if (t[i] == "") continue
                if (t[i] ~ /^<(alt|ctrl|shift|super)>$/) m[substr(t[i], 2, length(t[i]) - 2)] = 1
                else if (t[i] ~ /^</ || rest != "") return "?"
                else rest = t[i]
            }
            return trim(("alt" in m ? "alt " : "") ("ctrl" in m ? "ctrl " : "") ("shift" in m ? "shift " : "") \
                ("super" in m ? "super" : "")) "|" rest
        }
        function key_of(n) { return n <= 12 ? "super|KEY_F" n : "shift super|KEY_F" (n - 12) }
        function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
        # A line without its comment, which begins at a # not escaped.
        function uncommented(s,   i) {
            for (i = 1; i <= length(s); i++)
                if (substr(s, i, 1) == "#" && (i == 1 || substr(s, i - 1, 1) != "\\")) return substr(s, 1, i - 1)
            return s
        }
        function continued(s) { return match(s, /\\+$/) && RLENGTH % 2 == 1 }
        # The logical line that physical lines FIRST to LAST of L make.
        function joined(l, first, last,   s, i, p) {
            s = ""
            for (i = first; i <= last; i++) {
                p = l[i]
                if (i < last) sub(/\\$/, "", p)
                s = s p
            }
            return uncommented(s)
        }
        # The alternatives of VALUE, without those of the scenes in LIST;
        # whether any was one of them is left in dropped.
        function without(value, list,   alts, n, i, s, k, keys, scenes) {
            split("", keys)
            n = split(list, scenes, " ")
            for (i = 1; i <= n; i++) keys[key_of(scenes[i])] = 1
            n = split(value, alts, "|")
            s = ""; dropped = 0
            for (i = 1; i <= n; i++) {
                k = norm(alts[i])
                if (k in keys) { dropped = 1; continue }
                s = s (s == "" ? "" : " | ") trim(alts[i])
            }
            return s
        }
        function out(s) { o[++no] = s }
        BEGIN { OFS = "\t" }
        { l[++nl] = $0 }
        END {
            if (nonl) l[++nl] = mark ": the line before had no newline"
            section = ""
            taken_mark = mark " took: "
            for (i = 1; i <= nl; i++) {
                line = l[i]
                if (index(line, taken_mark) == 1) { out(line); continue }
                if (line ~ ("^[^#].*" mark ": for scenes [0-9 ]+$")) {
                    # A copy of an option of the user s, with the lines it
                    # stands for after it.
                    list = line; sub(".*" mark ": for scenes ", "", list)
                    for (j = i + 1; j <= nl && index(l[j], taken_mark) == 1; j++) orig[j - i] = substr(l[j], length(taken_mark) + 1)
                    norig = j - i - 1
                    value = joined(orig, 1, norig)
                    name = trim(substr(value, 1, index(value, "=") - 1))
                    value = substr(value, index(value, "=") + 1)
                    if (op == "bind" && (" " list " ") !~ (" " scene " ")) {
                        without(value, scene)
                        if (dropped) { list = list " " scene; print "taken", section, name > "/dev/stderr" }
                    } else if (op == "unbind" && (" " list " ") ~ (" " scene " ")) {
                        list = trim(substr(" " list " ", 1, index(" " list " ", " " scene " ")) \
                            substr(" " list " ", index(" " list " ", " " scene " ") + length(scene) + 2))
                        if (list == "") print "back", section, name > "/dev/stderr"
                    }
                    if (list == "") {
                        for (k = 1; k <= norig; k++) out(orig[k])
                    } else {
                        out(name " = " without(value, list) " " mark ": for scenes " list)
                        for (k = 1; k <= norig; k++) out(taken_mark orig[k])
                        ours++
                    }
                    i = j - 1
                    continue
                }
                if (line ~ (mark ": scene [0-9]+$")) {
                    n = line; sub(".*" mark ": scene ", "", n)
                    if (line ~ /^\[/) section = "command"
                    if (op == "unbind" && n == scene) continue
                    if (n == scene) have = 1
                    out(line); ours++
                    continue
                }
                if (index(line, mark ":") == 1) { out(line); continue }
                for (j = i; j < nl && continued(l[j]); j++) ;
                logical = trim(joined(l, i, j))
                if (logical ~ /^\[.*\]$/) section = substr(logical, 2, length(logical) - 2)
                eq = index(logical, "=")
                name = trim(substr(logical, 1, eq - 1))
                if (op == "bind" && eq > 1 && logical !~ /^\[/ && section != "autostart" && \
                    !(section == "command" && name ~ /^command_/)) {
                    value = substr(logical, eq + 1)
                    rest = without(value, scene)
                    if (dropped) {
                        out(name " = " rest " " mark ": for scenes " scene)
                        for (k = i; k <= j; k++) out(taken_mark l[k])
                        print "taken", section, name > "/dev/stderr"
                        ours++
                        i = j
                        continue
                    }
                }
                for (k = i; k <= j; k++) out(l[k])
                i = j
            }
            if (op == "bind" && !have) {
                out("[command] " mark ": scene " scene)
                out("binding_korvu_scene_" scene " = " binding " " mark ": scene " scene)
                out("command_korvu_scene_" scene " = " command " " mark ": scene " scene)
                ours++
            }
            # Where nothing of ours is left, the file ends as it did.
            nonl_mark = mark ": the line before had no newline"
            last = 0; bare = 0
            for (k = 1; k <= no; k++) {
                if (!ours && o[k] == nonl_mark) bare = 1
                else kept[++last] = o[k]
            }
            for (k = 1; k <= last; k++) {
                if (k == last && bare) printf "%s", kept[k]
                else print kept[k]
            }
        }' "$file" 2>&1 >"$work") || { rm -f "$work"; echo "$reports" >&2; return 1; }
    cat "$work" >"$file" && rm -f "$work" || return
    [ -n "$reports" ] && echo "$reports"
    return 0
}

bind_scene()
{
    if [ ! -e "$file" ]; then
        dir=$(dirname "$file")
        if [ -d "$dir" ]; then
            echo "$wayfire_mark: made" >"$file" || return
        else
            mkdir -p "$dir" && echo "$wayfire_mark: made, with its directory" >"$file" || return
        fi
    fi
    said=$(wayfire_edit bind "$1") || return
    echo "$said" | while IFS='	' read -r what section option; do
        [ "$what" != taken ] || displaced "$1" "$option in [$section] of $file"
    done
}

unbind_scene()
{
    said=$(wayfire_edit unbind "$1") || return
    echo "$said" | while IFS='	' read -r what section option; do
        [ "$what" != back ] || given_back "$1" "$option in [$section] of $file"
    done
}

apply()
{
    # A file it made, emptied of the scenes, goes; and the directory made
    # for it.
    if [ -f "$file" ]; then
        case $(cat "$file") in
        "$wayfire_mark: made") rm -f "$file" ;;
        "$wayfire_mark: made, with its directory") rm -f "$file" && rmdir "$(dirname "$file")" ;;
        esac
    fi
    echo "$desktop rereads $file by itself: the keys apply at once"
}
