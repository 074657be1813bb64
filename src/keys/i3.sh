# shellcheck shell=sh disable=SC2034
# i3: the configuration file that the running i3 read takes, at its end, a
# marked block with a bindsym for each scene. i3 keeps the first binding of
# a key and shows an error for the next, so a binding of the user's on the
# same key is commented out where it stands, in whichever file of theirs,
# each of its lines behind a mark that --remove takes away again; the block
# records it first. Its lines and marks are found by what they are, however
# an editor has indented or moved them. i3-msg reload applies it at once.
desktop=i3
i3_mark="# korvu-scene-keys"

named()
{
    session_names i3
}

# This user's i3 whose display is this one (":0" is ":0.0").
running()
{
    [ -n "${DISPLAY-}" ] && [ -n "$(i3_pid)" ]
}

i3_pid()
{
    own_pids_here i3 | sed -n 1p
}

# Runs i3-msg on the i3 of this display, by the socket it names there.
i3_msg()
{
    i3-msg -s "$i3_sock" "$@"
}

# What, in a path, i3 would expand in an include, splitting or matching
# it: a path with none is written as it is, whatever else it holds.
i3_plain()
{
    case $1 in
    *[[:space:]\|\&\;\<\>\(\)\{\}\$\`\\\"\'\*\?\[\]\~\#]*) return 1 ;;
    esac
}

# Whether i3 reads FILE as it stands: i3 converts a file that it finds no
# sign of its current syntax in as one of its first (a header, an
# include...), which, where that changes nothing but the bar it adds, it
# reads as it stands all the same (an empty file, one without the header).
# Sets i3_converts where i3 converts it.
i3_as_it_stands()
{
    i3_converts=""
    grep -qi '^# i3 config file (v4)' "$1" && return 0
    i3 -C -c "$1" 2>&1 | grep -q 'converted configuration file from v3' || return 0
    i3_converts=1
    [ "$(sed 's/^[[:blank:]]*//' "$1")" = "$(i3-migrate-config-to-v4 <"$1" 2>/dev/null |
        sed '/^# XXX: Automatically added a bar configuration$/,$d')" ]
}

ready()
{
    command -v i3-msg >/dev/null || { why="i3-msg is not installed"; return 1; }
    i3_sock=$(i3 --get-socketpath 2>/dev/null)
    if [ ! -S "$i3_sock" ] || [ "$(stat -c %u "$i3_sock")" != "$(id -u)" ]; then
        why="no i3 of yours answers on DISPLAY '${DISPLAY-}'"
        return 1
    fi
    version=$(i3_msg -t get_version 2>/dev/null) || { why="i3-msg cannot reach i3 at $i3_sock"; return 1; }
    i3_loaded=$(echo "$version" | sed -n 's/.*"loaded_config_file_name":"\([^"]*\)".*/\1/p')
    [ -n "$i3_loaded" ] || { why="i3 did not say which file it read"; return 1; }
    config_home=${XDG_CONFIG_HOME:-$HOME/.config}
    # A file of the user's is amended. Where i3 found the system's by its
    # search, a new file, first in that search, includes it.
    i3_made=""
    case $i3_loaded in
    "$config_home/i3/config" | "$HOME/.i3/config") i3_file=$i3_loaded ;;
    *)
        if tr '\0' '\n' 2>/dev/null <"/proc/$(i3_pid)/cmdline" | grep -qE '^(-c|--config|-[A-Za-z]*c)'; then
            i3_file=$i3_loaded
        elif [ -e "$config_home/i3/config" ]; then
            i3_file=$config_home/i3/config
        elif [ -e "$HOME/.i3/config" ]; then
            i3_file=$HOME/.i3/config
        else
            i3_file=$config_home/i3/config
            i3_made=$i3_loaded
            i3_plain "$i3_made" ||
                { why="i3 read '$i3_made', a name korvu-scene-keys cannot include as it is"; return 1; }
        fi
        ;;
    esac
    i3_converts=""
    if [ -e "$i3_file" ]; then
        if [ ! -f "$i3_file" ] || [ ! -r "$i3_file" ] || [ ! -w "$i3_file" ]; then
            why="i3 reads $i3_file, which you cannot both read and write"
            return 1
        fi
        # What i3 converts into something else as it reads it is not what
        # stands there: once converted for good, and said to be so, it is.
        # What was bound goes all the same.
        if [ -n "${scenes-}" ] && ! i3_as_it_stands "$i3_file"; then
            why="$i3_file is written for i3 version 3, which i3 converts as it reads it: convert it for good first, with the header that says so: { echo '# i3 config file (v4)'; i3-migrate-config-to-v4; } <$(quote "$i3_file") >$(quote "$i3_file.v4") && mv $(quote "$i3_file.v4") $(quote "$i3_file")"
            return 1
        fi
    fi
    i3_found=$(i3_scan "$(readlink -f "${i3_made:-$i3_file}")") || { why="cannot read i3's configuration"; return 1; }
    refused=$(echo "$i3_found" | awk -F '\t' '$1 == "refuse" {print $2; exit}')
    [ -z "$refused" ] || { why=$refused; return 1; }
    # A binding of the scenes asked that cannot be commented out would stay
    # first on its key.
    for i3_scene in ${scenes-}; do
        held_in=$(echo "$i3_found" | awk -F '\t' -v scene="$i3_scene" '$1 == scene {print $2}' | sort -u |
            while IFS= read -r held_file; do [ -w "$held_file" ] || { echo "$held_file"; break; }; done)
        [ -z "$held_in" ] || {
            why="$(key_name "$i3_scene") is bound in $held_in, which you cannot edit, and i3 keeps the first binding of a key"
            return 1
        }
    done
}

# The bindings of the default mode on the scenes' keys, one a line: SCENE,
# the file, its first and last line, and the binding, split by tabs; a file
# that cannot be read as i3 reads it is a line "refuse", why. Read as i3
# reads its files: a file's variables, set anywhere in it, replace names
# anywhere in it, the longest first, and in the files it includes; lines
# ending in a backslash continue (but for comments); an include is read
# where it stands, each file once; bindings in a block are a mode's or a
# bar's.
i3_scan()
{
    i3_awk scan "$1"
}

# The same awk for TASK on FILE, as i3-config.awk says.
# Usage: i3_awk scan|own|strip FILE [SCENE]
i3_awk()
{
    # shellcheck disable=SC2154 # the core sets keys_dir and key_helper
    awk -v wm=i3 -v task="$1" -v strip_scene="${3-}" -v mark="$i3_mark" -v helper="$key_helper" -v home="$HOME" \
        "$(cat "$keys_dir/i3-config.awk")"'
    function expand(s, depth,   out, i, j, best, name) {
        out = ""
        while ((i = index(s, "$")) > 0) {
            out = out substr(s, 1, i - 1)
            s = substr(s, i)
            best = ""
            for (j = 1; j <= nvars[depth]; j++) {
                name = names[depth, j]
                if (substr(s, 1, length(name)) == name && length(name) > length(best))
                    best = name
            }
            if (best == "") { out = out "$"; s = substr(s, 2) }
            else { out = out value[depth, best]; s = substr(s, length(best) + 1) }
        }
        return out s
    }
    function set(depth, name, v) {
        if (!((depth, name) in value)) names[depth, ++nvars[depth]] = name
        value[depth, name] = v
    }
    # The variables of the file that includes it, then its own.
    function variables(file, depth, n,   i, j, text, words) {
        for (j = 1; j <= nvars[depth]; j++) delete value[depth, names[depth, j]]
        nvars[depth] = 0
        for (j = 1; j <= nvars[depth - 1]; j++)
            set(depth, names[depth - 1, j], value[depth - 1, names[depth - 1, j]])
        for (i = 1; i <= n; i++) {
            text = trim(lines[depth, i])
            if (text ~ /^set_from_resource[ \t]+\$/) {
                split(text, words, /[ \t]+/)
                sub(/^set_from_resource[ \t]+[^ \t]+[ \t]+[^ \t]+[ \t]*/, "", text)
                set(depth, words[2], text)
            } else if (text ~ /^set[ \t]+\$/) {
                split(text, words, /[ \t]+/)
                sub(/^set[ \t]+[^ \t]+[ \t]*/, "", text)
                set(depth, words[2], text)
            }
        }
    }
    # The scene whose key COMBO is, for bindsym or bindcode, else 0: i3
    # takes modifiers in any case, before the key, whose name it takes as
    # written.
    function scene(type, combo,   parts, n, i, p, mods, shift, key, f) {
        n = split(combo, parts, "+")
        shift = 0; mods = 0
        for (i = 1; i < n; i++) {
            p = tolower(parts[i])
            if (p == "mod4") mods++
            else if (p == "shift") shift = 1
            else if (p != "group1") return 0
        }
        key = parts[n]
        if (!mods) return 0
        if (type == "bindcode") {
            for (f = 1; f <= 12; f++) if (key == code[f]) break
        } else {
            for (f = 1; f <= 12; f++) if (key == "F" f || tolower(key) == sym[f]) break
        }
        if (f > 12 || (shift && f > 8)) return 0
        return shift ? f + 12 : f
    }
    function binding(type, args, raw, file, first, last,   words, n, i, s) {
        gsub(/\t/, " ", raw)
        n = split(args, words, /[ \t]+/)
        for (i = 1; i <= n && words[i] ~ /^--/; i++) ;
        if (i <= n && (s = scene(type, unquote(words[i]))))
            printf "%d\t%s\t%d\t%d\t%s (%s, line %d)\n", s, file, first, last, raw, file, first
    }
    function command(text, raw, file, first, last, depth,   cmd, rest, name) {
        text = expand(text, depth)
        cmd = text; sub(/[ \t].*/, "", cmd)
        rest = trim(substr(text, length(cmd) + 1))
        if (cmd == "include") include(rest, file, depth)
        else if (cmd == "bindsym" || cmd == "bindcode") binding(cmd, rest, raw, file, first, last)
        else if (cmd == "mode") {
            sub(/^--pango_markup[ \t]+/, "", rest)
            name = rest; sub(/[ \t].*/, "", name)
            if (unquote(name) == "default") command(trim(substr(rest, length(name) + 1)), raw, file, first, last, depth)
        }
    }
    ' "$2"
}

# The scenes bound: by their lines in the file, or, but for those asked,
# which get a block anew, by a line of the user's commented out for one
# wherever it stands, its block gone.
bound()
{
    i3_bound_here
    echo "$i3_found" | awk -F '\t' -v asked=" ${scenes-} " '$1 == "took" && index(asked, " " $2 " ") == 0 {print $2}'
}
i3_bound_here()
{
    [ -f "$i3_file" ] && i3_awk own "$i3_file" | awk -F '\t' '$2 == "heading" || $2 == "binding" {print $1}'
}

# The key as i3 names it.
i3_key()
{
    if shifted "$1"; then echo "Mod4+Shift+F$(fkey "$1")"; else echo "Mod4+F$(fkey "$1")"; fi
}

# What the block of scene N in the file records, by its kind (took,
# commented out in), one a line. Usage: i3_record N KIND
i3_record()
{
    i3_awk own "$i3_file" | awk -F '\t' -v scene="$1" '$1 == scene && $2 == "record" {print $3}' |
        sed -n "s/^$i3_mark: $2 //p"
}

# FILE, with the lines of BINDINGS (as i3_scan gives them) that it holds
# commented out for scene N. Usage: i3_comment_out FILE N BINDINGS
i3_comment_out()
{
    sed "$(echo "$3" | awk -F '\t' -v file="$1" -v mark="$i3_mark: scene $2 took: " \
        '$2 == file {print $3 "," $4 "s/^/" mark "/"}')" "$1"
}

# FILE, with the lines commented out for scene N given back, however
# indented. Usage: i3_uncomment FILE N
i3_uncomment()
{
    sed "s/^\([[:blank:]]*\)$i3_mark: scene $2 took: /\1/" "$1"
}

# The file's block for scene N: what held its key is commented out where it
# stands, in whichever file of the user's, the block recording it first, in
# the same write where it is the file itself.
bind_scene()
{
    if [ ! -e "$i3_file" ]; then
        # The journal opened first: opening it, make_dirs loses its place.
        state_dir >/dev/null || return
        i3_dirs=$(make_dirs "${i3_file%/*}") || return
        {
            echo '# i3 config file (v4)'
            echo "$i3_mark: made, to read what i3 read"
            [ -z "$i3_dirs" ] || printf '%s\n' "$i3_dirs" | sed "s/^/$i3_mark: made directory /"
            echo "include $i3_made"
        } | replace_file "$i3_file" || return
    fi
    i3_real=$(file_itself "$i3_file")
    # Read again: what an earlier scene of the run changed moved lines.
    i3_held=$(i3_scan "$(readlink -f "${i3_made:-$i3_file}")" | awk -F '\t' -v scene="$1" '$1 == scene') ||
        return
    i3_files=$(echo "$i3_held" | cut -f 2 | sed '/^$/d' | sort -u)
    i3_block="$i3_mark: scene $1"
    # A file that i3 reads as its current syntax by a line of the user's,
    # not a header, would be read as its first once that line is
    # commented out.
    if [ -n "$i3_files" ] && [ -z "$i3_made$i3_converts" ] && printf '%s\n' "$i3_files" | grep -qxF "$i3_real" &&
        ! grep -qi '^# i3 config file (v4)' "$i3_real"; then
        i3_block="$i3_block
# i3 config file (v4), as it was read before $i3_mark: scene $1"
    fi
    if [ -n "$i3_files" ]; then
        i3_block="$i3_block
$(printf '%s\n' "$i3_files" | sed "s/^/$i3_mark: commented out in /")
$(echo "$i3_held" | cut -f 5 | sed "s/^/$i3_mark: took /")"
    fi
    # What the key runs is a plain path and a number: no comma or
    # semicolon, which would split it into two commands.
    i3_block="$i3_block
bindsym $(i3_key "$1") exec --no-startup-id $(key_command "$1")
$i3_mark: scene $1 ends"
    {
        i3_comment_out "$i3_real" "$1" "$i3_held"
        # A file that ends without a newline gets one, marked, for the
        # last scene's removal to take away again.
        if [ -s "$i3_real" ] && [ -n "$(tail -c 1 "$i3_real")" ]; then
            printf '\n%s\n' "$i3_mark: ended without a newline"
        fi
        printf '%s\n' "$i3_block"
    } | replace_file "$i3_file" || return
    [ -z "$i3_files" ] || printf '%s\n' "$i3_files" | while IFS= read -r i3_other; do
        [ "$i3_other" = "$i3_real" ] || i3_comment_out "$i3_other" "$1" "$i3_held" | replace_file "$i3_other" || exit
    done || return
    [ -z "$i3_files" ] || echo "$i3_held" | cut -f 5 | while IFS= read -r i3_binding; do displaced "$1" "$i3_binding"; done
}

# What the block of scene N commented out is given back, wherever it stands
# in the files it names; then the block, and the binding, go.
unbind_scene()
{
    i3_real=$(file_itself "$i3_file")
    i3_took=$(i3_record "$1" took)
    i3_in_files=$(i3_record "$1" "commented out in")
    i3_gone=$(printf '%s\n' "$i3_in_files" | while IFS= read -r i3_other; do
        [ -z "$i3_other" ] || grep -q "^[[:blank:]]*$i3_mark: scene $1 took: " "$i3_other" 2>/dev/null ||
            echo "$i3_other"
    done)
    # And where the record of one is gone, what i3 reads commented out.
    i3_unrecorded=$(echo "$i3_found" | awk -F '\t' -v scene="$1" '$1 == "took" && $2 == scene {print $3}' |
        sort -u | grep -vxF -e "$i3_in_files")
    i3_in_files=$(printf '%s\n%s\n' "$i3_in_files" "$i3_unrecorded" | sed '/^$/d')
    printf '%s\n' "$i3_in_files" | while IFS= read -r i3_other; do
        [ -z "$i3_other" ] || [ "$i3_other" = "$i3_real" ] || printf '%s\n' "$i3_gone" | grep -qxF "$i3_other" ||
            i3_uncomment "$i3_other" "$1" | replace_file "$i3_other" || exit
    done || return
    [ -z "$i3_gone" ] || printf '%s\n' "$i3_gone" | while IFS= read -r i3_other; do
        echo "$(key_name "$1"): nothing is commented out for it in $i3_other any more: nothing given back there"
    done
    i3_awk own "$i3_file" | awk -F '\t' -v scene="$1" '$1 == scene && $2 == "binding" {found = 1} END {exit !found}' ||
        echo "$(key_name "$1"): its binding of scene $1 was gone from $i3_file already"
    i3_uncomment "$i3_real" "$1" | i3_awk strip - "$1" | replace_file "$i3_file" || return
    printf '%s\n' "$i3_took" | while IFS= read -r i3_binding; do
        [ -n "$i3_binding" ] || continue
        i3_in=${i3_binding##* (}
        printf '%s\n' "$i3_gone" | grep -qxF "${i3_in%, line *}" || given_back "$1" "$i3_binding"
    done
    [ -z "$i3_unrecorded" ] || printf '%s\n' "$i3_unrecorded" | while IFS= read -r i3_other; do
        given_back "$1" "what was commented out for it in $i3_other"
    done
}

# Once the last scene is taken off, the file is as it was, or, made here
# and holding nothing else, gone with the directories made for it.
i3_tidy()
{
    [ -f "$i3_file" ] && [ -z "$(i3_bound_here)" ] || return 0
    if grep -q "^[[:blank:]]*$i3_mark: made, " "$i3_file"; then
        awk -v mark="$i3_mark: " '{ sub(/^[ \t]+/, ""); sub(/[ \t]+$/, "") }
            $0 != "" && index($0, mark) != 1 && $0 != "# i3 config file (v4)" && !($0 ~ /^include[ \t]/ && !includes++) {
                exit 1 }' "$i3_file" || return 0
        i3_dirs=$(sed -n "s/^[[:blank:]]*$i3_mark: made directory //p" "$i3_file")
        remove_file "$i3_file" || return
        [ -z "$i3_dirs" ] || printf '%s\n' "$i3_dirs" | while IFS= read -r i3_dir; do remove_dir "$i3_dir" || exit; done
    elif grep -q "^[[:blank:]]*$i3_mark: ended without a newline[[:blank:]]*\$" "$i3_file"; then
        # The newline it added goes with the mark where nothing followed.
        awk -v mark="$i3_mark: ended without a newline" '{ t = $0; gsub(/^[ \t]+|[ \t]+$/, "", t) }
            t == mark {last = 1; next} {if (n++) printf "\n"; printf "%s", $0; last = 0}
            END {if (n && !last) printf "\n"}' "$i3_file" | replace_file "$i3_file"
    fi
}

apply()
{
    i3_tidy || return
    i3_msg reload >/dev/null ||
        { echo "korvu-scene-keys: i3: i3-msg reload failed: i3 reads $i3_file again at its next start" >&2; return 1; }
}
