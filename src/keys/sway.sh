# shellcheck shell=sh disable=SC2034
# sway: the configuration file that the running sway read takes, at its
# end, a marked block for each scene: an unbindsym (or unbindcode) for each
# binding of the user's on the scene's key, whatever file of theirs holds
# it, then the scene's bindsym. The user's own lines stay as they are, so
# --remove, taking the blocks out, found by what their lines are wherever
# they stand, gives them back exactly. swaymsg reload applies it at once.
desktop=sway
sway_mark="# korvu-scene-keys"

named()
{
    session_names sway
}

# The sway whose socket SWAYSOCK names (sway-ipc.UID.PID.sock) is the
# user's own.
running()
{
    [ -S "${SWAYSOCK-}" ] || return 1
    pid=${SWAYSOCK##*/sway-ipc.}
    pid=${pid#*.}
    pid=${pid%.sock}
    case $pid in
    '' | *[!0-9]*) [ -n "$(own_pids sway)" ] ;;
    *) own_pids sway | grep -qx "$pid" ;;
    esac
}

# Whether sway was started with a file of its own choosing (-c FILE):
# then a reload reads that file again, whatever else exists.
sway_given_file()
{
    pid=${SWAYSOCK##*/sway-ipc.}
    pid=${pid#*.}
    pid=${pid%.sock}
    [ -r "/proc/$pid/cmdline" ] || return 1
    tr '\0' '\n' <"/proc/$pid/cmdline" | grep -qE '^(-c|--config)' ||
        tr '\0' '\n' <"/proc/$pid/cmdline" | grep -qE '^-[A-Za-z]*c'
}

ready()
{
    command -v swaymsg >/dev/null || { why="swaymsg is not installed"; return 1; }
    version=$(swaymsg -r -t get_version 2>/dev/null) ||
        { why="swaymsg cannot reach the running sway (SWAYSOCK is '${SWAYSOCK-}')"; return 1; }
    # The file it read, a JSON string with its slashes escaped.
    sway_loaded=$(echo "$version" | sed -n 's/^ *"loaded_config_file_name": *"\(.*\)",\{0,1\} *$/\1/p' |
        sed 's|\\/|/|g; s|//*|/|g')
    [ -n "$sway_loaded" ] || { why="sway did not say which file it read"; return 1; }
    config_home=${XDG_CONFIG_HOME:-$HOME/.config}
    # A file of sway's own in the user's home is amended. Where sway read
    # the system's or an i3 file by its search, a file of the user's own,
    # first in that search, includes it, so sway reads what it read.
    sway_made=""
    case $sway_loaded in
    "$HOME/.sway/config" | "$config_home/sway/config") sway_file=$sway_loaded ;;
    *)
        if sway_given_file; then
            sway_file=$sway_loaded
        elif [ -e "$HOME/.sway/config" ]; then
            sway_file=$HOME/.sway/config
        else
            sway_file=$config_home/sway/config
            [ -e "$sway_file" ] || sway_made=$sway_loaded
        fi
        # The file sway read is included as it is, where nothing in its
        # name would be expanded, split or matched there.
        case $sway_made in
        *[[:space:]\|\&\;\<\>\(\)\{\}\$\`\\\"\'\*\?\[\]\~\#]*)
            why="sway read '$sway_made', a name korvu-scene-keys cannot include as it is"
            return 1
            ;;
        esac
        ;;
    esac
    if [ -e "$sway_file" ] && { [ ! -f "$sway_file" ] || [ ! -r "$sway_file" ] || [ ! -w "$sway_file" ]; }; then
        why="sway reads $sway_file, which you cannot both read and write"
        return 1
    fi
    sway_found=$(sway_scan "$(readlink -f "${sway_made:-$sway_file}")") || { why="cannot read sway's configuration"; return 1; }
    refused=$(echo "$sway_found" | awk -F '\t' '$1 == "refuse" {print $2; exit}')
    [ -z "$refused" ] || { why=$refused; return 1; }
}

# The bindings of the default mode on the scenes' keys, one a line:
# SCENE, the command that takes it off, and where it is, split by tabs; a
# file that cannot be read as sway reads it is a line "refuse", why. Read
# as sway reads its files: lines ending in a backslash continue (but for
# comments), "command {" (or "{" on the next line) starts a block whose
# lines it prefixes, variables are replaced as they are set, includes are
# read where they stand, and each file once.
sway_scan()
{
    sway_awk scan "$1"
}

# The same awk for TASK on FILE, as i3-config.awk says.
# Usage: sway_awk scan|own|strip FILE [SCENE]
sway_awk()
{
    # shellcheck disable=SC2154 # the core sets keys_dir and key_helper
    awk -v wm=sway -v task="$1" -v strip_scene="${3-}" -v mark="$sway_mark" -v helper="$key_helper" \
        -v home="$HOME" "$(cat "$keys_dir/i3-config.awk")"'
    function expand(s,   out, i, j, best) {
        out = ""
        while ((i = index(s, "$")) > 0) {
            out = out substr(s, 1, i - 1)
            s = substr(s, i)
            best = ""
            for (j = 1; j <= nvars; j++)
                if (substr(s, 1, length(names[j])) == names[j] && length(names[j]) > length(best))
                    best = names[j]
            if (best == "") { out = out "$"; s = substr(s, 2) }
            else { out = out value[best]; s = substr(s, length(best) + 1) }
        }
        return out s
    }
    # sway sets variables as it meets them, in command.
    function variables(file, depth, n) { }
    # The scene whose key COMBO is, for bindsym or bindcode, else 0.
    function scene(type, combo,   parts, n, i, p, mods, shift, key, count, group, f) {
        n = split(unquote(combo), parts, "+")
        shift = 0; mods = 0; count = 0; group = ""
        for (i = 1; i <= n; i++) {
            p = tolower(parts[i])
            if (p == "mod4") mods++
            else if (p == "shift") shift = 1
            else if (p ~ /^(lock|control|ctrl|mod1|alt|mod2|mod3|mod5)$/) return 0
            else if (p ~ /^group[1-4]$/) group = "Group" substr(p, 6) "+"
            else { key = p; count++ }
        }
        if (!mods || count != 1) return 0
        if (type == "bindcode") {
            for (f = 1; f <= 12; f++) if (key == code[f]) break
        } else {
            for (f = 1; f <= 12; f++) if (key == "f" f || key == sym[f]) break
        }
        if (f > 12 || (shift && f > 8)) return 0
        canonical = group "Mod4+" (shift ? "Shift+" : "") (type == "bindcode" ? code[f] : "F" f)
        return shift ? f + 12 : f
    }
    function binding(type, args, raw, file, line,   words, n, i, flags, s) {
        gsub(/\t/, " ", raw)
        n = split(args, words, /[ \t]+/)
        flags = ""
        # Flags for a mouse button, or no command: sway binds no key.
        for (i = 1; i <= n && words[i] ~ /^--/; i++)
            if (words[i] ~ /^--(whole-window|border|exclude-titlebar)$/) return
            else if (words[i] !~ /^--(no-warn|no-repeat)$/) flags = flags words[i] " "
        if (i >= n || !(s = scene(type, words[i]))) return
        printf "%d\tun%s %s%s\t%s (%s, line %d)\n", s, type, flags, canonical, raw, file, line
    }
    function command(text, raw, file, line, last, depth,   cmd, rest, name) {
        cmd = text; sub(/[ \t].*/, "", cmd)
        rest = trim(substr(text, length(cmd) + 1))
        if (cmd == "set") {
            name = rest; sub(/[ \t].*/, "", name)
            if (name !~ /^\$/) name = "$" name
            if (!(name in value)) names[++nvars] = name
            value[name] = expand(trim(substr(rest, length(name) + 1)))
            return
        }
        text = expand(text)
        rest = trim(substr(text, length(cmd) + 1))
        if (cmd == "include") include(rest, file, depth)
        else if (cmd == "bindsym" || cmd == "bindcode") binding(cmd, rest, raw, file, line)
        else if (cmd == "mode") {
            sub(/^--pango_markup[ \t]+/, "", rest)
            name = rest; sub(/[ \t].*/, "", name)
            if (unquote(name) == "default") command(trim(substr(rest, length(name) + 1)), raw, file, line, last, depth)
        }
    }
    ' "$2"
}

bound()
{
    [ -f "$sway_file" ] && sway_awk own "$sway_file" | awk -F '\t' '$2 == "heading" || $2 == "binding" {print $1}'
}

# The key as sway names it.
sway_key()
{
    if shifted "$1"; then echo "Mod4+Shift+F$(fkey "$1")"; else echo "Mod4+F$(fkey "$1")"; fi
}

# The file's block for scene N, written whole, with what it unbinds.
bind_scene()
{
    if [ ! -e "$sway_file" ]; then
        # The journal opened first: opening it, make_dirs loses its place.
        state_dir >/dev/null || return
        sway_dirs=$(make_dirs "${sway_file%/*}") || return
        {
            echo "$sway_mark: made, to read what sway read"
            [ -z "$sway_dirs" ] || printf '%s\n' "$sway_dirs" | sed "s/^/$sway_mark: made directory /"
            echo "include $sway_made"
        } | replace_file "$sway_file" || return
    fi
    sway_held=$(echo "$sway_found" | awk -F '\t' -v scene="$1" '$1 == scene')
    sway_block="$sway_mark: scene $1"
    if [ -n "$sway_held" ]; then
        sway_block="$sway_block
$(echo "$sway_held" | cut -f 3 | sed "s/^/$sway_mark: took /")
$(echo "$sway_held" | cut -f 2 | awk '!seen[$0]++')"
    fi
    sway_block="$sway_block
bindsym --no-warn $(sway_key "$1") exec $(key_command "$1")
$sway_mark: scene $1 ends"
    {
        # A file that ends without a newline gets one, marked, for the
        # last scene's removal to take away again.
        if [ -s "$sway_file" ] && [ -n "$(tail -c 1 "$sway_file")" ]; then
            printf '\n%s\n' "$sway_mark: ended without a newline"
        fi
        printf '%s\n' "$sway_block"
    } | append_file "$sway_file" || return
    [ -z "$sway_held" ] || echo "$sway_held" | cut -f 3 | while IFS= read -r sway_binding; do
        displaced "$1" "$sway_binding"
    done
}

# Scene N's lines go, found by what they are wherever they stand; what
# they unbound is the user's again.
unbind_scene()
{
    sway_own=$(sway_awk own "$sway_file")
    echo "$sway_own" | awk -F '\t' -v scene="$1" '$1 == scene && $2 == "binding" {found = 1} END {exit !found}' ||
        echo "$(key_name "$1"): its binding of scene $1 was gone from $sway_file already"
    sway_awk strip "$sway_file" "$1" | replace_file "$sway_file" || return
    echo "$sway_own" | awk -F '\t' -v scene="$1" '$1 == scene && $2 == "record" {print $3}' |
        sed -n "s/^$sway_mark: took //p" | while IFS= read -r sway_binding; do given_back "$1" "$sway_binding"; done
}

# Once the last scene is taken off, the file is as it was, or, made here
# and holding nothing else, gone with the directories made for it.
sway_tidy()
{
    [ -f "$sway_file" ] && [ -z "$(bound)" ] || return 0
    if grep -q "^[[:blank:]]*$sway_mark: made, " "$sway_file"; then
        awk -v mark="$sway_mark: " '{ sub(/^[ \t]+/, ""); sub(/[ \t]+$/, "") }
            $0 != "" && index($0, mark) != 1 && !($0 ~ /^include[ \t]/ && !includes++) { exit 1 }' "$sway_file" ||
            return 0
        sway_dirs=$(sed -n "s/^[[:blank:]]*$sway_mark: made directory //p" "$sway_file")
        remove_file "$sway_file" || return
        [ -z "$sway_dirs" ] || printf '%s\n' "$sway_dirs" | while IFS= read -r sway_dir; do
            remove_dir "$sway_dir" || exit
        done
    elif grep -q "^[[:blank:]]*$sway_mark: ended without a newline[[:blank:]]*\$" "$sway_file"; then
        # The newline it added goes with the mark where nothing followed.
        awk -v mark="$sway_mark: ended without a newline" '{ t = $0; gsub(/^[ \t]+|[ \t]+$/, "", t) }
            t == mark {last = 1; next} {if (n++) printf "\n"; printf "%s", $0; last = 0}
            END {if (n && !last) printf "\n"}' "$sway_file" | replace_file "$sway_file"
    fi
}

apply()
{
    sway_tidy || return
    swaymsg reload >/dev/null ||
        { echo "korvu-scene-keys: sway: swaymsg reload failed: sway reads $sway_file again at its next start" >&2; return 1; }
}
