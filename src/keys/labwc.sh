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
# The scenes bound: those whose keybind is there, and those of which only
# a mark is left, the keybind gone, for their marks to go and what they
# took to come back; but not those asked for, which are bound again.
bound()
{
    [ -f "$file" ] || return 0
    {
        labwc_scan bound 0 <"$file"
        for record in "$labwc_state"/labwc-took-*; do
            [ -f "$record" ] || continue
            record=${record##*/labwc-took-}
            echo "mark	${record%%-*}"
        done
    } | while IFS='	' read -r what n; do
        case $what:" ${scenes-} " in
        scene:*) echo "$n" ;;
        mark:*" $n "*) ;;
        mark:*) echo "$n" ;;
        esac
    done
}

# Where the keybinds it took are kept, and those of scene N there, one a
# line. Usage: labwc_records N
labwc_state=${XDG_STATE_HOME:-$HOME/.local/state}/korvu-scene-keys
labwc_records()
{
    for record in "$labwc_state/labwc-took-$1-"*; do
        [ -f "$record" ] && echo "${record##*/}"
    done
}

# The key of scene N as labwc names it.
labwc_key()
{
    if shifted "$1"; then echo "W-S-F$(fkey "$1")"; else echo "W-F$(fkey "$1")"; fi
}

# Reads rc.xml on standard input as XML, and writes it, edited by OP; its
# own found by what they are, wherever they stand: a keybind that runs the
# helper for a scene, the comments that mark a scene's keybind, a keybind
# taken, a <default /> and a <keyboard> added.
#   check       writes nothing; says on standard error what it cannot read
#   keybinds    writes "key<TAB>start<TAB>length" of each keybind in
#               <keyboard>, ours left out, and a line "<default />" for
#               each <default /> there
#   bound       writes "scene<TAB>N" for each keybind of its own, and
#               "mark<TAB>N" for each comment of a scene's
#   bind        writes the file with scene N's keybind at the end of the
#               last <keyboard> (one made where there is none), a marked
#               <default /> before the first scene's where DEFAULT is 1,
#               and each keybind of the user's on its key replaced by a
#               marked comment naming the record its bytes go to; says
#               "taken<TAB>key<TAB>start<TAB>length<TAB>record" of each
#               on standard error
#   unbind      the opposite, each keybind taken given back from its record
#               under the state directory, where its comment stands, or at
#               the end of <keyboard> where that has gone; says "back",
#               "moved" or "lost", and the record, of each, and "gone"
#               where the keybind was
#   unmade      writes the file without the <default /> and <keyboard> it
#               added, once no scene is left
# Usage: labwc_scan OP N [DEFAULT]
labwc_scan()
{
    # The records of the scene, for those whose comment went.
    records=""
    [ ! -d "${state-}" ] || records=$(labwc_records "$2")
    LC_ALL=C awk -v op="$1" -v scene="$2" -v default="${3-0}" -v mark="$labwc_mark" -v state="${state-}" \
        -v key="$(labwc_key "$2" 2>/dev/null)" -v command="$(key_command "$2")" -v records="$records" \
        -v helper="$(key_command 0 | sed 's|.*/||; s| .*||')" '
        BEGIN { RS = "\001" }
        { s = s $0 }
        function refuse(why) { print why > "/dev/stderr"; bad = 1; exit 1 }
        function upto(p, what,   q) {
            q = index(substr(s, p), what)
            if (!q) refuse("an unclosed " substr(s, p, 9))
            return p + q - 1 + length(what)
        }
        function ws(t) { return t ~ /^[ \t\r\n]*$/ }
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
        # The scene whose helper a keybind runs, "" for none.
        function runs(t,   c, found) {
            found = ""
            while (match(t, /<command>[^<]*<\/command>/)) {
                c = substr(t, RSTART + 9, RLENGTH - 19)
                t = substr(t, RSTART + RLENGTH)
                gsub(/^[ \t\r\n]+|[ \t\r\n]+$/, "", c)
                if (match(c, "^[^ <&]*/" helper " [0-9]+$")) { sub(/.* /, "", c); found = c + 0 }
            }
            return found
        }
        function edit(from, to, text) { ne++; ed_start[ne] = from; ed_end[ne] = to; ed_text[ne] = text }
        # Marks the span FROM to TO to go, the whole of its lines where
        # WHOLE is 1; spans with nothing but white space between them go
        # as one, and one that stands alone on its lines goes with its
        # line break, and with its indentation unless the next line has
        # none: a scene is put before the end tag, where its indentation
        # was.
        function drop(from, to, whole) { nd++; dr_start[nd] = from; dr_end[nd] = to; dr_whole[nd] = whole }
        # The span FROM to TO, each part of it that goes made blank.
        function left(from, to,   i, t, a, b, pad) {
            t = substr(s, from, to - from)
            for (i = 1; i <= nd; i++) {
                a = dr_start[i] > from ? dr_start[i] : from
                b = dr_end[i] < to ? dr_end[i] : to
                for (pad = ""; length(pad) < b - a;) pad = pad " "
                if (a < b) t = substr(t, 1, a - from) pad substr(t, b - from + 1)
            }
            return t
        }
        function dropped(   i, j, t, from, to, ls, te, whole) {
            for (i = 2; i <= nd; i++)
                for (j = i; j > 1 && dr_start[j - 1] > dr_start[j]; j--) {
                    t = dr_start[j]; dr_start[j] = dr_start[j - 1]; dr_start[j - 1] = t
                    t = dr_end[j]; dr_end[j] = dr_end[j - 1]; dr_end[j - 1] = t
                    t = dr_whole[j]; dr_whole[j] = dr_whole[j - 1]; dr_whole[j - 1] = t
                }
            for (i = 1; i <= nd; i = j) {
                from = dr_start[i]; to = dr_end[i]; whole = dr_whole[i]
                for (j = i + 1; j <= nd && ws(substr(s, to, dr_start[j] - to)); j++) {
                    if (dr_end[j] > to) to = dr_end[j]
                    if (dr_whole[j]) whole = 1
                }
                ls = from
                while (ls > 1 && substr(s, ls - 1, 1) ~ /[ \t]/) ls--
                te = to
                while (te <= len && substr(s, te, 1) ~ /[ \t\r]/) te++
                if ((ls == 1 || substr(s, ls - 1, 1) == "\n") && (te > len || substr(s, te, 1) == "\n")) {
                    to = te + 1
                    if (whole || to > len || substr(s, to, 1) ~ /[ \t\r\n]/) from = ls
                }
                edit(from, to, "")
            }
        }
        END {
            if (bad) exit 1
            len = length(s); p = 1; depth = 0; nk = 0; nclose = 0; root = 0
            while (p <= len) {
                q = index(substr(s, p), "<")
                if (!q) break
                p += q - 1
                if (substr(s, p, 4) == "<!--") {
                    e = upto(p + 4, "-->")
                    c = substr(s, p, e - p)
                    nc++; c_start[nc] = p; c_end[nc] = e; c_kind[nc] = ""
                    if (c ~ ("^<!--[ \t\r\n]*" mark ": scene [0-9]+[ \t\r\n]*-->$")) {
                        t = c; sub(/^[^0-9]*/, "", t); c_scene[nc] = t + 0; c_kind[nc] = "mark"
                    } else if (c ~ ("^<!--[ \t\r\n]*" mark ": took for scene [0-9]+: [^ ]+[ \t\r\n]*-->$")) {
                        t = c; sub(/^[^0-9]*/, "", t); c_scene[nc] = t + 0; c_kind[nc] = "took"
                        sub(/^[0-9]*: /, "", t); sub(/[ \t\r\n]*-->$/, "", t); c_record[nc] = t
                        referred[t] = 1
                        if (c_scene[nc] == scene && match(t, /-[0-9]+$/) && substr(t, RSTART + 1) + 0 > last_took)
                            last_took = substr(t, RSTART + 1) + 0
                    } else if (c ~ ("^<!--[ \t\r\n]*" mark ": default[ \t\r\n]*-->$")) c_kind[nc] = "default"
                    else if (c ~ ("^<!--[ \t\r\n]*" mark ": made[ \t\r\n]*-->$")) c_kind[nc] = "made"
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
                        nk++; kb_start[nk] = kbstart; kb_end[nk] = e + 1; kb_key[nk] = kbkey; kbdepth = 0
                    }
                    if (name == "keyboard") { nclose++; close_at[nclose] = p; kbd_inner_end[nclose] = p; kbd_end[nclose] = e + 1 }
                    depth--
                    if (depth == 0) root_close = p
                } else {
                    if (depth == 0 && root) refuse("a second root element")
                    if (depth == 0) { root = 1; if (empty) refuse("an empty root element") }
                    inkbd = 0
                    for (i = 1; i <= depth; i++) if (stack[i] == "keyboard") inkbd = 1
                    if (name == "keyboard" && empty) refuse("an empty <keyboard/>")
                    if (name == "keyboard") { kbd_start[nclose + 1] = p; kbd_inner[nclose + 1] = e + 1 }
                    if (name == "key" && inkbd) refuse("a keybind with its key as an element")
                    if (name == "default" && inkbd) { ndefault++; if (empty) def_end[e + 1] = p }
                    if (name == "keybind" && inkbd) {
                        k = attr(tag, "key")
                        if (k ~ /&/) refuse("a keybind key with an entity")
                        if (empty) { nk++; kb_start[nk] = p; kb_end[nk] = e + 1; kb_key[nk] = k }
                        else { kbdepth = depth + 1; kbstart = p; kbkey = k }
                    }
                    if (!empty) stack[++depth] = name
                }
                p = e + 1
            }
            if (!root) refuse("no root element")
            if (depth) refuse("<" stack[depth] "> left open")
            if (op == "check") exit 0
            nrecords = split(records, record, "\n")
            for (i = 1; i <= nrecords; i++)
                if (match(record[i], /-[0-9]+$/) && substr(record[i], RSTART + 1) + 0 > last_took)
                    last_took = substr(record[i], RSTART + 1) + 0
            ours = 0
            for (i = 1; i <= nk; i++) {
                kb_ours[i] = runs(substr(s, kb_start[i], kb_end[i] - kb_start[i]))
                if (kb_ours[i] != "" && kb_ours[i] != scene) ours++
            }
            for (i = 1; i <= nc; i++) if (c_kind[i] == "mark" && c_scene[i] != scene) ours++
            if (op == "keybinds") {
                for (i = 1; i <= nk; i++) if (kb_ours[i] == "") print norm(kb_key[i]) "\t" kb_start[i] "\t" kb_end[i] - kb_start[i]
                for (i = 1; i <= ndefault; i++) print "<default />"
                exit 0
            }
            if (op == "bound") {
                for (i = 1; i <= nk; i++) if (kb_ours[i] != "") print "scene\t" kb_ours[i]
                for (i = 1; i <= nc; i++) if (c_kind[i] == "mark" || c_kind[i] == "took") print "mark\t" c_scene[i]
                exit 0
            }
            made = "<keyboard><!-- " mark ": made -->\n</keyboard>\n"
            defaults = "<default /><!-- " mark ": default -->\n"
            if (op == "unmade") {
                # Once no scene is left, the <default /> beside its mark,
                # and a <keyboard> holding nothing but its mark.
                if (ours) { printf "%s", s; exit 0 }
                for (i = 1; i <= nc; i++) {
                    if (c_kind[i] != "default") continue
                    drop(c_start[i], c_end[i])
                    for (d = c_start[i]; d > 1 && substr(s, d - 1, 1) ~ /[ \t\r\n]/; d--) ;
                    if (d in def_end) drop(def_end[d], d)
                }
                for (i = 1; i <= nc; i++) {
                    if (c_kind[i] != "made") continue
                    for (k = 1; k <= nclose; k++) {
                        if (kbd_inner[k] > c_start[i] || kbd_inner_end[k] < c_end[i]) continue
                        if (ws(left(kbd_inner[k], c_start[i])) && ws(left(c_end[i], kbd_inner_end[k])))
                            drop(kbd_start[k], kbd_end[k], 1)
                    }
                }
            } else {
                # Its keybinds and marks of the scene go, in bind too, where
                # a new one takes their place.
                for (i = 1; i <= nk; i++) if (kb_ours[i] == scene) drop(kb_start[i], kb_end[i])
                for (i = 1; i <= nc; i++) if (c_kind[i] == "mark" && c_scene[i] == scene) drop(c_start[i], c_end[i])
            }
            if (op == "bind") {
                want = norm(key)
                for (i = 1; i <= nk; i++) {
                    if (kb_ours[i] != "" || norm(kb_key[i]) != want) continue
                    f = "labwc-took-" scene "-" (++last_took)
                    edit(kb_start[i], kb_end[i], "<!-- " mark ": took for scene " scene ": " f " -->")
                    print "taken\t" kb_key[i] "\t" kb_start[i] "\t" kb_end[i] - kb_start[i] "\t" f > "/dev/stderr"
                }
                block = "<!-- " mark ": scene " scene " --><keybind key=\"" key "\"><action name=\"Execute\">" \
                    "<command>" command "</command></action></keybind>\n"
                if (default && !ours) block = defaults block
                if (nclose) edit(close_at[nclose], close_at[nclose], block)
                else { t = made; sub(/\n<\/keyboard>/, "\n" block "</keyboard>", t); edit(root_close, root_close, t) }
            }
            if (op == "unbind") {
                found = 0
                for (i = 1; i <= nk; i++) if (kb_ours[i] == scene) found = 1
                if (!found) print "gone" > "/dev/stderr"
                for (i = 1; i <= nc; i++) {
                    if (c_kind[i] != "took" || c_scene[i] != scene) continue
                    f = state "/" c_record[i]
                    text = ""
                    if (state == "" || (getline text < f) <= 0) { drop(c_start[i], c_end[i]); print "lost\t" c_record[i] > "/dev/stderr"; continue }
                    close(f)
                    edit(c_start[i], c_end[i], text)
                    print "back\t" c_record[i] > "/dev/stderr"
                }
                # A record whose comment has gone comes back at the end of
                # the last <keyboard>.
                for (i = 1; i <= nrecords; i++) {
                    if (record[i] == "" || record[i] in referred) continue
                    f = state "/" record[i]
                    text = ""
                    if ((getline text < f) <= 0 || !nclose) { print "lost\t" record[i] > "/dev/stderr"; continue }
                    close(f)
                    edit(close_at[nclose], close_at[nclose], text "\n")
                    print "moved\t" record[i] > "/dev/stderr"
                }
            }
            dropped()
            # Applied from the end, the spans of the others stay put.
            out = s
            for (done = 0; done < ne; done++) {
                best = 0
                for (i = 1; i <= ne; i++) if (!used[i] && (!best || ed_start[i] > ed_start[best] || (ed_start[i] == ed_start[best] && i > best))) best = i
                used[best] = 1
                out = substr(out, 1, ed_start[best] - 1) ed_text[best] substr(out, ed_end[best])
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
# back: the keybinds it takes are recorded first, and the records of those
# it gives back go once the file is written. Usage: labwc_edit OP N
labwc_edit()
{
    default=0
    [ "$1" = unbind ] || ! labwc_defaults || default=1
    state=$(state_dir) || return
    said=$(labwc_scan "$1" "$2" "$default" <"$file" 2>&1 >/dev/null) || { echo "$said" >&2; return 1; }
    new=$(labwc_scan "$1" "$2" "$default" <"$file" 2>/dev/null && echo .) || return 1
    if [ "$1" = unbind ]; then
        new=$(printf %s "${new%.}" | labwc_scan unmade 0 2>/dev/null && echo .) || return 1
    fi
    echo "$said" | while IFS='	' read -r what which start length record; do
        [ "$what" = taken ] || continue
        taken=$(tail -c "+$start" "$file" | head -c "$length" && echo .) || exit 1
        printf %s "${taken%.}" | replace_file "$state/$record" || exit
    done || return
    printf %s "${new%.}" | replace_file "$file" || return
    echo "$said" | while IFS='	' read -r what which start length record; do
        case $what in
        taken) displaced "$2" "the keybind of $which in $file" ;;
        back | moved)
            given_back "$2" "the keybind of $(labwc_key "$2") in $file"
            [ "$what" = back ] || echo "$(key_name "$2"): the comment that held its place was gone: it is back at the end of <keyboard>"
            remove_file "$state/$which" || exit
            ;;
        lost)
            echo "$(key_name "$2"): the keybind it took, kept as $state/$which, is gone from there: it cannot be given back"
            remove_file "$state/$which" || exit
            ;;
        gone) echo "$(key_name "$2"): scene $2's keybind was gone from $file already" ;;
        esac
    done
}

bind_scene()
{
    if [ ! -f "$file" ]; then
        # Made as labwc reads the system's alone now, or beside them.
        # It says so at its end, where XML takes a comment, with the
        # directories made for it; the state directory is opened first,
        # as the core's make_dirs counts on.
        state_dir >/dev/null || return
        made=$(make_dirs "$(dirname "$file")") || return
        case $(echo "$made" | sed '/^$/d' | wc -l) in
        0) made="file made" ;;
        1) made="file and directory made" ;;
        *) made="file and $(echo "$made" | sed '/^$/d' | wc -l) directories made" ;;
        esac
        new=$(labwc_made_from "$made" && echo .) || return 1
        printf %s "${new%.}" | replace_file "$file" || return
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
    # A file made for the scenes, as it was made, goes with the last, and
    # so do the directories made for it.
    if [ -f "$file" ] && [ -z "$(bound)" ]; then
        made=$(tail -n 1 "$file" | sed -n "s/^<!-- $labwc_mark: \(file .*made\) -->\$/\1/p")
        case $made in
        "file made") levels=0 ;;
        "file and directory made") levels=1 ;;
        "file and "*" directories made")
            levels=${made#file and }
            levels=${levels%% *}
            ;;
        *) made="" ;;
        esac
        if [ -n "$made" ] && labwc_made_from "$made" | cmp -s - "$file"; then
            remove_file "$file" || return
            dir=$(dirname "$file")
            while [ "$levels" -gt 0 ]; do
                remove_dir "$dir" || return
                dir=$(dirname "$dir")
                levels=$((levels - 1))
            done
        elif [ -n "$made" ]; then
            echo "$desktop: $file, made here for the scenes, has changes of yours: it stays"
        fi
    fi
    kill -HUP "$pid" || { echo "$desktop: could not reload labwc (pid $pid): the keys apply at its next start"; return 0; }
    echo "$desktop reloaded $file: the keys apply at once"
}
