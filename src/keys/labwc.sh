# shellcheck shell=sh disable=SC2034
# labwc: the rc.xml it reads takes a keybind for each scene at the end of
# its <keyboard>, and SIGHUP reloads it. A keybind of the user's on the
# same key is taken out, its bytes kept under state_dir and a marked
# comment left in its place, which --remove replaces with them. Started
# with -m, labwc reads the system's rc.xml before the user's, and of two
# keybinds on one key keeps the last: the system's gives way to the
# user's file and is left as it is. No XML tool is certain beside labwc,
# so the file is read here as XML, comments, CDATA and quoted attributes
# minded, and one it cannot follow so is refused.
desktop=labwc
labwc_mark="korvu-scene-keys"

named()
{
    # As labwc names itself, and as Raspberry Pi OS's session does.
    session_names labwc || session_names LXDE-pi-labwc
}

running()
{
    [ -n "${WAYLAND_DISPLAY-}" ] && [ -n "$(own_pids labwc)" ]
}

# The user's own running labwc: the one LABWC_PID names, else the first.
labwc_pid()
{
    pids=$(own_pids labwc)
    for pid in $pids; do
        [ "$pid" = "${LABWC_PID-}" ] && echo "$pid" && return
    done
    echo "$pids" | head -n 1
}

# Its arguments, one a line, and a variable of its environment.
labwc_args()
{
    tr '\0' '\n' <"/proc/$pid/cmdline"
}
labwc_env()
{
    tr '\0' '\n' <"/proc/$pid/environ" | sed -n "s/^$1=//p"
}

ready()
{
    pid=$(labwc_pid)
    [ -n "$pid" ] || { why="no labwc of yours runs here"; return 1; }
    [ -r "/proc/$pid/environ" ] || { why="labwc's environment cannot be read"; return 1; }
    args=$(labwc_args)
    merge=0
    echo "$args" | grep -qxE -- '-m|--merge-config' && merge=1
    file=$(echo "$args" | awk 'take {print; exit} $0 == "-c" || $0 == "--config" {take = 1}')
    dir=$(echo "$args" | awk 'take {print; exit} $0 == "-C" || $0 == "--config-dir" {take = 1}')
    home=$(labwc_env XDG_CONFIG_HOME)
    if [ -z "$file" ]; then
        file=${dir:-${home:-$HOME/.config}/labwc}/rc.xml
    fi
    case $file in /*) ;; *) file=$(readlink "/proc/$pid/cwd")/$file ;; esac
    # The system's files, as labwc looks for them: the first read alone,
    # or with -m, every one, the last first.
    system=""
    if [ -z "$dir" ] && ! echo "$args" | grep -qxE -- '-c|--config'; then
        dirs=$(labwc_env XDG_CONFIG_DIRS)
        system=$(echo "${dirs:-/etc/xdg}" | tr ':' '\n' | sed '/^$/d; s|$|/labwc/rc.xml|' |
            while read -r candidate; do [ -f "$candidate" ] && echo "$candidate"; done)
    fi
    for read in "$file" $system; do
        [ -f "$read" ] || continue
        [ -r "$read" ] || { why="$read cannot be read"; return 1; }
        [ "$read" = "$file" ] && [ ! -w "$read" ] && { why="$read cannot be written"; return 1; }
        problem=$(labwc_scan check 0 <"$read" 2>&1 >/dev/null)
        [ -z "$problem" ] || { why="$read: $problem: it is left as it is"; return 1; }
    done
}

bound()
{
    [ -f "$file" ] && sed -n "s/.*<!-- $labwc_mark: scene \([0-9]*\) -->.*/\1/p" "$file"
}

# The key of scene N as labwc names it.
labwc_key()
{
    if shifted "$1"; then echo "W-S-F$(fkey "$1")"; else echo "W-F$(fkey "$1")"; fi
}

# Reads rc.xml on standard input as XML, and writes it, edited by OP:
#   check       writes nothing; says on standard error what it cannot read
#   keybinds    writes "key<TAB>start<TAB>length" of each keybind in
#               <keyboard>, ours left out, and a line "<default />" for
#               each <default /> there
#   bind        writes the file with scene N's keybind at the end of the
#               last <keyboard> (one made where there is none), a marked
#               <default /> before the first scene's where DEFAULT is 1,
#               and each keybind of the user's on its key replaced by a
#               marked comment, its bytes written under state_dir; says
#               "taken" for each on standard error
#   unbind      the opposite, what was made going with the last scene
# Usage: labwc_scan OP N [DEFAULT]
labwc_scan()
{
    awk -v op="$1" -v scene="$2" -v default="${3-0}" -v mark="$labwc_mark" -v state="${state-}" \
        -v key="$(labwc_key "$2")" -v command="$(key_command "$2")" '
        BEGIN { RS = "\001" }
        { s = s $0 }
        function refuse(why) { print why > "/dev/stderr"; bad = 1; exit 1 }
        function upto(p, what,   q) {
            q = index(substr(s, p), what)
            if (!q) refuse("an unclosed " substr(s, p, 9))
            return p + q - 1 + length(what)
        }
        # The value of attribute NAME in the tag TAG, "" where none.
        function attr(tag, name,   t, v, q) {
            t = tag
            while (match(t, /[ \t\r\n][A-Za-z_:][-A-Za-z0-9_:.]*[ \t\r\n]*=[ \t\r\n]*/)) {
                n = substr(t, RSTART + 1, RLENGTH - 1); sub(/[ \t\r\n]*=.*/, "", n)
                t = substr(t, RSTART + RLENGTH)
                q = substr(t, 1, 1)
                v = substr(t, 2); v = substr(v, 1, index(v, q) - 1)
                t = substr(t, length(v) + 3)
                if (n == name) return v
            }
            return ""
        }
        # A key, such as W-S-F1, as "shift super f1".
        function norm(k,   parts, n, i, m, p, out) {
            n = split(k, parts, "-")
            for (i = 1; i < n; i++) {
                p = toupper(parts[i])
                if (p == "W" || p == "MOD4") m["super"] = 1
                else if (p == "S") m["shift"] = 1
                else if (p == "C") m["ctrl"] = 1
                else if (p == "A" || p == "MOD1") m["alt"] = 1
                else if (p == "H" || p == "MOD3") m["hyper"] = 1
                else if (p == "M" || p == "MOD5") m["meta"] = 1
                else return "?"
            }
            out = ""
            split("alt ctrl hyper meta shift super", order, " ")
            for (i = 1; i <= 6; i++) if (order[i] in m) out = out order[i] " "
            return out tolower(parts[n])
        }
        END {
            if (bad) exit 1
            len = length(s); p = 1; depth = 0; nk = 0; nclose = 0; root = 0
            ours_before = 0
            while (p <= len) {
                q = index(substr(s, p), "<")
                if (!q) break
                p += q - 1
                if (substr(s, p, 4) == "<!--") {
                    e = upto(p + 4, "-->")
                    c = substr(s, p, e - p)
                    if (c ~ ("^<!-- " mark ": scene [0-9]+ -->$")) { oursat = p; oursscene = c; sub(/^[^0-9]*/, "", oursscene); sub(/[^0-9]*$/, "", oursscene) }
                    if (c ~ ("^<!-- " mark ": took for scene [0-9]+: [^ ]+ -->$")) {
                        tooks++; took_start[tooks] = p; took_end[tooks] = e
                        t = c; sub(/^<!-- [^:]*: took for scene /, "", t); took_scene[tooks] = t; sub(/:.*/, "", took_scene[tooks])
                        sub(/^[0-9]*: /, "", t); sub(/ -->$/, "", t); took_file[tooks] = t
                    }
                    p = e; continue
                }
                if (substr(s, p, 9) == "<![CDATA[") { p = upto(p + 9, "]]>"); continue }
                if (substr(s, p, 2) == "<?") { p = upto(p + 2, "?>"); continue }
                if (substr(s, p, 2) == "<!") {
                    e = upto(p + 2, ">")
                    if (substr(s, p, e - p) ~ /\[/) refuse("a DOCTYPE with declarations of its own")
                    p = e; continue
                }
                # A tag, to its ">" outside quotes.
                e = p + 1; quote = ""
                while (e <= len) {
                    ch = substr(s, e, 1)
                    if (quote != "") { if (ch == quote) quote = "" }
                    else if (ch == "\"" || ch == "\047") quote = ch
                    else if (ch == ">") break
                    e++
                }
                if (e > len) refuse("a tag left open")
                tag = substr(s, p, e - p + 1)
                closing = substr(tag, 2, 1) == "/"
                empty = substr(tag, length(tag) - 1, 1) == "/"
                name = tag; sub(/^<\/?/, "", name); sub(/[ \t\r\n\/>].*/, "", name)
                if (closing) {
                    if (depth == 0 || stack[depth] != name) refuse("</" name "> closes no <" name ">")
                    if (name == "keybind" && depth == kbdepth) {
                        nk++; kb_start[nk] = kbstart; kb_end[nk] = e + 1; kb_key[nk] = kbkey; kb_ours[nk] = kbours; kbdepth = 0
                    }
                    if (name == "keyboard") { nclose++; close_at[nclose] = p }
                    depth--
                    if (depth == 0) root_close = p
                } else {
                    if (depth == 0 && root) refuse("a second root element")
                    if (depth == 0) { root = 1; if (empty) refuse("an empty root element") }
                    inkbd = 0
                    for (i = 1; i <= depth; i++) if (stack[i] == "keyboard") inkbd = 1
                    if (name == "keyboard" && empty) refuse("an empty <keyboard/>")
                    if (name == "key" && inkbd) refuse("a keybind with its key as an element")
                    if (name == "default" && inkbd) ndefault++
                    if (name == "keybind" && inkbd) {
                        k = attr(tag, "key")
                        if (k ~ /&/) refuse("a keybind key with an entity")
                        kbours = (oursat && oursat + length("<!-- " mark ": scene " oursscene " -->") == p) ? oursscene : ""
                        if (empty) { nk++; kb_start[nk] = p; kb_end[nk] = e + 1; kb_key[nk] = k; kb_ours[nk] = kbours }
                        else { kbdepth = depth + 1; kbstart = p; kbkey = k }
                    }
                    if (!empty) stack[++depth] = name
                }
                p = e + 1
            }
            if (!root) refuse("no root element")
            if (depth) refuse("<" stack[depth] "> left open")
            if (op == "check") exit 0
            if (op == "keybinds") {
                for (i = 1; i <= nk; i++) if (kb_ours[i] == "") print norm(kb_key[i]) "\t" kb_start[i] "\t" kb_end[i] - kb_start[i]
                for (i = 1; i <= ndefault; i++) print "<default />"
                exit 0
            }
            # The edits, each a span of s and what takes its place, none
            # inside another.
            ne = 0
            want = norm(key)
            ours = 0
            for (i = 1; i <= nk; i++) if (kb_ours[i] != "" && kb_ours[i] != scene) ours++
            made = "<keyboard><!-- " mark ": made -->\n</keyboard>\n"
            defaults = "<default /><!-- " mark ": default -->\n"
            if (op == "bind") {
                have = 0
                for (i = 1; i <= nk; i++) {
                    if (kb_ours[i] == scene) have = 1
                    if (kb_ours[i] != "" || norm(kb_key[i]) != want) continue
                    n_took++
                    f = state "/labwc-took-" scene "-" n_took
                    printf "%s", substr(s, kb_start[i], kb_end[i] - kb_start[i]) > f
                    close(f)
                    ne++; ed_start[ne] = kb_start[i]; ed_end[ne] = kb_end[i]
                    ed_text[ne] = "<!-- " mark ": took for scene " scene ": labwc-took-" scene "-" n_took " -->"
                    print "taken\t" kb_key[i] > "/dev/stderr"
                }
                if (!have) {
                    block = "<!-- " mark ": scene " scene " --><keybind key=\"" key "\"><action name=\"Execute\">" \
                        "<command>" command "</command></action></keybind>\n"
                    if (default && !ours) block = defaults block
                    ne++
                    if (nclose) { ed_start[ne] = close_at[nclose]; ed_text[ne] = block }
                    else { ed_start[ne] = root_close; ed_text[ne] = made; sub(/\n<\/keyboard>/, "\n" block "</keyboard>", ed_text[ne]) }
                    ed_end[ne] = ed_start[ne]
                }
            } else {
                for (i = 1; i <= nk; i++) {
                    if (kb_ours[i] != scene) continue
                    ne++; ed_start[ne] = kb_start[i] - length("<!-- " mark ": scene " scene " -->")
                    ed_end[ne] = kb_end[i] + (substr(s, kb_end[i], 1) == "\n")
                    ed_text[ne] = ""
                }
                for (i = 1; i <= tooks; i++) {
                    if (took_scene[i] != scene) continue
                    f = state "/" took_file[i]
                    text = ""
                    if ((getline text < f) <= 0) refuse("cannot read " f)
                    close(f)
                    ne++; ed_start[ne] = took_start[i]; ed_end[ne] = took_end[i]; ed_text[ne] = text
                    print "back\t" took_file[i] > "/dev/stderr"
                }
            }
            # Applied from the end, the spans of the others stay put.
            out = s
            for (done = 0; done < ne; done++) {
                best = 0
                for (i = 1; i <= ne; i++) if (!used[i] && (!best || ed_start[i] > ed_start[best])) best = i
                used[best] = 1
                out = substr(out, 1, ed_start[best] - 1) ed_text[best] substr(out, ed_end[best])
            }
            # The last scene gone, what was made for the scenes goes.
            if (op == "unbind" && !ours) {
                if (i = index(out, defaults)) out = substr(out, 1, i - 1) substr(out, i + length(defaults))
                if (i = index(out, made)) out = substr(out, 1, i - 1) substr(out, i + length(made))
            }
            printf "%s", out
        }'
}

# The files labwc reads now: the user's alone where it is there, else the
# system's first; with -m, the system's and the user's, the last first.
labwc_read()
{
    if [ "$merge" = 1 ]; then
        echo "$system" | sed '/^$/d' | awk '{l[NR] = $0} END {for (i = NR; i > 0; i--) print l[i]}'
        [ -f "$file" ] && echo "$file"
    elif [ -f "$file" ]; then
        echo "$file"
    else
        echo "$system" | sed '/^$/d' | head -n 1
    fi
}

# Whether labwc reads no keybind at all, and so takes its own defaults.
labwc_defaults()
{
    for read in $(labwc_read); do
        [ -z "$(labwc_scan keybinds 0 <"$read")" ] || return 1
    done
    return 0
}

# Edits the user's file by OP for scene N, saying what it took or gave
# back. Usage: labwc_edit OP N
labwc_edit()
{
    default=0
    [ "$1" = unbind ] || ! labwc_defaults || default=1
    # The state directory only where something is kept there.
    state=""
    if [ "$1" = bind ] && labwc_scan keybinds 0 <"$file" | cut -f1 | grep -qx "$(labwc_norm "$2")" ||
        grep -q "<!-- $labwc_mark: took for scene $2: " "$file"; then
        state=$(state_dir) || return
    fi
    work=$(mktemp "$file.XXXXXX") || return
    said=$(labwc_scan "$1" "$2" "$default" <"$file" 2>&1 >"$work") ||
        { echo "$said" >&2; rm -f "$work"; return 1; }
    cat "$work" >"$file" && rm -f "$work" || return
    echo "$said" | while IFS='	' read -r what which; do
        case $what in
        taken) displaced "$2" "the keybind of $which in $file" ;;
        back)
            given_back "$2" "the keybind of $(labwc_key "$2") in $file"
            rm -f "${state:?}/$which"
            ;;
        esac
    done
}

bind_scene()
{
    if [ ! -f "$file" ]; then
        # Made as labwc reads the system's alone now, or beside them.
        # It says so at its end, where XML takes a comment, and whether
        # its directory was made too.
        made="file made"
        if [ ! -d "$(dirname "$file")" ]; then
            mkdir -p "$(dirname "$file")" || return
            made="file and directory made"
        fi
        labwc_made_from "$made" >"$file" || return
    fi
    labwc_edit bind "$1" || return
    if [ "$merge" = 1 ]; then
        for read in $system; do
            labwc_scan keybinds 0 <"$read" | cut -f1 | grep -qx "$(labwc_norm "$1")" &&
                displaced "$1" "the system's keybind in $read, which $file now overrides"
        done
    fi
    return 0
}

unbind_scene()
{
    labwc_edit unbind "$1" || return
    if [ "$merge" = 1 ]; then
        for read in $system; do
            labwc_scan keybinds 0 <"$read" | cut -f1 | grep -qx "$(labwc_norm "$1")" &&
                given_back "$1" "the system's keybind in $read"
        done
    fi
    return 0
}

# Scene N's key as the scan writes keys.
labwc_norm()
{
    if shifted "$1"; then echo "shift super f$(fkey "$1")"; else echo "super f$(fkey "$1")"; fi
}

# A file for the scenes where the user has none: a copy of the system's
# that labwc reads now, where it reads that alone, else one of nothing but
# the scenes; and at its end, marked, WHAT was made.
labwc_made_from()
{
    first=$(echo "$system" | sed '/^$/d' | head -n 1)
    if [ "$merge" = 0 ] && [ -n "$first" ]; then
        cat "$first" || return
    else
        printf '<?xml version="1.0"?>\n<labwc_config>\n</labwc_config>\n'
    fi
    echo "<!-- $labwc_mark: $1 -->"
}

apply()
{
    # A file made for the scenes, as it was made, goes with the last.
    if [ -f "$file" ] && [ -z "$(bound)" ]; then
        for made in "file made" "file and directory made"; do
            labwc_made_from "$made" | cmp -s - "$file" || continue
            rm -f "$file"
            [ "$made" = "file made" ] || rmdir "$(dirname "$file")"
        done
    fi
    kill -HUP "$pid" || { echo "$desktop: could not reload labwc (pid $pid): the keys apply at its next start"; return 0; }
    echo "$desktop reloaded $file: the keys apply at once"
}
