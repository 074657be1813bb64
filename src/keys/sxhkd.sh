# shellcheck shell=sh disable=SC2034,SC2016 # awk programs in single quotes
# sxhkd: the hotkey daemon of this user's that runs on this display, beside
# whatever window manager. Its main file, as that sxhkd found it, takes
# each scene's binding at its top: sxhkd runs the first binding of a key
# that it read. A binding of the user's on the key in that file is
# commented out, each line marked, and --remove takes the marks off again;
# one it cannot take apart, a {...} sequence that binds other keys too, or
# one in an extra file named on sxhkd's command line, stays as it is,
# overridden. SIGUSR1 makes sxhkd read its files again.
desktop=sxhkd
sxhkd_mark="# korvu-scene-keys: scene"
sxhkd_taken="#korvu-scene-keys, taken for scene"
sxhkd_made="# korvu-scene-keys: made this file"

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
        if [ ! -f "$file" ] || [ ! -r "$file" ] || [ ! -w "$file" ] || [ ! -w "$(dirname "$file")" ]; then
            why="$file, which sxhkd reads, is not a file that can be read and written, in a directory that can be written"
            return 1
        fi
    fi
}

bound()
{
    [ -f "$file" ] && sed -n "s/^$sxhkd_mark \([0-9]*\)\$/\1/p" "$file"
}

# The hotkey of scene N, as this file writes it.
sxhkd_hotkey()
{
    if shifted "$1"; then echo "super + shift + F$(fkey "$1")"; else echo "super + F$(fkey "$1")"; fi
}

# The bindings in FILE that hold scene N's key, as sxhkd reads them, one
# a line: the first line and the last of the binding, from its hotkey to
# the end of its command; "plain" for one that holds that key alone, else
# "shared"; and its hotkey. Its own bindings are passed over. A line ending
# in a backslash goes on in the next; a line that begins with # is a
# comment; one that begins with a blank is a command, the first after a
# hotkey being its own; of two hotkeys in a row, the first binds nothing.
# Usage: sxhkd_holders FILE N
sxhkd_holders()
{
    shifted "$2" && sxhkd_shift=1 || sxhkd_shift=0
    awk -v key="F$(fkey "$2")" -v shift="$sxhkd_shift" -v mark="$sxhkd_mark" '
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
                    if (!ours && holds(pending))
                        print pending_start, NR, alone ? "plain" : "shared", pending
                    pending = ""
                }
                next
            }
            pending = text
            pending_start = start
            ours = line[start - 1] ~ ("^" mark " [0-9]+$")
        }' "$1"
}

# Writes what awk PROGRAM makes of the main file back into it, in place,
# without a final newline where it had none.
# Usage: sxhkd_edit PROGRAM [AWK-ARGUMENT...]
sxhkd_edit()
{
    sxhkd_tmp=$file.korvu-scene-keys.$$
    if [ -n "$(tail -c 1 "$file")" ]; then sxhkd_open=1; else sxhkd_open=0; fi
    awk "$@" "$file" >"$sxhkd_tmp" &&
        awk -v open="$sxhkd_open" 'NR > 1 {print last} {last = $0} END {if (NR) printf open ? "%s" : "%s\n", last}' \
            "$sxhkd_tmp" >"$file"
    sxhkd_status=$?
    rm -f "$sxhkd_tmp"
    return "$sxhkd_status"
}

bind_scene()
{
    if [ ! -f "$file" ]; then
        if [ -d "$(dirname "$file")" ]; then sxhkd_dir=""; else sxhkd_dir=", and its directory"; fi
        mkdir -p "$(dirname "$file")" && echo "$sxhkd_made$sxhkd_dir" >"$file" || return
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
    sxhkd_ranges=$(sxhkd_holders "$file" "$1" | awk '$3 == "plain" {print $1, $2}')
    sxhkd_block="$sxhkd_mark $1
$(sxhkd_hotkey "$1")
	$(key_command "$1")"
    export sxhkd_ranges sxhkd_block
    # At the top, after the line saying the file was made, if it was; what
    # held the key alone, commented out.
    sxhkd_edit -v taken="$sxhkd_taken $1: " -v made="$sxhkd_made" '
        BEGIN {
            block = ENVIRON["sxhkd_block"]
            n = split(ENVIRON["sxhkd_ranges"], r, /[ \n]/)
            for (i = 1; i < n; i += 2)
                for (j = r[i]; j <= r[i + 1]; j++)
                    out[j] = 1
        }
        NR == 1 && index($0, made) != 1 {print block}
        {print (NR in out ? taken : "") $0}
        NR == 1 && index($0, made) == 1 {print block}
        END {if (!NR) print block}'
}

unbind_scene()
{
    sxhkd_before=$(grep -c "^$sxhkd_taken $1: " "$file")
    sxhkd_edit -v mark="$sxhkd_mark $1" -v taken="$sxhkd_taken $1: " '
        $0 == mark {skip = 2; next}
        skip {skip--; next}
        index($0, taken) == 1 {$0 = substr($0, length(taken) + 1)}
        {print}' || return
    [ "$sxhkd_before" -eq 0 ] || given_back "$1" "the binding of yours in $file"
}

apply()
{
    [ -f "$file" ] && sxhkd_first_line=$(head -n 1 "$file") || sxhkd_first_line=""
    case $sxhkd_first_line in
    "$sxhkd_made"*)
        if [ "$(wc -l <"$file")" -eq 1 ]; then
            rm -f "$file"
            [ "$sxhkd_first_line" = "$sxhkd_made" ] || rmdir "$(dirname "$file")" 2>/dev/null
        fi
        ;;
    esac
    for sxhkd_pid in $sxhkd_pids; do
        kill -USR1 "$sxhkd_pid" 2>/dev/null
    done
}
