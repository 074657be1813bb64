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

hotkey_file()
{
    echo "$home/.config/sxhkd/sxhkdrc"
}

start_desktop()
{
    local file extra=()
    file=$(hotkey_file)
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
    cat "$(hotkey_file)" 2>/dev/null || echo "(no file)"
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
        grep -qxF "#korvu-scene-keys, taken for scene 13: mod4 + shift +  ~F1" "$(hotkey_file)" ||
            fail "$desktop ($1): the user's Super+Shift+F1 is not marked as taken: $(cat "$(hotkey_file)")"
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

# shellcheck source=../keys_hotkey_file.sh
source "${BASH_SOURCE[0]%/*}/../keys_hotkey_file.sh"
scene_one='/scene-key 1$'

# A blank line between the user's Super+F1 and its command, which sxhkd
# passes over, is commented out with them.
before_reformatted()
{
    local file
    file=$(hotkey_file)
    sed 's/^super+F1$/&\n/' "$file" >"$out/spaced"
    cat "$out/spaced" >"$file"
}

# Blank lines gone, commands indented otherwise, blanks at the ends of
# lines taken off, beside what keys_hotkey_file.sh says.
editor_reformat()
{
    awk '
        /^# korvu-scene-keys: scene 1$/ {moved = $0 "\n"; getline; moved = moved "\n" $0; getline; moved = moved "\n" $0; next}
        /^# korvu-scene-keys: scene 3$/ {print; getline; getline; next}
        /^#korvu-scene-keys, taken for scene 13: / {next}
        /^$/ {next}
        {sub(/^[ \t]+/, "        "); sub(/[ \t]+$/, ""); print}
        END {sub(/\n[ \t]+/, "\n    ", moved); print "\n" moved}'
}

own_shifted()
{
    printf '%s\n' "mod4 + shift +  ~F1" "touch $out/shifted"
}

beside_link()
{
    find "${1%/*}" "$2" -mindepth 1 -printf '%f\n'
}
