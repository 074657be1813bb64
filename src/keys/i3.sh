# shellcheck shell=sh disable=SC2034
# i3: the configuration file that the running i3 read takes, at its end, a
# marked block with a bindsym for each scene. i3 keeps the first binding of
# a key and shows an error for the next, so a binding of the user's on the
# same key is commented out where it stands, in whichever file of theirs,
# each of its lines behind a mark that --remove takes away again.
# i3-msg reload applies it at once.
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
    case $i3_loaded in
    '') why="i3 did not say which file it read"; return 1 ;;
    *[!A-Za-z0-9/._+-]*) why="i3 read '$i3_loaded', a name korvu-scene-keys cannot include as it is"; return 1 ;;
    esac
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
        fi
        ;;
    esac
    if [ -e "$i3_file" ]; then
        if [ ! -f "$i3_file" ] || [ ! -r "$i3_file" ] || [ ! -w "$i3_file" ]; then
            why="i3 reads $i3_file, which you cannot both read and write"
            return 1
        fi
        # A file of i3's first syntax i3 converts as it reads it: what it
        # reads is not what stands there.
        if ! grep -q '^# i3 config file (v4)' "$i3_file" &&
            i3 -C -c "$i3_file" 2>&1 | grep -q 'converted configuration file from v3'; then
            why="$i3_file is written for i3 version 3, which i3 converts as it reads it: convert it with i3-migrate-config-to-v4 first"
            return 1
        fi
    fi
    i3_found=$(i3_scan "$(readlink -f "${i3_made:-$i3_file}")") || { why="cannot read i3's configuration"; return 1; }
    refused=$(echo "$i3_found" | awk -F '\t' '$1 == "refuse" {print $2; exit}')
    [ -z "$refused" ] || { why=$refused; return 1; }
    # A binding of the scenes asked that cannot be commented out would stay
    # first on its key.
    for scene in ${scenes-}; do
        held_in=$(echo "$i3_found" | awk -F '\t' -v scene="$scene" '$1 == scene {print $2}' | sort -u |
            while IFS= read -r file; do [ -w "$file" ] || { echo "$file"; break; }; done)
        [ -z "$held_in" ] || {
            why="$(key_name "$scene") is bound in $held_in, which you cannot edit, and i3 keeps the first binding of a key"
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
    # shellcheck disable=SC2154 # the core sets keys_dir
    awk -v wm=i3 -v mark="$i3_mark" -v home="$HOME" "$(cat "$keys_dir/i3-config.awk")"'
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
    ' "$1"
}

bound()
{
    [ -f "$i3_file" ] && sed -n "s/^$i3_mark: scene \([0-9]*\)\$/\1/p" "$i3_file"
}

# The key as i3 names it.
i3_key()
{
    if shifted "$1"; then echo "Mod4+Shift+F$(fkey "$1")"; else echo "Mod4+F$(fkey "$1")"; fi
}

# Writes standard input over FILE in place, keeping its mode, its owner and
# any link to it. Usage: i3_rewrite FILE
i3_rewrite()
{
    new=$(cat && echo .) || return
    printf '%s' "${new%.}" >"$1"
}

# Appends to the file, which i3 may have left without a last newline: one
# is added then, and marked, for --remove to take away again.
i3_append()
{
    if [ -s "$i3_file" ] && [ -n "$(tail -c 1 "$i3_file")" ]; then
        printf '\n%s: ended without a newline\n' "$i3_mark" >>"$i3_file" || return
    fi
    printf '%s\n' "$@" >>"$i3_file"
}

bind_scene()
{
    if [ ! -e "$i3_file" ]; then
        dir=${i3_file%/*}
        made=""
        while [ ! -e "$dir" ]; do
            made="$made$i3_mark: made directory $dir
"
            dir=${dir%/*}
        done
        mkdir -p "${i3_file%/*}" || return
        printf '# i3 config file (v4)\n%s: made, to read what i3 read\n%sinclude %s\n' "$i3_mark" "$made" "$i3_made" \
            >"$i3_file" || return
    fi
    held=$(echo "$i3_found" | awk -F '\t' -v scene="$1" '$1 == scene')
    lines="$i3_mark: scene $1"
    if [ -n "$held" ]; then
        files=$(echo "$held" | cut -f 2 | sort -u)
        echo "$files" | while IFS= read -r held_in; do
            script=$(echo "$held" | awk -F '\t' -v file="$held_in" -v mark="$i3_mark: scene $1 took: " \
                '$2 == file {print $3 "," $4 "s/^/" mark "/"}')
            sed "$script" "$held_in" | i3_rewrite "$held_in" || exit
        done || return
        lines="$lines
$(echo "$files" | sed "s/^/$i3_mark: commented out in /")
$(echo "$held" | cut -f 5 | sed "s/^/$i3_mark: took /")"
        echo "$held" | cut -f 5 | while IFS= read -r binding; do displaced "$1" "$binding"; done
    fi
    # What the key runs is a plain path and a number: no comma or
    # semicolon, which would split it into two commands.
    lines="$lines
bindsym $(i3_key "$1") exec --no-startup-id $(key_command "$1")
$i3_mark: scene $1 ends"
    i3_append "$lines"
}

unbind_scene()
{
    block="/^$i3_mark: scene $1\$/,/^$i3_mark: scene $1 ends\$/"
    sed -n "${block}s/^$i3_mark: took //p" "$i3_file" | while IFS= read -r binding; do given_back "$1" "$binding"; done
    sed -n "${block}s/^$i3_mark: commented out in //p" "$i3_file" | while IFS= read -r held_in; do
        sed "s/^$i3_mark: scene $1 took: //" "$held_in" | i3_rewrite "$held_in" || exit
    done || return
    sed "${block}d" "$i3_file" | i3_rewrite "$i3_file"
}

# Once the last scene is taken off, the file is as it was, or, made here,
# gone with the directories made for it.
i3_tidy()
{
    [ -f "$i3_file" ] && ! grep -q "^$i3_mark: scene " "$i3_file" || return 0
    if grep -q "^$i3_mark: made, " "$i3_file"; then
        dirs=$(sed -n "s/^$i3_mark: made directory //p" "$i3_file")
        rm -f "$i3_file"
        echo "$dirs" | while IFS= read -r dir; do [ -z "$dir" ] || rmdir "$dir" 2>/dev/null; done
    elif grep -q "^$i3_mark: ended without a newline\$" "$i3_file"; then
        awk -v mark="$i3_mark: ended without a newline" '$0 == mark {next}
            {if (n++) printf "\n"; printf "%s", $0}' "$i3_file" | i3_rewrite "$i3_file"
    fi
}

apply()
{
    i3_tidy
    i3_msg reload >/dev/null ||
        { echo "korvu-scene-keys: i3: i3-msg reload failed: i3 reads $i3_file again at its next start" >&2; return 1; }
}
