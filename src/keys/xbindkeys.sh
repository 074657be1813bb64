# shellcheck shell=sh disable=SC2034,SC2016 # awk programs in single quotes
# xbindkeys: the hotkey daemon of this user's that runs on this display.
# Its file, ~/.xbindkeysrc or the one its -f names, takes each scene's
# binding, a command in quotes and its key on the next line, at its top.
# xbindkeys runs every binding of a key, so one of the user's on the key is
# commented out, both its lines marked, and --remove takes the marks off
# again. SIGHUP makes it read the file again. Where ~/.xbindkeysrc.scm is
# there, xbindkeys reads that Scheme instead, which is left alone.
desktop=xbindkeys
xbindkeys_mark="# korvu-scene-keys: scene"
xbindkeys_taken="#korvu-scene-keys, taken for scene"
xbindkeys_made="# korvu-scene-keys: made this file"

named()
{
    return 1
}

# The display xbindkeys PID runs on: its -X, else its DISPLAY.
xbindkeys_display()
{
    tr '\0' '\n' <"/proc/$1/cmdline" 2>/dev/null | awk -v env="$(process_env "$1" DISPLAY)" '
        $0 == "-X" || $0 == "--display" {getline display; next}
        END {print display != "" ? display : env}'
}

# This user's xbindkeys processes on this display, one a line.
xbindkeys_pids()
{
    [ -n "${DISPLAY-}" ] || return 0
    for xbindkeys_pid in $(own_pids xbindkeys); do
        [ "$(display_id "$(xbindkeys_display "$xbindkeys_pid")")" = "$(display_id "$DISPLAY")" ] &&
            echo "$xbindkeys_pid"
    done
    return 0
}

# own_pids reads every process, one by one: only where one has the name.
running()
{
    grep -qsx xbindkeys /proc/[0-9]*/comm && [ -n "$(xbindkeys_pids)" ]
}

# The file xbindkeys PID reads, then, on a second line, the Scheme file
# that it reads instead where that is there: -f and -fg, relative to where
# it started, else in its own HOME.
xbindkeys_files()
{
    xbindkeys_cwd=$(readlink "/proc/$1/cwd")
    tr '\0' '\n' <"/proc/$1/cmdline" | awk -v cwd="$xbindkeys_cwd" \
        -v home="$(tr '\0' '\n' <"/proc/$1/environ" | sed -n 's/^HOME=//p')" '
        function path(p) {return p ~ /^\// ? p : cwd "/" p}
        $0 == "-f" || $0 == "--file" {getline file; file = path(file); next}
        $0 == "-fg" || $0 == "--file-guile" {getline guile; guile = path(guile); next}
        END {
            print file != "" ? file : home "/.xbindkeysrc"
            print guile != "" ? guile : home "/.xbindkeysrc.scm"
        }'
}

ready()
{
    xbindkeys_pids=$(xbindkeys_pids)
    [ -n "$xbindkeys_pids" ] || { why="no xbindkeys of yours runs on this display (DISPLAY is '${DISPLAY-}')"; return 1; }
    xbindkeys_list=""
    for xbindkeys_pid in $xbindkeys_pids; do
        xbindkeys_these=$(xbindkeys_files "$xbindkeys_pid") ||
            { why="cannot read how xbindkeys $xbindkeys_pid was started"; return 1; }
        if [ -n "$xbindkeys_list" ] && [ "$xbindkeys_these" != "$xbindkeys_list" ]; then
            why="xbindkeys runs here more than once, reading other files: $(echo "$xbindkeys_pids" | tr '\n' ' ')"
            return 1
        fi
        xbindkeys_list=$xbindkeys_these
    done
    file=$(echo "$xbindkeys_list" | sed -n 1p)
    xbindkeys_guile=$(echo "$xbindkeys_list" | sed -n 2p)
    if [ -e "$xbindkeys_guile" ]; then
        why="it reads $xbindkeys_guile, in Scheme, in place of $file: bind the keys there by hand"
        return 1
    fi
    if [ -e "$file" ]; then
        if [ ! -f "$file" ] || [ ! -r "$file" ] || [ ! -w "$file" ] || [ ! -w "$(dirname "$file")" ]; then
            why="$file, which xbindkeys reads, is not a file that can be read and written, in a directory that can be written"
            return 1
        fi
    fi
}

bound()
{
    [ -f "$file" ] && sed -n "s/^$xbindkeys_mark \([0-9]*\)\$/\1/p" "$file"
}

# The key of scene N, as this file writes it.
xbindkeys_key()
{
    if shifted "$1"; then echo "Shift + Mod4 + F$(fkey "$1")"; else echo "Mod4 + F$(fkey "$1")"; fi
}

# The bindings in the file that hold scene N's key, as xbindkeys reads
# them, one a line: the line of the command, and the key as written. A
# command is in double quotes, and its key is the next line: keysyms, or
# c:KEYCODE (the evdev codes of the F keys, which Linux's X servers use),
# and modifiers, by name in any case or as m:MASK; # outside the quotes
# starts a comment. NumLock and CapsLock count only where the file says
# keystate_numlock or keystate_capslock = enable. Its own are passed over.
# Usage: xbindkeys_holders N
xbindkeys_holders()
{
    shifted "$1" && xbindkeys_shift=1 || xbindkeys_shift=0
    awk -v key="$(fkey "$1")" -v shift="$xbindkeys_shift" -v mark="$xbindkeys_mark" '
        function number(s,    n, i, c, base) {
            s = tolower(s)
            base = 10
            if (s ~ /^0x/) {base = 16; s = substr(s, 3)}
            n = 0
            for (i = 1; i <= length(s); i++) {
                c = index("0123456789abcdef", substr(s, i, 1)) - 1
                if (c < 0 || c >= base)
                    return -1
                n = n * base + c
            }
            return n
        }
        function bit(n, b) {return int(n / b) % 2}
        # Whether a key line is the key: Mod4, Shift as asked, F<key>.
        function is_key(spec,    n, tokens, i, t, lower, mods, sym, code) {
            sub(/#.*/, "", spec)
            n = split(spec, tokens, "+")
            mods = 0
            sym = ""
            for (i = 1; i <= n; i++) {
                t = tokens[i]
                gsub(/^[ \t]+|[ \t]+$/, "", t)
                lower = tolower(t)
                if (lower == "release") continue
                else if (lower == "shift") mods += 1
                else if (lower == "lock") mods += 2
                else if (lower == "control") mods += 4
                else if (lower == "mod1" || lower == "alt") mods += 8
                else if (lower == "mod2" || lower == "numlock") mods += 16
                else if (lower == "mod3") mods += 32
                else if (lower == "mod4") mods += 64
                else if (lower == "mod5") mods += 128
                else if (lower ~ /^m:/) {
                    if (number(substr(t, 3)) < 0) return 0
                    mods += number(substr(t, 3))
                } else if (lower ~ /^c:/) {
                    code = number(substr(t, 3))
                    sym = code >= 67 && code <= 76 ? "F" (code - 66) : code == 95 ? "F11" : code == 96 ? "F12" : "?"
                } else
                    sym = t
            }
            if (!numlock && bit(mods, 16)) mods -= 16
            if (!capslock && bit(mods, 2)) mods -= 2
            return sym == "F" key && mods == 64 + shift
        }
        {
            line[NR] = $0
            text = $0
            gsub(/^[ \t]+/, "", text)
        }
        pending {
            if (!ours && is_key($0))
                print pending, $0
            pending = 0
            next
        }
        tolower(text) ~ /^keystate_numlock[ \t]*=[ \t]*enable/ {numlock = 1}
        tolower(text) ~ /^keystate_capslock[ \t]*=[ \t]*enable/ {capslock = 1}
        text ~ /^"/ {pending = NR; ours = line[NR - 1] ~ ("^" mark " [0-9]+$")}' "$file"
}

# Writes what awk PROGRAM makes of the file back into it, in place, without
# a final newline where it had none. Usage: xbindkeys_edit PROGRAM [AWK-ARGUMENT...]
xbindkeys_edit()
{
    xbindkeys_tmp=$file.korvu-scene-keys.$$
    if [ -n "$(tail -c 1 "$file")" ]; then xbindkeys_open=1; else xbindkeys_open=0; fi
    awk "$@" "$file" >"$xbindkeys_tmp" &&
        awk -v open="$xbindkeys_open" 'NR > 1 {print last} {last = $0} END {if (NR) printf open ? "%s" : "%s\n", last}' \
            "$xbindkeys_tmp" >"$file"
    xbindkeys_status=$?
    rm -f "$xbindkeys_tmp"
    return "$xbindkeys_status"
}

bind_scene()
{
    if [ ! -f "$file" ]; then
        if [ -d "$(dirname "$file")" ]; then xbindkeys_dir=""; else xbindkeys_dir=", and its directory"; fi
        mkdir -p "$(dirname "$file")" && echo "$xbindkeys_made$xbindkeys_dir" >"$file" || return
    fi
    xbindkeys_holders "$1" >"$file.korvu-scene-keys.$$" || return
    while read -r xbindkeys_line xbindkeys_spec; do
        displaced "$1" "\"$(sed -n "${xbindkeys_line}{s/^[ 	]*\"//;s/\".*//;p}" "$file")\" on $xbindkeys_spec in $file, commented out"
    done <"$file.korvu-scene-keys.$$"
    xbindkeys_lines=$(awk '{print $1}' "$file.korvu-scene-keys.$$")
    rm -f "$file.korvu-scene-keys.$$"
    xbindkeys_block=$(printf '%s %s\n"%s"\n    %s' "$xbindkeys_mark" "$1" "$(key_command "$1")" "$(xbindkeys_key "$1")")
    export xbindkeys_lines xbindkeys_block
    # At the top, after the line saying the file was made, if it was; what
    # held the key, its command and key lines, commented out.
    xbindkeys_edit -v taken="$xbindkeys_taken $1: " -v made="$xbindkeys_made" '
        BEGIN {
            block = ENVIRON["xbindkeys_block"]
            n = split(ENVIRON["xbindkeys_lines"], l, "\n")
            for (i = 1; i <= n; i++)
                if (l[i] != "")
                    out[l[i]] = out[l[i] + 1] = 1
        }
        NR == 1 && index($0, made) != 1 {print block}
        {print (NR in out ? taken : "") $0}
        NR == 1 && index($0, made) == 1 {print block}
        END {if (!NR) print block}'
}

unbind_scene()
{
    xbindkeys_before=$(grep -c "^$xbindkeys_taken $1: " "$file")
    xbindkeys_edit -v mark="$xbindkeys_mark $1" -v taken="$xbindkeys_taken $1: " '
        $0 == mark {skip = 2; next}
        skip {skip--; next}
        index($0, taken) == 1 {$0 = substr($0, length(taken) + 1)}
        {print}' || return
    [ "$xbindkeys_before" -eq 0 ] || given_back "$1" "the binding of yours in $file"
}

apply()
{
    [ -f "$file" ] && xbindkeys_first_line=$(head -n 1 "$file") || xbindkeys_first_line=""
    case $xbindkeys_first_line in
    "$xbindkeys_made"*)
        if [ "$(wc -l <"$file")" -eq 1 ]; then
            rm -f "$file"
            [ "$xbindkeys_first_line" = "$xbindkeys_made" ] || rmdir "$(dirname "$file")" 2>/dev/null
        fi
        ;;
    esac
    for xbindkeys_pid in $xbindkeys_pids; do
        kill -HUP "$xbindkeys_pid" 2>/dev/null
    done
}
