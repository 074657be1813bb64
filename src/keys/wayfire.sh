# shellcheck shell=sh disable=SC2034
# Wayfire: the user's wayfire.ini takes a [command] section of its own for
# each scene, which Wayfire rereads by itself when the file changes. An
# option of the user's that holds a scene's key gives it up: the line is
# kept as a marked comment, and a marked copy without that key takes its
# place, so that --remove puts the very line back. What it wrote is found
# by what it is, its options by their names and marks, the copies and the
# comments by their marks, wherever an editor has moved them; the record
# under the state directory holds each option it took, as it was, and what
# a run made.
desktop=Wayfire
wayfire_mark="#korvu-scene-keys"
# Where state_dir keeps the record; read without making it.
wayfire_record=${XDG_STATE_HOME:-$HOME/.local/state}/korvu-scene-keys/wayfire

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
    [ -f "$file" ] || { wayfire_check; return; }
    if [ ! -r "$file" ] || [ ! -w "$file" ] || [ ! -w "$(dirname "$(readlink -f "$file")")" ]; then
        why="$file cannot be read and written, in a directory that can be written"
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
    wayfire_check
}

# What the record says should be there, against what is, in wayfire_found;
# says what has gone.
wayfire_check()
{
    wayfire_found=$(wayfire_scan state 0 state) || { why="cannot read $file"; return 1; }
    echo "$wayfire_found" | while IFS='	' read -r wayfire_what wayfire_scene wayfire_section wayfire_option; do
        case $wayfire_what in
        gone) echo "$(key_name "$wayfire_scene"): the binding of scene $wayfire_scene is gone from $file" ;;
        missing)
            echo "$(key_name "$wayfire_scene"): $wayfire_option in [$wayfire_section], which it took, is gone from $file: it cannot be given back"
            ;;
        esac
    done
}

# The scenes it has bound in the file, as ready found them: those whose
# options are there, and those recorded or found whose options have gone,
# unless they are asked again, when they are bound anew.
bound()
{
    echo "$wayfire_found" | awk -F '\t' -v asked=" $scenes " '
        $1 == "intact" || $1 == "gone" && index(asked, " " $2 " ") == 0 {print $2}'
}

# The key of scene N as Wayfire names it.
wayfire_key()
{
    if shifted "$1"; then echo "<super> <shift> KEY_F$(fkey "$1")"; else echo "<super> KEY_F$(fkey "$1")"; fi
}

# The record as it is, or nothing.
wayfire_recorded()
{
    cat -- "$wayfire_record" 2>/dev/null
}

# Writes standard input as the record, or takes it away where it is empty.
wayfire_write_record()
{
    wayfire_content=$(cat)
    if [ -z "$wayfire_content" ]; then
        remove_file "$wayfire_record"
    else
        wayfire_state=$(state_dir) || return
        printf '%s\n' "$wayfire_content" | replace_file "$wayfire_state/wayfire"
    fi
}

# What OP does to the file for scene N, with the record: with bind, scene
# N gets its section, and any option of the user's holding its key gives
# it up; with unbind, its section goes and what it took comes back. WANT
# says what is printed: the file as it is to be, then a dot; the record as
# it is to be; or what was said, a line each, split by tabs, "taken
# SECTION NAME" or "back SECTION NAME" or "gone SECTION NAME". With OP and
# WANT state, each scene found or recorded, "intact N" or "gone N", and
# "missing N SECTION NAME" for an option taken whose copy and comments are
# gone. Usage: wayfire_scan OP N WANT
wayfire_scan()
{
    if [ -f "$file" ]; then wayfire_read=$file; else wayfire_read=/dev/null; fi
    wayfire_open=0
    [ ! -s "$wayfire_read" ] || [ -z "$(tail -c 1 "$wayfire_read")" ] || wayfire_open=1
    wayfire_rec=$(wayfire_recorded) awk -v op="$1" -v scene="$2" -v want="$3" -v open="$wayfire_open" \
        -v mark="$wayfire_mark" -v binding="$(wayfire_key "$2")" -v command="$(key_command "$2")" '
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
        # The lines FIRST to LAST of L as one, continuations joined.
        function joined(l, first, last,   s, i, p) {
            s = ""
            for (i = first; i <= last; i++) {
                p = l[i]
                if (i < last) sub(/\\$/, "", p)
                s = s p
            }
            return s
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
        function has(list, n) { return index(" " list " ", " " n " ") > 0 }
        function drop(list, n) { return trim(substr(" " list " ", 1, index(" " list " ", " " n " ")) \
            substr(" " list " ", index(" " list " ", " " n " ") + length(n) + 2)) }
        function out(s) { o[++no] = s }
        function say(what, a, b) { if (want == "said") print what "\t" a "\t" b }
        # The value of entry E as it was, its comment left out.
        function original(e,   k, p, s) {
            for (k = 1; k <= enl[e]; k++) p[k] = el[e, k]
            s = uncommented(joined(p, 1, enl[e]))
            return substr(s, index(s, "=") + 1)
        }
        # Option NAME of a copy, for scenes LIST, its value VALUE.
        function copy(name, value, list) { return name " = " value " " mark ": for scenes " list }
        BEGIN {
            took = mark " took: "
            n = split(ENVIRON["wayfire_rec"], r, "\n")
            for (i = 1; i <= n; i++) {
                if (r[i] ~ /^scene [0-9]+$/) { recorded[substr(r[i], 7) + 0] = 1; nrecorded++ }
                else if (r[i] ~ /^(made|dir) / || r[i] == "open") keep[++nkeep] = r[i]
                else if (r[i] ~ /^option /) {
                    split(substr(r[i], 8), f, "\t")
                    ne++; es[ne] = f[1]; esec[ne] = f[2]; ename[ne] = f[3]; enl[ne] = 0
                } else if (r[i] ~ /^line / && ne) el[ne, ++enl[ne]] = substr(r[i], 6)
                if (r[i] == "open") was_open = 1
            }
            ne_before = ne
        }
        { l[++nl] = $0 }
        END {
            # Each logical line: its first and last line, what it is, and
            # for an option its section, name and value.
            section = ""
            for (i = 1; i <= nl; i++) {
                k = ++nk
                first[k] = i
                if (index(trim(l[i]), took) == 1) {
                    last[k] = i
                    kind[k] = "took"
                    sec[k] = section
                    text[k] = l[i]; sub(/^[ \t]+/, "", text[k]); text[k] = substr(text[k], length(took) + 1)
                    continue
                }
                for (j = i; j < nl && continued(l[j]); j++) ;
                last[k] = j
                raw = trim(joined(l, i, j))
                logical = trim(uncommented(raw))
                i = j
                if (match(raw, mark ": scene [0-9]+$")) ours = substr(raw, RSTART + length(mark) + 8) + 0
                else ours = 0
                if (logical ~ /^\[.*\]$/) {
                    section = substr(logical, 2, length(logical) - 2)
                    if (ours) { kind[k] = "ours"; which[k] = ours }
                    continue
                }
                eq = index(logical, "=")
                if (eq <= 1) continue
                sec[k] = section
                name[k] = trim(substr(logical, 1, eq - 1))
                value[k] = substr(logical, eq + 1)
                if (!ours && match(name[k], /^(binding|command)_korvu_scene_[0-9]+$/))
                    ours = substr(name[k], index(name[k], "_korvu_scene_") + 13) + 0
                if (ours) {
                    kind[k] = "ours"; which[k] = ours
                    if (name[k] ~ /^binding_/) hasb[ours] = 1
                    if (name[k] ~ /^command_/) hasc[ours] = 1
                    if (!(ours in found)) nfound++
                    found[ours] = 1
                } else if (match(raw, mark ": for scenes [0-9 ]+$")) {
                    kind[k] = "copy"
                    list[k] = trim(substr(raw, RSTART + length(mark) + 13))
                } else
                    kind[k] = "opt"
            }
            # Each entry of the record, its copy and its comments.
            for (e = 1; e <= ne; e++) {
                for (k = 1; k <= nk; k++)
                    if (kind[k] == "copy" && !(k in copy_of) && sec[k] == esec[e] && name[k] == ename[e]) {
                        copy_of[k] = e; at[e] = k; break
                    }
                all = 1
                for (m = 1; m <= enl[e]; m++) {
                    for (k = 1; k <= nk; k++)
                        if (kind[k] == "took" && !(k in took_of) && trim(text[k]) == trim(el[e, m])) {
                            took_of[k] = e; if (!(e in took_at)) took_at[e] = k; break
                        }
                    if (k > nk) all = 0
                }
                whole[e] = all
            }
            # A copy the record does not hold, as where it was lost or the
            # file came from another machine: the comments right after it
            # are what it stands for.
            for (k = 1; k <= nk; k++) {
                if (kind[k] != "copy" || (k in copy_of) || kind[k + 1] != "took" || ((k + 1) in took_of)) continue
                ne++; es[ne] = list[k]; esec[ne] = sec[k]; ename[ne] = name[k]; enl[ne] = 0
                copy_of[k] = ne; at[ne] = k; whole[ne] = 1
                for (m = k + 1; m <= nk && kind[m] == "took" && !(m in took_of); m++) {
                    el[ne, ++enl[ne]] = text[m]
                    took_of[m] = ne
                    if (!(ne in took_at)) took_at[ne] = m
                }
                for (n = split(list[k], f, " "); n > 0; n--) recorded[f[n] + 0] = 1
            }
            if (op == "state") {
                for (n in recorded) found[n] = 1
                for (n in found) print (hasb[n] && hasc[n] ? "intact" : "gone") "\t" n
                for (e = 1; e <= ne; e++)
                    if (!(e in at) && !whole[e])
                        print "missing\t" substr(es[e] " ", 1, index(es[e] " ", " ") - 1) "\t" esec[e] "\t" ename[e]
                exit
            }
            # What unbind does with each entry that scene took: gives it
            # back in place of its copy, or of its comments where the copy
            # has gone, or says that it has gone with them; or, where
            # other scenes hold it still, writes the copy again.
            for (e = 1; e <= ne; e++) {
                if (op != "unbind" || !has(es[e], scene)) continue
                es[e] = drop(es[e], scene)
                if (es[e] != "") action[e] = "rewrite"
                else if (e in at) action[e] = "back"
                else if (whole[e]) action[e] = "back at comments"
                else action[e] = "gone"
            }
            have = op == "bind" && hasb[scene] && hasc[scene]
            for (k = 1; k <= nk; k++) {
                if (kind[k] == "ours" && which[k] == scene && !have) continue
                if (kind[k] == "took" && (k in took_of)) {
                    e = took_of[k]
                    if (action[e] == "back at comments" && took_at[e] == k) {
                        # In its own section, where the comment was moved
                        # out of it.
                        if (sec[k] != esec[e]) out("[" esec[e] "]")
                        for (m = 1; m <= enl[e]; m++) out(el[e, m])
                        if (sec[k] != esec[e] && sec[k] != "") out("[" sec[k] "]")
                        say("back", esec[e], ename[e])
                    } else if (action[e] != "back" && action[e] != "back at comments")
                        out(l[first[k]])
                    continue
                }
                e = (k in copy_of) ? copy_of[k] : 0
                if (kind[k] == "copy" && e && action[e] == "back") {
                    for (m = 1; m <= enl[e]; m++) out(el[e, m])
                    say("back", sec[k], name[k])
                    continue
                }
                if (kind[k] == "copy" && e && action[e] == "rewrite") {
                    out(copy(name[k], without(original(e), es[e]), es[e]))
                    continue
                }
                if (kind[k] == "copy" && e && op == "bind" && !has(es[e], scene)) {
                    rest = without(value[k], scene)
                    if (dropped) {
                        es[e] = es[e] " " scene
                        out(copy(name[k], rest, es[e]))
                        say("taken", sec[k], name[k])
                        continue
                    }
                }
                if (kind[k] == "opt" && op == "bind" && sec[k] != "autostart" && \
                    !(sec[k] == "command" && name[k] ~ /^command_/)) {
                    rest = without(value[k], scene)
                    if (dropped) {
                        ne++; es[ne] = scene; esec[ne] = sec[k]; ename[ne] = name[k]; enl[ne] = 0
                        out(copy(name[k], rest, scene))
                        for (m = first[k]; m <= last[k]; m++) {
                            out(took l[m])
                            el[ne, ++enl[ne]] = l[m]
                        }
                        say("taken", sec[k], name[k])
                        continue
                    }
                }
                for (m = first[k]; m <= last[k]; m++) out(l[m])
            }
            if (op == "bind" && !have) {
                out("[command] " mark ": scene " scene)
                out("binding_korvu_scene_" scene " = " binding " " mark ": scene " scene)
                out("command_korvu_scene_" scene " = " command " " mark ": scene " scene)
            }
            if (op == "bind") recorded[scene] = 1
            if (op == "unbind") delete recorded[scene]
            left = 0
            for (n in recorded) left++
            if (want == "record") {
                # A file that ended without a newline when the first scene
                # came ends so again once the last has gone.
                if (open && op == "bind" && !was_open && !nrecorded && !ne_before && !nfound) keep[++nkeep] = "open"
                for (i = 1; i <= nkeep; i++) print keep[i]
                for (n = 1; n <= 99; n++) if (n in recorded) print "scene " n
                for (e = 1; e <= ne; e++) {
                    if (es[e] == "") continue
                    print "option " es[e] "\t" esec[e] "\t" ename[e]
                    for (m = 1; m <= enl[e]; m++) print "line " el[e, m]
                }
            }
            if (want == "file") {
                bare = was_open && op == "unbind" && !left
                for (k = 1; k <= no; k++) printf (k == no && bare) ? "%s" : "%s\n", o[k]
                print "."
            }
        }' "$wayfire_read"
}

# Rewrites the file, and the record, by OP for scene N, as wayfire_scan
# says: the record first where it binds, the file first where it gives
# back; what was said is left in wayfire_said. Usage: wayfire_edit OP N
wayfire_edit()
{
    wayfire_new=$(wayfire_scan "$1" "$2" file) && wayfire_said=$(wayfire_scan "$1" "$2" said) &&
        wayfire_next=$(wayfire_scan "$1" "$2" record) || return
    if [ "$1" = bind ]; then
        echo "$wayfire_next" | wayfire_write_record || return
    fi
    printf '%s' "${wayfire_new%.}" | replace_file "$file" || return
    [ "$1" = bind ] || echo "$wayfire_next" | wayfire_write_record
}

bind_scene()
{
    if [ ! -e "$file" ]; then
        # The record says first what the run is about to make, for the
        # last --remove to take away.
        wayfire_made_dirs=""
        wayfire_dir=$(dirname "$file")
        while [ ! -d "$wayfire_dir" ]; do
            wayfire_made_dirs="${wayfire_made_dirs}dir $wayfire_dir
"
            wayfire_dir=$(dirname "$wayfire_dir")
        done
        printf '%s\nmade %s\n%s' "$(wayfire_recorded | sed '/^made /d; /^dir /d')" "$file" "$wayfire_made_dirs" |
            sed '/^$/d' | wayfire_write_record || return
        make_dirs "$(dirname "$file")" >/dev/null || return
        : | replace_file "$file" || return
    fi
    wayfire_edit bind "$1" || return
    echo "$wayfire_said" | while IFS='	' read -r wayfire_what wayfire_section wayfire_option; do
        [ "$wayfire_what" != taken ] || displaced "$1" "$wayfire_option in [$wayfire_section] of $file"
    done
}

unbind_scene()
{
    wayfire_edit unbind "$1" || return
    echo "$wayfire_said" | while IFS='	' read -r wayfire_what wayfire_section wayfire_option; do
        [ "$wayfire_what" != back ] || given_back "$1" "$wayfire_option in [$wayfire_section] of $file"
    done
}

apply()
{
    # Once no scene is left, what a run made goes, where nothing else is
    # in it, and the record with it.
    if [ -z "$scenes" ]; then
        if [ -f "$file" ] && [ -z "$(tr -d ' \t\n' <"$file")" ] && wayfire_recorded | grep -qxF "made $file"; then
            remove_file "$file" || return
        fi
        wayfire_recorded | sed -n 's/^dir //p' | while IFS= read -r wayfire_dir; do
            remove_dir "$wayfire_dir" || exit
        done || return
        : | wayfire_write_record || return
    fi
    echo "$desktop rereads $file by itself: the keys apply at once"
}
