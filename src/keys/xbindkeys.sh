# shellcheck shell=sh disable=SC2034,SC2016 # awk programs in single quotes
# xbindkeys: the hotkey daemon of this user's that runs on this display.
# Its file, ~/.xbindkeysrc or the one its -f names, takes each scene's
# binding, a command in quotes and its key on the next line, at its top.
# xbindkeys runs every binding of a key, so one of the user's on the key is
# commented out, both its lines marked, and --remove takes the marks off
# again. SIGHUP makes it read the file again. Where ~/.xbindkeysrc.scm is
# there, xbindkeys reads that Scheme instead, which is left alone. Its
# bindings are found by the command they run, and the lines it commented
# out by their marks, wherever an editor has moved them; the record under
# the state directory says what should be there, and what a run made.
desktop=xbindkeys
xbindkeys_mark="# korvu-scene-keys: scene"
xbindkeys_taken="#korvu-scene-keys, taken for scene"
# Where state_dir keeps the record; read without making it.
xbindkeys_record=${XDG_STATE_HOME:-$HOME/.local/state}/korvu-scene-keys/xbindkeys
xbindkeys_helper=$(key_command 0)
xbindkeys_helper=${xbindkeys_helper% 0}


# hotkey-file.awk, with what makes a binding of its own here: a command
# in double quotes, found by what it runs, with its key, the next line that
# is neither blank, a comment nor a command.
# shellcheck disable=SC2154 # the core sets keys_dir
xbindkeys_awk=$(cat "$keys_dir/hotkey-file.awk")'
    function binding(i, t,    command, sc, j) {
        if (t !~ /^"/)
            return i
        command = t
        sub(/^"/, "", command)
        sub(/".*/, "", command)
        if (!(sc = scene_of(command)))
            return i
        binds(i, i, sc)
        for (j = i + 1; j <= nl && trim(l[j]) == ""; j++)
            ;
        if (j <= nl && trim(l[j]) !~ /^["#]/) {
            binds(j, j, sc)
            return j
        }
        return i
    }
'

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
        if [ ! -f "$file" ] || [ ! -r "$file" ] || [ ! -w "$file" ] || [ ! -w "$(dirname "$(readlink -f "$file")")" ]; then
            why="$file, which xbindkeys reads, is not a file that can be read and written, in a directory that can be written"
            return 1
        fi
    fi
    # What the record says should be there, against what is: each scene
    # recorded or found, whether its binding is there, and each line it
    # commented out that is gone.
    [ -f "$file" ] && xbindkeys_read=$file || xbindkeys_read=/dev/null
    xbindkeys_found=$(record=$(xbindkeys_recorded) awk -v task=found -v helper="$xbindkeys_helper" \
        -v markp="$xbindkeys_mark" -v takenp="$xbindkeys_taken" "$xbindkeys_awk" "$xbindkeys_read") ||
        { why="cannot read $file"; return 1; }
    echo "$xbindkeys_found" | sort -k2n | while read -r xbindkeys_what xbindkeys_scene xbindkeys_rest; do
        case $xbindkeys_what/$xbindkeys_rest in
        scene/gone) echo "$(key_name "$xbindkeys_scene"): the binding of scene $xbindkeys_scene is gone from $file" ;;
        missing/*)
            echo "$(key_name "$xbindkeys_scene"): '$xbindkeys_rest', a line of yours commented out in $file, is gone from it: it cannot be given back"
            ;;
        esac
    done
}

# The scenes it has bound in the file, as ready found them: those whose
# binding is there, and those recorded or marked whose binding has gone,
# unless they are asked again, when they are bound anew.
bound()
{
    echo "$xbindkeys_found" | awk -v asked=" $scenes " '
        $1 == "scene" && ($3 == "intact" || index(asked, " " $2 " ") == 0) {print $2}'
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
# keystate_numlock or keystate_capslock = enable. Its own, found by their command, are passed
# over.
# Usage: xbindkeys_holders N
xbindkeys_holders()
{
    shifted "$1" && xbindkeys_shift=1 || xbindkeys_shift=0
    awk -v key="$(fkey "$1")" -v shift="$xbindkeys_shift" -v helper="$xbindkeys_helper" "$xbindkeys_awk"'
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
        text ~ /^"/ {pending = NR; command = substr(text, 2); sub(/".*/, "", command); ours = scene_of(command)}' "$file"
}

# The record as it is, or nothing.
xbindkeys_recorded()
{
    cat -- "$xbindkeys_record" 2>/dev/null
}

# Writes standard input as the record, or takes it away where it is empty.
xbindkeys_write_record()
{
    xbindkeys_content=$(cat)
    if [ -z "$xbindkeys_content" ]; then
        remove_file "$xbindkeys_record"
    else
        xbindkeys_state=$(state_dir) || return
        printf '%s\n' "$xbindkeys_content" | replace_file "$xbindkeys_state/xbindkeys"
    fi
}

# What hotkey-file.awk's TASK makes of the file, as the file is to be;
# then a dot, which keeps its last newlines through a command
# substitution.
# Usage: xbindkeys_edit TASK [AWK-ARGUMENT...]
xbindkeys_edit()
{
    if [ -n "$(tail -c 1 "$file")" ]; then xbindkeys_open=1; else xbindkeys_open=0; fi
    xbindkeys_task=$1
    shift
    awk -v task="$xbindkeys_task" -v helper="$xbindkeys_helper" -v open="$xbindkeys_open" -v markp="$xbindkeys_mark" \
        -v takenp="$xbindkeys_taken" "$@" "$xbindkeys_awk" "$file" &&
        echo .
}

bind_scene()
{
    if [ ! -f "$file" ]; then
        # The record says first what the run is about to make, for the
        # last --remove to take away.
        xbindkeys_made_dirs=""
        xbindkeys_dir=$(dirname "$file")
        while [ ! -d "$xbindkeys_dir" ]; do
            xbindkeys_made_dirs="${xbindkeys_made_dirs}dir $xbindkeys_dir
"
            xbindkeys_dir=$(dirname "$xbindkeys_dir")
        done
        printf '%s\nmade %s\n%s' "$(xbindkeys_recorded | sed '/^made /d; /^dir /d')" "$file" "$xbindkeys_made_dirs" |
            sed '/^$/d' | xbindkeys_write_record || return
        make_dirs "$(dirname "$file")" >/dev/null || return
        : | replace_file "$file" || return
    fi
    xbindkeys_holding=$(xbindkeys_holders "$1") || return
    echo "$xbindkeys_holding" | while read -r xbindkeys_line xbindkeys_spec; do
        [ -n "$xbindkeys_line" ] || continue
        displaced "$1" "\"$(sed -n "${xbindkeys_line}{s/^[ 	]*\"//;s/\".*//;p}" "$file")\" on $xbindkeys_spec in $file, commented out"
    done
    xbindkeys_ranges=$(echo "$xbindkeys_holding" | awk 'NF {print $1, $1 + 1}')
    xbindkeys_block=$(printf '%s %s\n"%s"\n    %s' "$xbindkeys_mark" "$1" "$(key_command "$1")" "$(xbindkeys_key "$1")")
    # What held the key, its command and key lines, commented out; a mark
    # of the scene's left by a binding since gone, taken away; the binding
    # at the top; and first, the lines it comments out, for the record.
    # shellcheck disable=SC2030,SC2031 # exported to each awk alone
    xbindkeys_took=$(export ranges="$xbindkeys_ranges" block="$xbindkeys_block" &&
        xbindkeys_edit taken -v scene="$1") &&
        xbindkeys_new=$(export ranges="$xbindkeys_ranges" block="$xbindkeys_block" &&
            xbindkeys_edit bind -v scene="$1") || return
    # The record first: the scene, and each line it comments out.
    { xbindkeys_recorded | grep -vx "scene $1"; echo "scene $1"; printf '%s' "${xbindkeys_took%.}"; } |
        xbindkeys_write_record || return
    printf '%s' "${xbindkeys_new%.}" | replace_file "$file"
}

unbind_scene()
{
    [ -f "$file" ] || return 0
    xbindkeys_back=$(grep -c "^[ 	]*$xbindkeys_taken $1:" "$file")
    # Its binding goes, found by the command it runs, with the hotkey that
    # runs it and the mark, wherever they stand; each line it commented
    # out is as it was.
    xbindkeys_new=$(xbindkeys_edit unbind -v scene="$1") || return
    printf '%s' "${xbindkeys_new%.}" | replace_file "$file" || return
    xbindkeys_recorded | awk -v scene="$1" '!(($1 == "scene" || $1 == "taken") && $2 == scene)' |
        xbindkeys_write_record || return
    [ "$xbindkeys_back" -eq 0 ] || given_back "$1" "the binding of yours in $file"
}

apply()
{
    # Once no scene is left, what a run made goes, where nothing else is
    # in it, and the record with it.
    if [ -z "$scenes" ] && [ -f "$file" ] && [ -z "$(tr -d ' \t\n' <"$file")" ] &&
        xbindkeys_recorded | grep -qxF "made $file"; then
        remove_file "$file" || return
    fi
    if [ -z "$scenes" ]; then
        xbindkeys_recorded | sed -n 's/^dir //p' | while IFS= read -r xbindkeys_dir; do
            remove_dir "$xbindkeys_dir" || exit
        done || return
        : | xbindkeys_write_record || return
    fi
    for xbindkeys_pid in $xbindkeys_pids; do
        kill -HUP "$xbindkeys_pid" 2>/dev/null
    done
}
