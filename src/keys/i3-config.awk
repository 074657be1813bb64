# The configuration syntax of i3, which sway reads too, for i3.sh and
# sway.sh: each sets wm, mark, helper (the installed scene-key) and home
# with -v, and defines variables(file, depth, n), which reads the file's
# variables before its commands where its window manager does so, and
# command(text, raw, file, first, last, depth), which takes each command of
# the default mode, as text from its first line to its last. ARGV[1] is the
# file the window manager reads first. With -v task=own it is a file of
# korvu-scene-keys' blocks instead, and own() prints its lines of its own;
# with task=strip, the file without those of scene strip_scene.

function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
function unquote(s) { if (s ~ /^".*"$/ || s ~ /^\047.*\047$/) s = substr(s, 2, length(s) - 2); return s }
# The environment in an include, as wordexp expands it.
function environ(s,   out, name) {
    if (s ~ /^~\//) s = home substr(s, 2)
    out = ""
    while (match(s, /\$(\{[A-Za-z_][A-Za-z0-9_]*\}|[A-Za-z_][A-Za-z0-9_]*)/)) {
        name = substr(s, RSTART + 1, RLENGTH - 1)
        gsub(/[{}]/, "", name)
        out = out substr(s, 1, RSTART - 1) ENVIRON[name]
        s = substr(s, RSTART + RLENGTH)
    }
    return out s
}
function shq(s) { gsub(/\047/, "\047\\\047\047", s); return "\047" s "\047" }
# Each file PATTERN names, relative to FILE's directory, read where the
# include stands, each file once.
function include(pattern, file, depth,   dir, cmd, path) {
    if (pattern ~ /[`"\\\047]|\$\(/) {
        printf "refuse\t%s includes \"%s\", which korvu-scene-keys cannot expand as %s does\n", file, pattern, wm
        return
    }
    pattern = environ(pattern)
    dir = file
    sub(/\/[^\/]*$/, "", dir)
    cmd = "cd " shq(dir == "" ? "/" : dir) " && for f in " pattern "; do [ -f \"$f\" ] && readlink -f -- \"$f\"; done"
    cmd = "sh -c " shq(cmd)
    while ((cmd | getline path) > 0)
        if (!(path in seen)) { seen[path] = 1; parse(path, depth + 1) }
    close(cmd)
}
# A file's commands, korvu-scene-keys' own passed over: lines ending in a
# backslash continue (but for comments), and "command {" (or "{" on the
# next line) starts a block whose lines it prefixes. A line that a block
# of i3's commented out is a line "took", its scene, the file.
function parse(file, depth,   n, i, l, first, text, level, j, k, prefix, inside, status) {
    n = 0
    while ((status = (getline l < file)) > 0) lines[depth, ++n] = l
    close(file)
    if (status < 0) { printf "refuse\t%s reads %s, which cannot be read\n", wm, file; return }
    variables(file, depth, n)
    level = 0
    inside = 0
    for (i = 1; i <= n; i++) {
        first = i
        text = trim(lines[depth, i])
        if (heading(text)) { inside = !ends; continue }
        if (index(text, mark ": scene ") == 1 && match(text, /^[^:]*: scene [0-9]+ took: /))
            printf "took\t%d\t%s\n", substr(text, length(mark ": scene ") + 1), file
        if (inside || text == "" || text ~ /^#/) continue
        while (text ~ /\\$/ && i < n) text = substr(text, 1, length(text) - 1) lines[depth, ++i]
        text = trim(text)
        if (ours(text)) continue
        if (text == "}") { if (level > 0) level--; continue }
        if (text ~ /\{$/) { block[depth, ++level] = trim(substr(text, 1, length(text) - 1)); continue }
        for (j = i + 1; j <= n && trim(lines[depth, j]) == ""; j++) ;
        if (j <= n && trim(lines[depth, j]) == "{") { block[depth, ++level] = text; i = j; continue }
        prefix = ""
        for (k = 1; k <= level; k++) prefix = prefix block[depth, k] " "
        command(prefix text, prefix text, file, first, i, depth)
    }
}
# The scene a binding of korvu-scene-keys' own runs, else 0: a binding
# whose command ends in the helper and a scene, wherever it stands.
function ours(text,   n, rest) {
    if (text !~ /^bind(sym|code)[ \t]/) return 0
    n = text
    sub(/.*[ \t]/, "", n)
    if (n !~ /^[0-9]+$/) return 0
    rest = trim(substr(text, 1, length(text) - length(n)))
    if (length(rest) <= length(helper) || substr(rest, length(rest) - length(helper)) != " " helper) return 0
    return n + 0
}
# The scene that TEXT begins or ends the block of, "MARK: scene N" or
# "MARK: scene N ends", else 0; ends says which.
function heading(text,   s) {
    ends = 0
    if (index(text, mark ": scene ") != 1) return 0
    s = substr(text, length(mark ": scene ") + 1)
    ends = sub(/ ends$/, "", s)
    return s ~ /^[0-9]+$/ ? s + 0 : 0
}
# korvu-scene-keys' own lines in FILE, found by what they are, however an
# editor indented or moved them: the headings of its blocks; its
# bindings, and any in a block; a line that keeps i3 reading the file as it did, which names
# its scene; and in a block, its records (MARK: took, MARK: commented out
# in) and sway's unbindings. Each is printed as SCENE, its kind and its
# text, split by tabs; or, for strip, the file is printed without those of
# scene. A line of the user's that a block took stays theirs.
function own(file,   l, t, s, block, kind, status) {
    block = 0
    while ((status = (getline l < file)) > 0) {
        t = trim(l)
        kind = ""
        if ((s = heading(t))) { kind = ends ? "ends" : "heading"; block = ends ? 0 : s }
        else if ((s = ours(t))) kind = "binding"
        else if (index(t, "# i3 config file (v4)") == 1 && match(t, mark ": scene [0-9]+$")) {
            kind = "keeper"
            s = substr(t, RSTART + length(mark ": scene ")) + 0
        } else if (block && (index(t, mark ": took ") == 1 || index(t, mark ": commented out in ") == 1 ||
                             t ~ /^unbind(sym|code)[ \t]/)) { kind = "record"; s = block }
        # One written by an install elsewhere.
        else if (block && t ~ /^bind(sym|code)[ \t]/) { kind = "binding"; s = block }
        if (task == "strip") { if (kind == "" || s != strip_scene) print l }
        else if (kind != "") printf "%d\t%s\t%s\n", s, kind, t
    }
    close(file)
    if (status < 0) exit 1
}
BEGIN {
    if (task == "own" || task == "strip") { own(ARGV[1]); exit }
    # The F keys' X keycodes, and their keysyms.
    split("67 68 69 70 71 72 73 74 75 76 95 96", code, " ")
    split("0xffbe 0xffbf 0xffc0 0xffc1 0xffc2 0xffc3 0xffc4 0xffc5 0xffc6 0xffc7 0xffc8 0xffc9", sym, " ")
    seen[ARGV[1]] = 1
    parse(ARGV[1], 1)
}
