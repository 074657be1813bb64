# shellcheck shell=bash disable=SC2034,SC2154
# sxhkd: an X11 hotkey daemon, under Xvfb, run as nobody, since
# korvu-scene-keys will not run as root. sxhkd will not start without its
# file, so even a fresh user has one: it holds a key of the test's own,
# Super+F12. sxhkd acts on a reload asked before its loop began only after
# the next key it has grabbed, and where the kernel does not say what a
# process waits in, that loop cannot be seen: that key is pressed until it
# answers before anything else. The user's own file binds Super+F1 as
# sxhkd reads it, Super+Shift+F1 in another form, and Super+F2 with
# Super+F11 in one {...} sequence, and ends without a newline; an extra
# file on sxhkd's command line binds Super+F3. Sourced by keys.sh, whose
# helpers it uses.
x11=1
as_nobody=1

requires()
{
    needs sxhkd sxhkd
}

sxhkd_file()
{
    echo "$home/.config/sxhkd/sxhkdrc"
}

start_desktop()
{
    local file extra=()
    file=$(sxhkd_file)
    mkdir -p "${file%/*}"
    printf '# the test'\''s own\nsuper + F12\n    touch %s/ready\n' "$out" >"$file"
    if [[ $1 == own ]]; then
        printf '%s\n' "super+F1" "	$own_command" "" "mod4 + shift +  ~F1" "  touch $out/shifted" \
            "super + {F2,F11}" "    touch $out/sequence{2,11}" >>"$file"
        printf '# no newline at the end' >>"$file"
        printf 'super + F3\n    touch %s/extra\n' "$out" >"$out/extra-sxhkdrc"
        extra=("$out/extra-sxhkdrc")
    fi
    chown -R nobody "$home"
    "${session[@]}" sxhkd "${extra[@]}" >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    press_until F12 test -e "$out/ready" || { fail "sxhkd never ran a key of its own"; return 1; }
    rm -f "$out/ready"
}

# The file as it is, its end too, and what else is in its directory.
settings()
{
    cat "$(sxhkd_file)" 2>/dev/null || echo "(no file)"
    echo "[end]"
    (cd "$home" && find .config .local 2>/dev/null | sort)
}

check_desktop()
{
    local why
    case $1 in
    own)
        [[ ! -e $out/shifted ]] || fail "$desktop ($1): the user's own Super+Shift+F1 fired beside scene 13"
        [[ ! -e $out/sequence2 ]] || fail "$desktop ($1): the user's own Super+F2 fired beside scene 2"
        [[ ! -e $out/extra ]] || fail "$desktop ($1): the extra file's Super+F3 fired beside scene 3"
        grep -q "^Super+F3: taken from 'super + F3' in $out/extra-sxhkdrc, which sxhkd reads after " <<<"$said" ||
            fail "$desktop ($1): korvu-scene-keys did not say it took Super+F3 from the extra file: $said"
        press_until F11 test -e "$out/sequence11" ||
            fail "$desktop ($1): the user's Super+F11, in one sequence with Super+F2, no longer fires"
        grep -q "^Super+F2: taken from 'super + {F2,F11}' in .*, which keeps its other keys" <<<"$said" ||
            fail "$desktop ($1): korvu-scene-keys did not say how it took Super+F2: $said"
        grep -qxF "#korvu-scene-keys, taken for scene 13: mod4 + shift +  ~F1" "$(sxhkd_file)" ||
            fail "$desktop ($1): the user's Super+Shift+F1 is not marked as taken: $(cat "$(sxhkd_file)")"
        ;;
    fresh)
        # On another display, nothing it knows runs: it changes nothing.
        settings >"$out/reached"
        why=$("${session[@]}" DISPLAY=:999 "$keys" 4 2>&1) &&
            fail "$desktop ($1): korvu-scene-keys, on a display with no sxhkd, succeeded: $why"
        [[ $why == "korvu-scene-keys: cannot tell which desktop runs this session "*": nothing changed" ]] ||
            fail "$desktop ($1): korvu-scene-keys, on a display with no sxhkd, said: $why"
        same "$desktop ($1): the settings after a run on another display" "$(cat "$out/reached")" "$(settings)"
        ;;
    esac
}

# The file without what an editor may change in it: the indentation, and
# blank lines.
unformatted()
{
    awk '{sub(/^[ \t]+/, "")} NF' "$@"
}

# From the settings before: the driver's last run may have left scenes
# bound.
extra_checks()
{
    said=$(keys_run --remove) || fail "$desktop ($1): korvu-scene-keys --remove, before the checks: $said"
    same "$desktop ($1): the settings before the checks" "$(cat "$out/before")" "$(settings)"
    reformatted "$1"
    linked "$1"
}

# Bound, then reformatted by an editor: blank lines gone, commands indented
# otherwise, blanks at the ends of lines taken off, scene 1's binding moved
# to the end with a blank line after its mark, scene 3's binding deleted but its mark left, and the user's
# Super+Shift+F1, commented out, deleted. A new run and --remove find every
# binding and every line taken wherever they stand, and say what has gone.
reformatted()
{
    local file expected
    file=$(sxhkd_file)
    # A blank line between the user's Super+F1 and its command, which
    # sxhkd passes over, is commented out with them.
    sed 's/^super+F1$/&\n/' "$file" >"$out/spaced"
    cat "$out/spaced" >"$file"
    cp "$file" "$out/unbound"
    said=$(keys_run 1-3 13) || fail "$desktop ($1): korvu-scene-keys 1-3 13, to reformat: status $?: $said"
    awk '
        /^# korvu-scene-keys: scene 1$/ {moved = $0 "\n"; getline; moved = moved "\n" $0; getline; moved = moved "\n" $0; next}
        /^# korvu-scene-keys: scene 3$/ {print; getline; getline; next}
        /^#korvu-scene-keys, taken for scene 13: / {next}
        /^$/ {next}
        {sub(/^[ \t]+/, "        "); sub(/[ \t]+$/, ""); print}
        END {sub(/\n[ \t]+/, "\n    ", moved); print "\n" moved}' "$file" >"$out/reformatted"
    cat "$out/reformatted" >"$file"
    said=$(keys_run 1-3 13) || fail "$desktop ($1): korvu-scene-keys 1-3 13, reformatted: status $?: $said"
    said "Super+F1: scene 1, as before"
    said "Super+F3: the binding of scene 3 is gone from $file"
    said "Super+F3: scene 3"
    press_until_answered F1 || fail "$desktop ($1): Super+F1, its binding moved, never sent scene 1"
    press_until_answered F3 || fail "$desktop ($1): Super+F3, bound again, never sent scene 3"
    expected=$(unformatted "$out/unbound")
    if [[ $1 == own ]]; then
        said "Super+Shift+F1: 'mod4 + shift +  ~F1', a line of yours commented out in $file, is gone from it: it cannot be given back"
        expected=$(grep -vxF -e "mod4 + shift +  ~F1" -e "touch $out/shifted" <<<"$expected")
    fi
    said=$(keys_run --remove) || fail "$desktop ($1): korvu-scene-keys --remove, reformatted: status $?: $said"
    if [[ $1 == own ]]; then
        said "Super+F1: given back to the binding of yours in $file"
        press_until F1 test -e "$out/own" || fail "$desktop ($1): the user's own Super+F1 never fired after --remove"
        rm -f "$out/own"
    fi
    same "$desktop ($1): the reformatted file after --remove, against the file before, unformatted" "$expected" \
        "$(unformatted "$file")"
    same "$desktop ($1): what is kept after --remove, reformatted" "" "$(kept_files)"
    cat "$out/unbound" >"$file"
}

# The file as a symbolic link into a dotfiles folder: the scenes are bound
# in the file it leads to, the link stays, and --remove gives that file
# back byte for byte, leaving nothing beside either.
linked()
{
    local file dotfiles
    file=$(sxhkd_file)
    dotfiles=$home/dotfiles
    mkdir "$dotfiles"
    mv "$file" "$dotfiles/sxhkdrc"
    ln -s ../../dotfiles/sxhkdrc "$file"
    chown -h nobody "$dotfiles" "$dotfiles/sxhkdrc" "$file"
    cp "$dotfiles/sxhkdrc" "$out/linked"
    said=$(keys_run 1 13) || fail "$desktop ($1): korvu-scene-keys 1 13, linked: status $?: $said"
    [[ -L $file ]] || fail "$desktop ($1): the symbolic link became a file"
    grep -q '/scene-key 1$' "$dotfiles/sxhkdrc" || fail "$desktop ($1): the linked file does not bind scene 1"
    press_until_answered F1 || fail "$desktop ($1): Super+F1, bound through the link, never sent scene 1"
    said=$(keys_run --remove) || fail "$desktop ($1): korvu-scene-keys --remove, linked: status $?: $said"
    same "$desktop ($1): where the link leads after --remove" ../../dotfiles/sxhkdrc "$(readlink "$file")"
    cmp -s "$out/linked" "$dotfiles/sxhkdrc" ||
        fail "$desktop ($1): the linked file after --remove: $(diff "$out/linked" "$dotfiles/sxhkdrc")"
    same "$desktop ($1): beside the link and the file it leads to, after --remove" \
        $'sxhkdrc\nsxhkdrc' "$(find "${file%/*}" "$dotfiles" -mindepth 1 -printf '%f\n')"
    same "$desktop ($1): what is kept after --remove, linked" "" "$(kept_files)"
    rm "$file"
    mv "$dotfiles/sxhkdrc" "$file"
    rmdir "$dotfiles"
}
