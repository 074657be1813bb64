# shellcheck shell=sh disable=SC2034,SC2016 # awk programs in single quotes
# sxhkd: the hotkey daemon of this user's that runs on this display, beside
# whatever window manager. Its main file, as that sxhkd found it, takes
# each scene's binding at its top: sxhkd runs the first binding of a key
# that it read. A binding of the user's on the key in that file is
# commented out, each line marked, and --remove takes the marks off again;
# one it cannot take apart, a {...} sequence that binds other keys too, or
# one in an extra file named on sxhkd's command line, stays as it is,
# overridden. SIGUSR1 makes sxhkd read its files again. Its bindings are
# found by the command they run, and the lines it commented out by their
# marks, wherever an editor has moved them; the record under the state
# directory says what should be there, and what a run made.
desktop=sxhkd
sxhkd_mark="# korvu-scene-keys: scene"
sxhkd_taken="#korvu-scene-keys, taken for scene"
# Where state_dir keeps the record; read without making it.
sxhkd_record=${XDG_STATE_HOME:-$HOME/.local/state}/korvu-scene-keys/sxhkd
sxhkd_helper=$(key_command 0)
sxhkd_helper=${sxhkd_helper% 0}

# hotkey-file.awk, with what makes a binding of its own here: a command,
# a line that begins with a blank, its lines joined where one ends in a
# backslash, found by what it runs, with the hotkey before it.
# shellcheck disable=SC2154 # the core sets keys_dir
sxhkd_awk=$(cat "$keys_dir/hotkey-file.awk")'
    function binding(i, t,    j, k, p, joined, sc) {
        if (t == "" || t ~ /^#/)
            return i
        for (j = i; j < nl && l[j] ~ /\\$/; j++)
            ;
        joined = ""
        for (k = i; k <= j; k++) {
            p = l[k]
            if (k < j)
                sub(/\\$/, "", p)
            joined = joined p
        }
        if (joined ~ /^[ \t]/) {
            sc = scene_of(joined)
            if (sc) {
                binds(i, j, sc)
                if (first)
                    binds(first, last, sc)
            }
            first = last = 0
        } else {
            first = i
            last = j
        }
        return j
    }
'

named()
{
    return 1
}

# This user's sxhkd processes on this display, one a line.
sxhkd_pids()
{
    own_pids_here sxhkd
}

# own_pids reads every process, one by one: only where one has the name.
running()
{
    grep -qsx sxhkd /proc/[0-9]*/comm && [ -n "$(sxhkd_pids)" ]
}

# The files sxhkd PID reads, one a line, its main file first, as it found
# them: -c FILE, else its own XDG_CONFIG_HOME's or HOME's; then the extra
# files, its arguments; relative to where it started.
sxhkd_files()
{
    sxhkd_cwd=$(readlink "/proc/$1/cwd")
    sxhkd_env=$(tr '\0' '\n' <"/proc/$1/environ")
    tr '\0' '\n' <"/proc/$1/cmdline" | awk -v cwd="$sxhkd_cwd" \
        -v config_home="$(echo "$sxhkd_env" | sed -n 's/^XDG_CONFIG_HOME=//p')" \
        -v home="$(echo "$sxhkd_env" | sed -n 's/^HOME=//p')" '
        function path(p) {return p ~ /^\// ? p : cwd "/" p}
        NR == 1 {next}
        # As getopt reads "hvm:t:c:r:s:a:", options anywhere until --.
        !ended && $0 == "--" {ended = 1; next}
        !ended && /^-./ {
            for (i = 2; i <= length($0); i++) {
                c = substr($0, i, 1)
                if (index("mtcrsa", c)) {
                    value = substr($0, i + 1)
                    if (value == "" && (getline value) <= 0)
                        value = ""
                    if (c == "c")
                        main = path(value)
                    break
                }
            }
            next
        }
        {extra[++extras] = path($0)}
        END {
            if (main == "")
                main = (config_home != "" ? config_home : home "/.config") "/sxhkd/sxhkdrc"
            print main
            for (i = 1; i <= extras; i++)
                print extra[i]
        }'
}

ready()
{
    sxhkd_pids=$(sxhkd_pids)
    [ -n "$sxhkd_pids" ] || { why="no sxhkd of yours runs on this display (DISPLAY is '${DISPLAY-}')"; return 1; }
    sxhkd_list=""
    for sxhkd_pid in $sxhkd_pids; do
        sxhkd_these=$(sxhkd_files "$sxhkd_pid") || { why="cannot read how sxhkd $sxhkd_pid was started"; return 1; }
        if [ -n "$sxhkd_list" ] && [ "$sxhkd_these" != "$sxhkd_list" ]; then
            why="sxhkd runs here more than once, reading other files: $(echo "$sxhkd_pids" | tr '\n' ' ')"
            return 1
        fi
        sxhkd_list=$sxhkd_these
    done
    file=$(echo "$sxhkd_list" | head -n 1)
    sxhkd_extras=$(echo "$sxhkd_list" | sed 1d)
    if [ -e "$file" ]; then
        if [ ! -f "$file" ] || [ ! -r "$file" ] || [ ! -w "$file" ] || [ ! -w "$(dirname "$(readlink -f "$file")")" ]; then
            why="$file, which sxhkd reads, is not a file that can be read and written, in a directory that can be written"
            return 1
        fi
    fi
    # What the record says should be there, against what is: each scene
    # recorded or found, whether its binding is there, and each line it
    # commented out that is gone.
    [ -f "$file" ] && sxhkd_read=$file || sxhkd_read=/dev/null
    sxhkd_found=$(record=$(sxhkd_recorded) awk -v task=found -v helper="$sxhkd_helper" -v markp="$sxhkd_mark" \
        -v takenp="$sxhkd_taken" "$sxhkd_awk" "$sxhkd_read") || { why="cannot read $file"; return 1; }
    echo "$sxhkd_found" | sort -k2n | while read -r sxhkd_what sxhkd_scene sxhkd_rest; do
        case $sxhkd_what/$sxhkd_rest in
        scene/gone) echo "$(key_name "$sxhkd_scene"): the binding of scene $sxhkd_scene is gone from $file" ;;
        missing/*)
            echo "$(key_name "$sxhkd_scene"): '$sxhkd_rest', a line of yours commented out in $file, is gone from it: it cannot be given back"
            ;;
        esac
    done
}

# The scenes it has bound in the file, as ready found them: those whose
# binding is there, and those recorded or marked whose binding has gone,
# unless they are asked again, when they are bound anew.
bound()
{
    echo "$sxhkd_found" | awk -v asked=" $scenes " '
        $1 == "scene" && ($3 == "intact" || index(asked, " " $2 " ") == 0) {print $2}'
}

# The hotkey of scene N, as this file writes it.
sxhkd_hotkey()
{
    if shifted "$1"; then echo "super + shift + F$(fkey "$1")"; else echo "super + F$(fkey "$1")"; fi
}

# The bindings in FILE that hold scene N's key, as sxhkd reads them, one
# a line: the first line and the last of the binding, from its hotkey to
# the end of its command; "plain" for one that holds that key alone, else
# "shared"; and its hotkey. Its own, found by their command, are passed
# over. A line ending in a backslash goes on in the next; a line that
# begins with # is a comment; one that begins with a blank is a command,
# the first after a hotkey being its own; of two hotkeys in a row, the
# first binds nothing.
# Usage: sxhkd_holders FILE N
sxhkd_holders()
{
    shifted "$2" && sxhkd_shift=1 || sxhkd_shift=0
    awk -v key="F$(fkey "$2")" -v shift="$sxhkd_shift" -v helper="$sxhkd_helper" "$sxhkd_awk"'
        # Each {A,B,...} sequence gives its elements in turn: A-Z for a
        # range, _ for nothing.
        function expand(s, out,    lb, rb, body, n, parts, i, j, a, b, count, sub_out, k, elements, total, m) {
            lb = index(s, "{")
            if (!lb) {out[1] = s; return 1}
            rb = index(substr(s, lb), "}")
            if (!rb) {out[1] = s; return 1}
            rb += lb - 1
            body = substr(s, lb + 1, rb - lb - 1)
            n = split(body, parts, ",")
            count = 0
            for (i = 1; i <= n; i++) {
                if (parts[i] ~ /^[A-Za-z0-9]-[A-Za-z0-9]$/) {
                    a = substr(parts[i], 1, 1); b = substr(parts[i], 3, 1)
                    for (j = ord[a]; j <= ord[b]; j++)
                        elements[++count] = chr[j]
                } else
                    elements[++count] = parts[i] == "_" ? "" : parts[i]
            }
            total = 0
            for (i = 1; i <= count; i++) {
                delete sub_out
                m = expand(substr(s, 1, lb - 1) elements[i] substr(s, rb + 1), sub_out)
                for (k = 1; k <= m; k++)
                    out[++total] = sub_out[k]
            }
            return total
        }
        # Whether a chord is the key: Super, Shift as asked, and the F key.
        function is_key(chord,    n, tokens, i, t, super, shifted, other) {
            n = split(chord, tokens, "+")
            super = shifted = other = 0
            for (i = 1; i <= n; i++) {
                t = tokens[i]
                gsub(/^[ \t]+|[ \t]+$/, "", t)
                sub(/^[~@]+/, "", t)
                if (i == n)
                    last = t
                else if (t == "super" || t == "mod4")
                    super = 1
                else if (t == "shift")
                    shifted = 1
                else
                    other = 1
            }
            return super && !other && shifted == shift && last == key
        }
        # Whether a hotkey, its first chord, holds the key; sets alone.
        function holds(hotkey,    n, forms, i, first, found, all) {
            delete forms
            n = expand(hotkey, forms)
            found = 0
            for (i = 1; i <= n; i++) {
                first = forms[i]
                sub(/[;:].*/, "", first)
                if (is_key(first))
                    found = 1
            }
            alone = n == 1
            return found
        }
        BEGIN {
            for (i = 0; i < 256; i++) {c = sprintf("%c", i); ord[c] = i; chr[i] = c}
        }
        {
            line[NR] = $0
        }
        # One logical line from FIRST to NR.
        function logical(    text, i) {
            text = ""
            for (i = start; i <= NR; i++) {
                part = line[i]
                if (i < NR)
                    sub(/\\$/, "", part)
                text = text part
            }
            return text
        }
        !continued {start = NR}
        /\\$/ {continued = 1; next}
        {continued = 0}
        {
            text = logical()
            if (text ~ /^#/ || text !~ /[^ \t]/)
                next
            if (text ~ /^[ \t]/) {
                if (pending != "") {
                    if (!scene_of(text) && holds(pending))
                        print pending_start, NR, alone ? "plain" : "shared", pending
                    pending = ""
                }
                next
            }
            pending = text
            pending_start = start
        }' "$1"
}

# The record as it is, or nothing.
sxhkd_recorded()
{
    cat -- "$sxhkd_record" 2>/dev/null
}

# Writes standard input as the record, or takes it away where it is empty.
sxhkd_write_record()
{
    sxhkd_content=$(cat)
    if [ -z "$sxhkd_content" ]; then
        remove_file "$sxhkd_record"
    else
        sxhkd_state=$(state_dir) || return
        printf '%s\n' "$sxhkd_content" | replace_file "$sxhkd_state/sxhkd"
    fi
}

# What hotkey-file.awk's TASK makes of the main file, as the file is to
# be; then a dot, which keeps its last newlines through a command
# substitution.
# Usage: sxhkd_edit TASK [AWK-ARGUMENT...]
sxhkd_edit()
{
    if [ -n "$(tail -c 1 "$file")" ]; then sxhkd_open=1; else sxhkd_open=0; fi
    sxhkd_task=$1
    shift
    awk -v task="$sxhkd_task" -v helper="$sxhkd_helper" -v open="$sxhkd_open" -v markp="$sxhkd_mark" \
        -v takenp="$sxhkd_taken" "$@" "$sxhkd_awk" "$file" &&
        echo .
}

bind_scene()
{
    if [ ! -f "$file" ]; then
        # The record says first what the run is about to make, for the
        # last --remove to take away.
        sxhkd_made_dirs=""
        sxhkd_dir=$(dirname "$file")
        while [ ! -d "$sxhkd_dir" ]; do
            sxhkd_made_dirs="${sxhkd_made_dirs}dir $sxhkd_dir
"
            sxhkd_dir=$(dirname "$sxhkd_dir")
        done
        printf '%s\nmade %s\n%s' "$(sxhkd_recorded | sed '/^made /d; /^dir /d')" "$file" "$sxhkd_made_dirs" |
            sed '/^$/d' | sxhkd_write_record || return
        make_dirs "$(dirname "$file")" >/dev/null || return
        : | replace_file "$file" || return
    fi
    printf '%s\n%s\n' "$file" "$sxhkd_extras" | while IFS= read -r sxhkd_file; do
        if [ -z "$sxhkd_file" ] || [ ! -r "$sxhkd_file" ]; then
            continue
        fi
        sxhkd_holders "$sxhkd_file" "$1" | while read -r sxhkd_first sxhkd_last sxhkd_kind sxhkd_hotkey; do
            if [ "$sxhkd_file" = "$file" ] && [ "$sxhkd_kind" = plain ]; then
                displaced "$1" "'$sxhkd_hotkey' in $file, commented out"
            elif [ "$sxhkd_file" = "$file" ]; then
                displaced "$1" "'$sxhkd_hotkey' in $file, which keeps its other keys: this binding, before it, overrides it"
            else
                displaced "$1" "'$sxhkd_hotkey' in $sxhkd_file, which sxhkd reads after $file, where this binding overrides it"
            fi
        done
    done
    sxhkd_ranges=$(sxhkd_holders "$file" "$1" | awk '$3 == "plain" {print $1, $2}') || return
    sxhkd_block="$sxhkd_mark $1
$(sxhkd_hotkey "$1")
	$(key_command "$1")"
    # What held the key alone, commented out; a mark of the scene's left by
    # a binding since gone, taken away; the binding at the top; and first,
    # the lines it comments out, for the record.
    # shellcheck disable=SC2030,SC2031 # exported to each awk alone
    sxhkd_took=$(export ranges="$sxhkd_ranges" block="$sxhkd_block" && sxhkd_edit taken -v scene="$1") &&
        sxhkd_new=$(export ranges="$sxhkd_ranges" block="$sxhkd_block" && sxhkd_edit bind -v scene="$1") || return
    # The record first: the scene, and each line it comments out.
    { sxhkd_recorded | grep -vx "scene $1"; echo "scene $1"; printf '%s' "${sxhkd_took%.}"; } |
        sxhkd_write_record || return
    printf '%s' "${sxhkd_new%.}" | replace_file "$file"
}

unbind_scene()
{
    [ -f "$file" ] || return 0
    sxhkd_back=$(grep -c "^[ 	]*$sxhkd_taken $1:" "$file")
    # Its binding goes, found by the command it runs, with the hotkey that
    # runs it and the mark, wherever they stand; each line it commented
    # out is as it was.
    sxhkd_new=$(sxhkd_edit unbind -v scene="$1") || return
    printf '%s' "${sxhkd_new%.}" | replace_file "$file" || return
    sxhkd_recorded | awk -v scene="$1" '!(($1 == "scene" || $1 == "taken") && $2 == scene)' |
        sxhkd_write_record || return
    [ "$sxhkd_back" -eq 0 ] || given_back "$1" "the binding of yours in $file"
}

apply()
{
    # Once no scene is left, what a run made goes, where nothing else is
    # in it, and the record with it.
    if [ -z "$scenes" ] && [ -f "$file" ] && [ -z "$(tr -d ' \t\n' <"$file")" ] &&
        sxhkd_recorded | grep -qxF "made $file"; then
        remove_file "$file" || return
    fi
    if [ -z "$scenes" ]; then
        sxhkd_recorded | sed -n 's/^dir //p' | while IFS= read -r sxhkd_dir; do
            remove_dir "$sxhkd_dir" || exit
        done || return
        : | sxhkd_write_record || return
    fi
    for sxhkd_pid in $sxhkd_pids; do
        kill -USR1 "$sxhkd_pid" 2>/dev/null
    done
}
