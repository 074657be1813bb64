# shellcheck shell=sh disable=SC2034
# openbox: the file the user's running openbox reads (~/.config/openbox/rc.xml,
# or the one its --config-file names, as LXDE's session does) takes a keybind
# for each scene at the end of its last <keyboard>, the one openbox keeps,
# and openbox --reconfigure applies it at once. A keybind of the same key
# there is turned into a marked comment holding it byte for byte, which
# --remove turns back. openbox reads the file with libxml2, for which no
# tool is certain to be installed: the file is read here by a small XML
# reader that refuses what it cannot follow exactly as libxml2 would. A file
# the user lacks starts as a copy of the one openbox read instead.
desktop=openbox

named()
{
    session_names openbox || session_names Openbox
}

running()
{
    openbox_pid=$(openbox_session_pid | sed -n 1p) && [ -n "$openbox_pid" ] && ! openbox_is_lxde "$openbox_pid"
}

# The pids of the user's own openbox on this $DISPLAY, one a line.
openbox_session_pid()
{
    [ -n "${DISPLAY-}" ] || return 1
    own_pids_here openbox
}

# What follows the last --config-file on process PID's command line.
openbox_config_arg()
{
    tr '\0' '\n' <"/proc/$1/cmdline" 2>/dev/null | awk 'prev == "--config-file" {f = $0} {prev = $0} END {if (f != "") print f}'
}

# Whether the openbox of PID is LXDE's: its session names LXDE, or its
# file is LXDE's own (lxde-rc.xml, lxde-pi-rc.xml on Raspberry Pi OS).
openbox_is_lxde()
{
    case ":$(process_env "$1" XDG_CURRENT_DESKTOP):" in
    *:LXDE:* | *:LXDE-pi*) return 0 ;;
    esac
    case $(openbox_config_arg "$1") in
    */lxde-rc.xml | */lxde-*-rc.xml | lxde-rc.xml | lxde-*-rc.xml) return 0 ;;
    esac
    return 1
}

# Sets openbox_file to the file openbox PID reads, and where that does not
# exist, openbox_source to the one it read instead: as openbox looks, its
# rc.xml in XDG_CONFIG_HOME, then in each of XDG_CONFIG_DIRS.
openbox_find_file()
{
    openbox_pid_home=$(process_env "$1" HOME)
    openbox_config_home=$(process_env "$1" XDG_CONFIG_HOME)
    openbox_config_home=${openbox_config_home:-${openbox_pid_home:-$HOME}/.config}
    openbox_config_dirs=$(process_env "$1" XDG_CONFIG_DIRS)
    openbox_file=$(openbox_config_arg "$1")
    case $openbox_file in
    "") openbox_file=$openbox_config_home/openbox/rc.xml ;;
    /*) ;;
    # Relative to where openbox runs, which is the home it changed to.
    *) openbox_file=$(readlink "/proc/$1/cwd")/$openbox_file ;;
    esac
    openbox_source=""
    [ -e "$openbox_file" ] && return
    for openbox_dir in "$openbox_config_home" $(echo "${openbox_config_dirs:-/etc/xdg}" | tr ':' ' '); do
        if [ -f "$openbox_dir/openbox/rc.xml" ]; then
            openbox_source=$openbox_dir/openbox/rc.xml
            return
        fi
    done
}

ready()
{
    command -v openbox >/dev/null || { why="openbox is not installed"; return 1; }
    [ -n "${DISPLAY-}" ] || { why="no X display: DISPLAY is unset"; return 1; }
    openbox_pids=$(openbox_session_pid)
    [ -n "$openbox_pids" ] || { why="no openbox of yours runs on display $DISPLAY"; return 1; }
    [ "$(echo "$openbox_pids" | wc -l)" -eq 1 ] ||
        { why="several openbox of yours run on display $DISPLAY (pids $(echo "$openbox_pids" | tr '\n' ' '))"; return 1; }
    openbox_find_file "$openbox_pids"
    if [ -e "$openbox_file" ]; then
        if [ ! -f "$openbox_file" ] || [ ! -r "$openbox_file" ] || [ ! -w "$openbox_file" ]; then
            why="$openbox_file cannot be read and written"
            return 1
        fi
        openbox_readable "$openbox_file"
    elif [ -z "$openbox_source" ]; then
        why="openbox finds no rc.xml to start $openbox_file from, and runs on its own defaults"
        return 1
    else
        openbox_readable "$openbox_source"
    fi
}

# Whether FILE is one the reader here follows as libxml2 does; else sets why.
openbox_readable()
{
    # NUL bytes: UTF-16, or no XML at all.
    if [ "$(tr -d '\000' <"$1" | wc -c)" -ne "$(wc -c <"$1")" ]; then
        why="$1 is not UTF-8 XML (it holds NUL bytes): it is left as it is"
        return 1
    fi
    if ! openbox_said=$(openbox_xml check /dev/null <"$1"); then
        why="$1 is left as it is: it ${openbox_said#error	}"
        return 1
    fi
}

# Runs the reader on standard input, for MODE (check, bound, bind, unbind,
# unmade), writing the edited file to OUT, and saying what it found in
# tab-separated lines. Usage: openbox_xml MODE OUT [SCENE]
openbox_xml()
{
    openbox_scene=${3-0}
    # Paths from the environment, not -v, which would read escapes in them.
    # shellcheck disable=SC2016 # awk's own
    openbox_out=$2 openbox_command=$(key_command "$openbox_scene") openbox_helper=$(key_command 0 | sed "s|.*/||; s| .*||") LC_ALL=C awk -v mode="$1" -v scene="$openbox_scene" \
        -v fk="$(fkey "${openbox_scene#0}" 2>/dev/null)" -v shift_="$(shifted "$openbox_scene" 2>/dev/null && echo 1)" '
function fail(what) { print "error\t" what; failed = 1; exit 1 }
function ws(s) { return s ~ /^[ \t\r\n]*$/ }
# Checks the references in a text: the five of XML and numbered characters
# alone, as libxml2 would expand an entity that a DOCTYPE declares, which
# this reader does not.
function refs(t,   i, rest) {
    while ((i = index(t, "&")) > 0) {
        rest = substr(t, i)
        if (!match(rest, /^&([A-Za-z_][-A-Za-z0-9._]*|#[0-9]+|#x[0-9A-Fa-f]+);/))
            fail("has an & that begins no reference (write it &amp;)")
        if (substr(rest, 2, 1) != "#" && rest !~ /^&(amp|lt|gt|quot|apos);/)
            fail("uses an entity of its own, " substr(rest, 1, RLENGTH) ", which this reader does not expand")
        t = substr(rest, RLENGTH + 1)
    }
}
# An attribute value as the program sees it: references replaced, the
# white space that XML turns into a space so turned.
function unref(t,   out, i, rest, r, n) {
    out = ""
    gsub(/[\t\r\n]/, " ", t)
    while ((i = index(t, "&")) > 0) {
        out = out substr(t, 1, i - 1)
        rest = substr(t, i)
        match(rest, /^&[^;]*;/)
        r = substr(rest, 2, RLENGTH - 2)
        if (r == "amp") out = out "&"
        else if (r == "lt") out = out "<"
        else if (r == "gt") out = out ">"
        else if (r == "quot") out = out "\""
        else if (r == "apos") out = out sq
        else if (r ~ /^#x/) out = out chr(hex(substr(r, 3)))
        else out = out chr(substr(r, 2) + 0)
        t = substr(rest, RLENGTH + 1)
    }
    return out t
}
function hex(s,   n, i) {
    n = 0
    s = tolower(s)
    for (i = 1; i <= length(s); i++)
        n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
    return n
}
function chr(n) { return (n >= 32 && n < 127) ? sprintf("%c", n) : (n == 9 || n == 10 || n == 13) ? "\t" : "?" }
# The scene key a key attribute holds: openbox splits it at spaces into keys,
# each modifiers and a key name split by dashes; Super, Hyper (which the
# X keymap puts on Mod4 beside Super) and Mod4 are one modifier. Returns,
# each between spaces, N or S-N for each Super+FN or Super+Shift+FN it holds.
function held(value, keys, nk, k, parts, np, p, m, mods, name, f, found) {
    found = ""
    gsub(/^[ \t\r\n\v\f]+|[ \t\r\n\v\f]+$/, "", value)
    nk = split(value, keys, / /)
    for (k = 1; k <= nk; k++) {
        if (keys[k] == "") continue
        np = split(keys[k], parts, /-/)
        mods = ""
        for (p = 1; p < np; p++) {
            m = tolower(parts[p])
            if (m == "w" || m == "super" || m == "mod4" || m == "h" || m == "hyper") mods = mods "W"
            else if (m == "s" || m == "shift") mods = mods "S"
            else mods = mods "x"
        }
        if (mods !~ /W/ || mods ~ /x/) continue
        name = parts[np]
        f = ""
        if (name ~ /^F([1-9]|1[0-2])$/) f = substr(name, 2)
        else if (name == "L1") f = 11
        else if (name == "L2") f = 12
        # A key code, as the keymaps of PCs number the function keys.
        else if (name ~ /^0[xX][0-9A-Fa-f]+$/) {
            n = hex(substr(name, 3))
            if (n >= 67 && n <= 76) f = n - 66
            else if (n == 95 || n == 96) f = n - 84
        }
        if (f != "") found = found " " (mods ~ /S/ ? "S-" : "") f
    }
    return found " "
}
# A keybind, said in a few words: its key and the actions it runs.
function describe(text,   key, acts, rest, a, c, seg, inner) {
    key = ""
    if (match(text, /^<keybind[^>]*>/)) {
        a = substr(text, 1, RLENGTH)
        inner = substr(text, RLENGTH + 1)
        if (match(a, /[ \t\r\n]key[ \t\r\n]*=[ \t\r\n]*("[^"]*"|\047[^\047]*\047)/)) {
            a = substr(a, RSTART, RLENGTH)
            sub(/^[^=]*=[ \t\r\n]*./, "", a)
            key = unref(substr(a, 1, length(a) - 1))
        }
    }
    if (index(inner, "<keybind") && (!index(inner, "<action") || index(inner, "<keybind") < index(inner, "<action")))
        return "keybind " key " (a chain of keys)"
    acts = ""
    rest = text
    while (match(rest, /<action[ \t\r\n][^>]*name[ \t\r\n]*=[ \t\r\n]*("[^"]*"|\047[^\047]*\047)/)) {
        a = substr(rest, RSTART, RLENGTH)
        rest = substr(rest, RSTART + RLENGTH)
        sub(/.*=[ \t\r\n]*./, "", a)
        acts = acts (acts == "" ? "" : ", ") substr(a, 1, length(a) - 1)
        seg = index(rest, "</action>") ? substr(rest, 1, index(rest, "</action>")) : rest
        if (match(seg, /<(command|execute)>[^<]*/)) {
            c = substr(seg, RSTART, RLENGTH)
            sub(/^<[a-z]*>/, "", c)
            gsub(/[ \t\r\n]+/, " ", c)
            if (length(c) > 60) c = substr(c, 1, 57) "..."
            acts = acts " " unref(c)
        }
    }
    return "keybind " key (acts == "" ? "" : " (" acts ")")
}
# A text as the payload of a comment, and back: no two dashes in a row.
function hide(t,   out, i, c, last) {
    out = ""
    last = ""
    for (i = 1; i <= length(t); i++) {
        c = substr(t, i, 1)
        if (c == "%") out = out "%25"
        else if (c == "-" && last == "-") { out = out "%2D"; c = "" }
        else out = out c
        last = c
    }
    return out
}
function unhide(t,   out, i) {
    out = ""
    while ((i = index(t, "%")) > 0) {
        out = out substr(t, 1, i - 1) (substr(t, i + 1, 2) == "25" ? "%" : "-")
        t = substr(t, i + 3)
    }
    return out t
}
function edit(from, to, text) { nedits++; efrom[nedits] = from; eto[nedits] = to; etext[nedits] = text }
# The document with the edits made, which do not overlap, in any order.
function edited(   i, j, t, out, at) {
    for (i = 2; i <= nedits; i++)
        for (j = i; j > 1 && efrom[j - 1] > efrom[j]; j--) {
            t = efrom[j]; efrom[j] = efrom[j - 1]; efrom[j - 1] = t
            t = eto[j]; eto[j] = eto[j - 1]; eto[j - 1] = t
            t = etext[j]; etext[j] = etext[j - 1]; etext[j - 1] = t
        }
    out = ""
    at = 1
    for (i = 1; i <= nedits; i++) {
        out = out substr(doc, at, efrom[i] - at) etext[i]
        at = eto[i]
    }
    return out substr(doc, at)
}
# Inserts TEXT before position P, an end tag: on a line of its own, two
# spaces in, where P begins its line; else just before it.
function insert(p, text,   ls) {
    ls = p
    while (ls > 1 && substr(doc, ls - 1, 1) ~ /[ \t]/) ls--
    if (substr(doc, ls - 1, 1) == "\n") edit(ls, ls, "  " text "\n")
    else edit(p, p, text)
}
# Marks the span FROM to TO to go. Spans with nothing but white space
# between them go as one, and one that stands alone on its lines goes with
# them, its indentation and line break too.
function drop(from, to) { ndrops++; dfrom[ndrops] = from; dto[ndrops] = to }
function dropped(   i, j, t, from, to, ls, te) {
    for (i = 2; i <= ndrops; i++)
        for (j = i; j > 1 && dfrom[j - 1] > dfrom[j]; j--) {
            t = dfrom[j]; dfrom[j] = dfrom[j - 1]; dfrom[j - 1] = t
            t = dto[j]; dto[j] = dto[j - 1]; dto[j - 1] = t
        }
    for (i = 1; i <= ndrops; i = j) {
        from = dfrom[i]
        to = dto[i]
        for (j = i + 1; j <= ndrops && ws(substr(doc, to, dfrom[j] - to)); j++) if (dto[j] > to) to = dto[j]
        ls = from
        while (ls > 1 && substr(doc, ls - 1, 1) ~ /[ \t]/) ls--
        te = to
        while (te <= n && substr(doc, te, 1) ~ /[ \t\r]/) te++
        if ((ls == 1 || substr(doc, ls - 1, 1) == "\n") && (te > n || substr(doc, te, 1) == "\n")) { from = ls; to = te + 1 }
        edit(from, to, "")
    }
}
BEGIN { RS = "\001"; sq = "\047"; out = ENVIRON["openbox_out"]; cmd = ENVIRON["openbox_command"]; helper = ENVIRON["openbox_helper"] }
{ doc = doc $0 }
END {
    if (NR > 1) fail("holds a control character that XML forbids")
    n = length(doc)
    i = 1
    if (substr(doc, 1, 3) == "\357\273\277") i = 4
    if (substr(doc, i, 6) ~ /^<\?xml[ \t\r\n]/) {
        j = index(substr(doc, i), "?>")
        if (!j) fail("has an XML declaration that does not end")
        i += j + 1
    }
    attr = "^[ \t\r\n]+[A-Za-z_][-A-Za-z0-9._:]*[ \t\r\n]*=[ \t\r\n]*(\"[^\"<]*\"|" sq "[^" sq "<]*" sq ")"
    depth = 0
    roots = 0
    keyboards = 0
    while (i <= n) {
        if (substr(doc, i, 1) != "<") {
            j = index(substr(doc, i), "<")
            if (!j) j = n - i + 2
            t = substr(doc, i, j - 1)
            if (!depth && !ws(t)) fail("has text outside <openbox_config>")
            refs(t)
            i += j - 1
            continue
        }
        if (substr(doc, i, 4) == "<!--") {
            j = index(substr(doc, i + 4), "-->")
            if (!j) fail("has a comment that does not end")
            e = i + j + 6
            ncomments++
            cfrom[ncomments] = i
            cto[ncomments] = e
            ctext[ncomments] = substr(doc, i, e - i)
                        i = e
            continue
        }
        if (substr(doc, i, 9) == "<![CDATA[") {
            j = index(substr(doc, i + 9), "]]>")
            if (!depth || !j) fail("has a CDATA section out of place or without its end")
            i += j + 11
            continue
        }
        if (substr(doc, i, 2) == "<?") {
            j = index(substr(doc, i + 2), "?>")
            if (!j || substr(doc, i + 2, 4) ~ /^[xX][mM][lL]([ \t\r\n?]|$)/)
                fail("has a processing instruction out of place or without its end")
            i += j + 3
            continue
        }
        if (substr(doc, i, 2) == "<!") {
            if (substr(doc, i, 9) != "<!DOCTYPE" || depth || roots) fail("has a declaration out of place")
            j = index(substr(doc, i), ">")
            if (!j || substr(doc, i, j) ~ /\[/) fail("has a DOCTYPE of its own declarations, which this reader does not follow")
            i += j
            continue
        }
        if (substr(doc, i, 2) == "</") {
            rest = substr(doc, i + 2)
            if (!match(rest, /^[A-Za-z_][-A-Za-z0-9._]*[ \t\r\n]*>/)) fail("has an end tag it cannot read")
            name = substr(rest, 1, RLENGTH)
            sub(/[ \t\r\n]*>$/, "", name)
            if (!depth || name != stack[depth]) fail("has </" name "> where <" stack[depth] "> is open")
            e = i + 2 + RLENGTH
            if (depth == 1) { rootend = i }
            else if (depth == 2 && name == "keyboard") { kend[keyboards] = i; kclose[keyboards] = e }
            else if (depth == 3 && name == "keybind" && stack[2] == "keyboard") bto[nbinds] = e
            depth--
            i = e
            continue
        }
        rest = substr(doc, i + 1)
        if (match(rest, /^[A-Za-z_][-A-Za-z0-9._]*:/))
            fail(substr(rest, 1, RLENGTH) ~ /^xi:/ ? "includes another file (XInclude), whose keys this reader cannot see" : "names an element with a namespace prefix, " substr(rest, 1, RLENGTH) ", which this reader does not follow")
        if (!match(rest, /^[A-Za-z_][-A-Za-z0-9._]*/)) fail("has a < that begins no tag (write it &lt;)")
        name = substr(rest, 1, RLENGTH)
        j = i + 1 + RLENGTH
        key = ""
        keys = 0
        empty = 0
        for (;;) {
            rest = substr(doc, j)
            if (match(rest, /^[ \t\r\n]*\/>/)) { empty = 1; j += RLENGTH; break }
            if (match(rest, /^[ \t\r\n]*>/)) { j += RLENGTH; break }
            if (!match(rest, attr)) fail("has a tag <" name "> it cannot read")
            a = substr(rest, 1, RLENGTH)
            j += RLENGTH
            refs(a)
            if (a ~ /^[ \t\r\n]+xmlns[ \t\r\n]*=.*XInclude/) fail("includes another file (XInclude), whose keys this reader cannot see")
            if (a ~ /^[ \t\r\n]+key[ \t\r\n]*=/) {
                sub(/^[^=]*=[ \t\r\n]*./, "", a)
                key = unref(substr(a, 1, length(a) - 1))
                keys++
            }
        }
        if (keys > 1) fail("has a tag <" name "> of two keys")
        if (!depth) {
            roots++
            if (name != "openbox_config" || empty || roots > 1) fail("is not one openbox_config")
        }
        if (depth == 1 && name == "keyboard") {
            keyboards++
            kempty[keyboards] = empty
            kstart[keyboards] = i
            kopen[keyboards] = j
        }
        if (depth == 2 && name == "keybind" && stack[2] == "keyboard") {
            nbinds++
            bfrom[nbinds] = i
            bto[nbinds] = j
            bkey[nbinds] = key
            bparent[nbinds] = keyboards
            bat[i] = nbinds
        }
        if (!empty) stack[++depth] = name
        i = j
    }
    if (depth) fail("ends with <" stack[depth] "> open")
    if (!roots) fail("holds no <openbox_config>")
    if (mode == "check") exit 0

    # Its own, found by what they are wherever they stand: a keybind that
    # runs the helper for a scene, a comment that marks the keybind of a scene
    # (with the count of those it took), one that holds a keybind taken,
    # and one that marks a <keyboard> made.
    mark = "korvu-scene-keys: scene "
    made = "<!-- korvu-scene-keys: made -->"
    for (b = 1; b <= nbinds; b++) {
        t = substr(doc, bfrom[b], bto[b] - bfrom[b])
        bours[b] = ""
        while (match(t, /<(command|execute)>[^<]*<\/(command|execute)>/)) {
            c = substr(t, RSTART, RLENGTH)
            t = substr(t, RSTART + RLENGTH)
            sub(/^<[a-z]*>[ \t\r\n]*/, "", c)
            sub(/[ \t\r\n]*<\/[a-z]*>$/, "", c)
            if (index(c, "/" helper " ") && match(c, ("^[^ <&]*/" helper " [0-9]+$"))) {
                sub(/.* /, "", c)
                bours[b] = c + 0
            }
        }
        if (bours[b] != "") {
            if (mode == "bound" && !(bours[b] in seen)) { print "scene\t" bours[b]; seen[bours[b]] = 1 }
            if (bours[b] == scene) ours++
        }
    }
    for (c = 1; c <= ncomments; c++) {
        t = ctext[c]
        ckind[c] = ""
        if (t == made) { ckind[c] = "made"; continue }
        if (!match(t, "^<!--[ \t\r\n]*" mark "[0-9]+")) continue
        t = substr(t, RLENGTH + 1)
        s = substr(ctext[c], 1, RLENGTH)
        sub(/.* /, "", s)
        s += 0
        cscene[c] = s
        if (t ~ /^(, took [0-9]+)?[ \t\r\n]*-->$/) {
            ckind[c] = "mark"
            if (s == scene && t ~ /^, took/) { sub(/^, took /, "", t); took += t + 0; counted = 1 }
        } else if (index(t, " displaced: ") == 1 && substr(t, length(t) - 3) == " -->") {
            ckind[c] = "displaced"
            ctaken[c] = unhide(substr(t, 13, length(t) - 16))
            if (s == scene) kept++
        } else continue
        if (mode == "bound") print "mark\t" s
    }
    if (mode == "bound") exit 0
    if (mode == "unmade") {
        # A <keyboard> made for the keys goes once nothing else is in it.
        for (k = 1; k <= keyboards; k++) {
            if (kempty[k]) continue
            t = substr(doc, kopen[k], kend[k] - kopen[k])
            sub(/^[ \t\r\n]+/, "", t)
            sub(/[ \t\r\n]+$/, "", t)
            if (t == made) drop(kstart[k], kclose[k])
        }
        dropped()
        printf "%s", edited() >out
        exit 0
    }
    # What goes of the scene: its keybinds and marks, and in unbind the
    # keybinds it took, each given back where its comment stands.
    for (b = 1; b <= nbinds; b++) if (bours[b] == scene) drop(bfrom[b], bto[b])
    for (c = 1; c <= ncomments; c++) {
        if (cscene[c] != scene) continue
        if (ckind[c] == "mark") drop(cfrom[c], cto[c])
        else if (ckind[c] == "displaced" && mode == "unbind") {
            edit(cfrom[c], cto[c], ctaken[c])
            print "given\t" describe(ctaken[c])
        }
    }
    if (mode == "unbind") {
        if (!ours) print "gone"
        for (; counted && kept < took; kept++) print "lost"
        dropped()
        printf "%s", edited() >out
        exit 0
    }
    # bind: openbox keeps the last <keyboard> alone. Keybinds taken before,
    # whose keybind has gone since, count as those of the new one.
    want = " " (shift_ ? "S-" : "") fk " "
    for (b = 1; b <= nbinds; b++) {
        if (bours[b] != "" || bparent[b] != keyboards || kempty[keyboards] || index(held(bkey[b]), want) == 0) continue
        t = substr(doc, bfrom[b], bto[b] - bfrom[b])
        edit(bfrom[b], bto[b], "<!-- " mark scene " displaced: " hide(t) " -->")
        print "displaced\t" describe(t)
        kept++
    }
    bind = "<!-- " mark scene (kept ? ", took " kept : "") " --><keybind key=\"W-" (shift_ ? "S-" : "") "F" fk "\"><action name=\"Execute\"><command>" cmd "</command></action></keybind>"
    dropped()
    if (keyboards && !kempty[keyboards])
        insert(kend[keyboards], bind)
    else {
        ls = rootend
        while (ls > 1 && substr(doc, ls - 1, 1) ~ /[ \t]/) ls--
        if (substr(doc, ls - 1, 1) == "\n") edit(ls, ls, "<keyboard>" made "\n  " bind "\n</keyboard>\n")
        else edit(rootend, rootend, "<keyboard>" made bind "</keyboard>")
    }
    printf "%s", edited() >out
}'
}

# The scenes bound: those whose keybind is there, and those of which only
# a mark is left, the keybind gone, for their marks to go and what they
# took to come back; but not those asked for, which are bound again.
bound()
{
    [ -f "$openbox_file" ] || return 0
    openbox_xml bound /dev/null <"$openbox_file" | while IFS='	' read -r openbox_what openbox_n; do
        case $openbox_what:" ${scenes-} " in
        scene:*) echo "$openbox_n" ;;
        mark:*" $openbox_n "*) ;;
        mark:*) echo "$openbox_n" ;;
        esac
    done
}

# Edits the file for MODE and SCENE, saying what it took and gave back.
# Usage: openbox_edit bind|unbind SCENE
openbox_edit()
{
    openbox_said=$(openbox_xml "$1" /dev/null "$2" <"$openbox_file") || return 1
    openbox_new=$(openbox_xml "$1" /dev/fd/3 "$2" <"$openbox_file" 3>&1 >/dev/null && echo .) || return 1
    if [ "$1" = unbind ]; then
        openbox_new=$(printf %s "${openbox_new%.}" | openbox_xml unmade /dev/fd/3 3>&1 >/dev/null && echo .) || return 1
    fi
    printf %s "${openbox_new%.}" | replace_file "$openbox_file" || return
    echo "$openbox_said" | while IFS='	' read -r openbox_what openbox_text; do
        case $openbox_what in
        displaced) displaced "$2" "the $openbox_text in $openbox_file" ;;
        given) given_back "$2" "the $openbox_text in $openbox_file" ;;
        gone) echo "$(key_name "$2"): scene $2's keybind was gone from $openbox_file already" ;;
        lost) echo "$(key_name "$2"): a keybind taken from it, kept in a comment in $openbox_file, is gone from there: it cannot be given back" ;;
        esac
    done
}

# Where the file was made here, what it was made as, and the directories
# made for it, kept in the state directory by the file's name.
openbox_made()
{
    echo "${XDG_STATE_HOME:-$HOME/.local/state}/korvu-scene-keys/openbox-made-$(printf %s "$openbox_file" | cksum | cut -d ' ' -f 1)"
}

bind_scene()
{
    if [ ! -e "$openbox_file" ]; then
        state_dir >/dev/null || return
        openbox_record=$(openbox_made)
        openbox_dirs=$(make_dirs "$(dirname "$openbox_file")") || return
        printf '%s\n' "$openbox_dirs" | sed '/^$/d' | replace_file "$openbox_record.dirs" || return
        replace_file "$openbox_record.xml" <"$openbox_source" || return
        replace_file "$openbox_file" <"$openbox_source" || return
        echo "$desktop: made $openbox_file, as a copy of $openbox_source, which openbox read"
    fi
    openbox_edit bind "$1"
}

unbind_scene()
{
    openbox_edit unbind "$1"
}

apply()
{
    openbox_record=$(openbox_made)
    if [ -f "$openbox_record.xml" ] && [ -z "$(bound)" ]; then
        if cmp -s "$openbox_record.xml" "$openbox_file"; then
            remove_file "$openbox_file" || return
            while IFS= read -r openbox_dir; do
                remove_dir "$openbox_dir" || return
            done <"$openbox_record.dirs"
        else
            echo "$desktop: $openbox_file, made here as a copy of what openbox read, has changes of yours: it stays"
        fi
        remove_file "$openbox_record.xml" || return
        remove_file "$openbox_record.dirs" || return
    fi
    openbox --reconfigure >/dev/null 2>&1 ||
        echo "$desktop: openbox --reconfigure failed: the keys apply when openbox next starts"
}
