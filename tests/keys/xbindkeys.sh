# shellcheck shell=bash disable=SC2034,SC2154
# xbindkeys: an X11 hotkey daemon, under Xvfb, run as nobody, since
# korvu-scene-keys will not run as root; -n keeps it in the foreground,
# for its pid. xbindkeys will not start without its file, so a fresh user
# has its stock one, as xbindkeys --defaults makes it. The user's own is
# that with their own Super+F1, their Super+Shift+F1 as a mask and
# keycode, and Super+F2 with comments after both lines, and ends without a
# newline. Sourced by keys.sh, whose helpers it uses.
x11=1
as_nobody=1

requires()
{
    needs xbindkeys xbindkeys
}

xbindkeys_file()
{
    echo "$home/.xbindkeysrc"
}

# Whether xbindkeys has its handler for SIGHUP, without which the signal
# that rereads its file would end it.
# shellcheck disable=SC2317 # called through await
xbindkeys_catches_hup()
{
    local caught
    caught=$(awk '/^SigCgt:/ {print $2}' "/proc/$desktop_pid/status")
    [[ -n $caught ]] && ((0x$caught & 1))
}

start_desktop()
{
    local file
    file=$(xbindkeys_file)
    xbindkeys --defaults >"$file"
    if [[ $1 == own ]]; then
        printf '%s\n' "\"$own_command\"" "  Mod4 + F1" "\"touch $out/shifted\"" "m:0x41 + c:67" \
            "\"touch $out/two\" # theirs" "  mod4+F2 # two" >>"$file"
        printf '# no newline at the end' >>"$file"
    fi
    chown -R nobody "$home"
    "${session[@]}" xbindkeys -n >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await xbindkeys_catches_hup || { fail "xbindkeys did not start"; return 1; }
}

# The file as it is, its end too, and what else is in the home.
settings()
{
    cat "$(xbindkeys_file)" 2>/dev/null || echo "(no file)"
    echo "[end]"
    (cd "$home" && find . 2>/dev/null | sort)
}

check_desktop()
{
    local why
    case $1 in
    own)
        [[ ! -e $out/shifted ]] || fail "$desktop ($1): the user's own Super+Shift+F1 fired beside scene 13"
        [[ ! -e $out/two ]] || fail "$desktop ($1): the user's own Super+F2 fired beside scene 2"
        grep -q "^Super+Shift+F1: taken from \"touch $out/shifted\" on m:0x41 + c:67 in " <<<"$said" ||
            fail "$desktop ($1): korvu-scene-keys did not say it took Super+Shift+F1: $said"
        ;;
    fresh)
        # Where xbindkeys would read Scheme instead, it changes nothing.
        settings >"$out/reached"
        echo '(xbindkey (quote (mod4 F4)) "true")' >"$home/.xbindkeysrc.scm"
        why=$("${session[@]}" "$keys" 4 2>&1) &&
            fail "$desktop ($1): korvu-scene-keys, with a Scheme file, succeeded: $why"
        [[ $why == "korvu-scene-keys: xbindkeys: it reads $home/.xbindkeysrc.scm, in Scheme, in place of "*": nothing changed" ]] ||
            fail "$desktop ($1): korvu-scene-keys, with a Scheme file, said: $why"
        rm -f "$home/.xbindkeysrc.scm"
        same "$desktop ($1): the settings after a run with a Scheme file" "$(cat "$out/reached")" "$(settings)"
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

# Bound, then reformatted by an editor: blank lines gone, every line, the
# marks too, indented two more, scene 1's binding moved to the end with a
# blank line after its mark, scene 3's binding deleted but its mark left,
# and the user's Super+Shift+F1, commented out, deleted. A new run and
# --remove find every binding and every line taken wherever they stand,
# and say what has gone.
reformatted()
{
    local file expected
    file=$(xbindkeys_file)
    cp "$file" "$out/unbound"
    said=$(keys_run 1-3 13) || fail "$desktop ($1): korvu-scene-keys 1-3 13, to reformat: status $?: $said"
    awk '
        /^# korvu-scene-keys: scene 1$/ {moved = "  " $0 "\n"; getline; moved = moved "\n  " $0; getline; moved = moved "\n  " $0; next}
        /^# korvu-scene-keys: scene 3$/ {print "  " $0; getline; getline; next}
        /^#korvu-scene-keys, taken for scene 13: / {next}
        /^$/ {next}
        {print "  " $0}
        END {print "\n" moved}' "$file" >"$out/reformatted"
    cat "$out/reformatted" >"$file"
    said=$(keys_run 1-3 13) || fail "$desktop ($1): korvu-scene-keys 1-3 13, reformatted: status $?: $said"
    said "Super+F1: scene 1, as before"
    said "Super+F3: the binding of scene 3 is gone from $file"
    said "Super+F3: scene 3"
    press_until_answered F1 || fail "$desktop ($1): Super+F1, its binding moved, never sent scene 1"
    press_until_answered F3 || fail "$desktop ($1): Super+F3, bound again, never sent scene 3"
    expected=$(unformatted "$out/unbound")
    if [[ $1 == own ]]; then
        said "Super+Shift+F1: '\"touch $out/shifted\"', a line of yours commented out in $file, is gone from it: it cannot be given back"
        expected=$(grep -vxF -e "\"touch $out/shifted\"" -e "m:0x41 + c:67" <<<"$expected")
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
    file=$(xbindkeys_file)
    dotfiles=$home/dotfiles
    mkdir "$dotfiles"
    mv "$file" "$dotfiles/xbindkeysrc"
    ln -s dotfiles/xbindkeysrc "$file"
    chown -h nobody "$dotfiles" "$dotfiles/xbindkeysrc" "$file"
    cp "$dotfiles/xbindkeysrc" "$out/linked"
    said=$(keys_run 1 13) || fail "$desktop ($1): korvu-scene-keys 1 13, linked: status $?: $said"
    [[ -L $file ]] || fail "$desktop ($1): the symbolic link became a file"
    grep -q '/scene-key 1"$' "$dotfiles/xbindkeysrc" || fail "$desktop ($1): the linked file does not bind scene 1"
    press_until_answered F1 || fail "$desktop ($1): Super+F1, bound through the link, never sent scene 1"
    said=$(keys_run --remove) || fail "$desktop ($1): korvu-scene-keys --remove, linked: status $?: $said"
    same "$desktop ($1): where the link leads after --remove" dotfiles/xbindkeysrc "$(readlink "$file")"
    cmp -s "$out/linked" "$dotfiles/xbindkeysrc" ||
        fail "$desktop ($1): the linked file after --remove: $(diff "$out/linked" "$dotfiles/xbindkeysrc")"
    same "$desktop ($1): beside the link and the file it leads to, after --remove" \
        $'.xbindkeysrc\nxbindkeysrc' "$(find "$home" "$dotfiles" -maxdepth 1 -name '*xbindkeysrc*' -printf '%f\n')"
    same "$desktop ($1): what is kept after --remove, linked" "" "$(kept_files)"
    rm "$file"
    mv "$dotfiles/xbindkeysrc" "$file"
    rmdir "$dotfiles"
}
