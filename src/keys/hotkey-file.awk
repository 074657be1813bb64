# For the hotkey daemons whose file takes the scenes' bindings at its top
# (sxhkd, xbindkeys), each with its own binding(i, t) after this, and with
# -v helper (the scene-key command, without its scene), markp and takenp
# (what begins a scene's mark and a line it commented out). task says what
# the program does: "found", each scene recorded (ENVIRON["record"]) or
# found in the file, whether its binding is there, and each line recorded
# as taken that is gone; "bind", the file with each line of the ranges
# (ENVIRON["ranges"], first and last, split by blanks) commented out as
# taken, a mark of the scene's taken away, and ENVIRON["block"] at its top;
# "taken", those lines for the record; "unbind", the file without scene's
# binding and mark, and with what it took given back. The file is printed
# ending as it did, with or without a newline (open).

function trim(s) {sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s}
# The scene whose key runs a command, or 0.
function scene_of(s) {
    s = trim(s)
    if (index(s, helper " ") != 1)
        return 0
    s = substr(s, length(helper) + 2)
    return s ~ /^[0-9]+$/ ? s + 0 : 0
}
# The lines of the output, kept until its end.
function emit(s) {o[++no] = s}
function flush(    i) {for (i = 1; i <= no; i++) printf (i < no || !open) ? "%s\n" : "%s", o[i]}

# What each line l[i] is, once all are read: kind "mark", a scene's mark;
# "taken", a line it commented out, taken[i] being the line; "ours", a
# line of its binding, which binding(i, t) marks with binds(), found by
# its command, and returns the last line it took; which, the scene.
# Scenes whose binding is there are in intact.
function classify(    i, t, s) {
    for (i = 1; i <= nl; i++) {
        t = trim(l[i])
        if (index(t, markp " ") == 1 && substr(t, length(markp) + 2) ~ /^[0-9]+$/) {
            kind[i] = "mark"
            which[i] = substr(t, length(markp) + 2) + 0
            continue
        }
        # An editor may have taken the blank after the colon off a blank
        # line commented out.
        if (index(t, takenp " ") == 1 && match(substr(t, length(takenp) + 2), /^[0-9]+:( |$)/)) {
            s = l[i]
            sub(/^[ \t]+/, "", s)
            s = substr(s, length(takenp) + 2)
            kind[i] = "taken"
            which[i] = substr(s, 1, index(s, ":") - 1) + 0
            taken[i] = substr(s, index(s, ":") + 2)
            continue
        }
        i = binding(i, t)
    }
}
# Lines FIRST to LAST, scene SC's binding.
function binds(first, last, sc,    k) {
    intact[sc] = 1
    for (k = first; k <= last; k++) {
        kind[k] = "ours"
        which[k] = sc
    }
}

task == "found" || task == "unbind" {l[++nl] = $0}
task == "found" {next}
END {
    if (task == "found") {
        classify()
        n = split(ENVIRON["record"], r, "\n")
        for (k = 1; k <= n; k++) {
            if (r[k] ~ /^scene [0-9]+$/)
                seen[substr(r[k], 7) + 0] = 1
            else if (match(r[k], /^taken [0-9]+ /)) {
                wanted[++wants] = substr(r[k], RSTART + 6, RLENGTH - 7) + 0
                line[wants] = substr(r[k], RLENGTH + 1)
            }
        }
        for (i = 1; i <= nl; i++) {
            if (kind[i] != "")
                seen[which[i]] = 1
            if (kind[i] == "taken")
                have[which[i], trim(taken[i])]++
        }
        for (sc in seen)
            print "scene", sc, (sc in intact) ? "intact" : "gone"
        for (k = 1; k <= wants; k++) {
            if (have[wanted[k], trim(line[k])]-- <= 0)
                print "missing", wanted[k], line[k]
        }
    }
}

BEGIN {
    if (task == "bind" || task == "taken") {
        block = ENVIRON["block"]
        n = split(ENVIRON["ranges"], r, /[ \n]/)
        for (i = 1; i < n; i += 2)
            for (j = r[i]; j <= r[i + 1]; j++)
                out[j] = 1
    }
}
task == "taken" {if (NR in out) print "taken " scene " " $0; next}
task == "bind" && NR == 1 {emit(block)}
task == "bind" && trim($0) == markp " " scene {next}
task == "bind" {emit((NR in out ? takenp " " scene ": " : "") $0)}
END {
    if (task == "bind" && !NR)
        emit(block)
}

END {
    if (task == "unbind") {
        classify()
        for (i = 1; i <= nl; i++) {
            if (kind[i] == "ours" && which[i] == scene || kind[i] == "mark" && which[i] == scene)
                continue
            if (kind[i] == "taken" && which[i] == scene)
                emit(taken[i])
            else
                emit(l[i])
        }
    }
    flush()
}
