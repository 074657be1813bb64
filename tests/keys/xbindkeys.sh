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

hotkey_file()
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
    file=$(hotkey_file)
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
    cat "$(hotkey_file)" 2>/dev/null || echo "(no file)"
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

# shellcheck source=../keys_hotkey_file.sh
source "${BASH_SOURCE[0]%/*}/../keys_hotkey_file.sh"
scene_one='/scene-key 1"$'

# Blank lines gone, every line, the marks too, indented two more, beside
# what keys_hotkey_file.sh says.
editor_reformat()
{
    awk '
        /^# korvu-scene-keys: scene 1$/ {moved = "  " $0 "\n"; getline; moved = moved "\n  " $0; getline; moved = moved "\n  " $0; next}
        /^# korvu-scene-keys: scene 3$/ {print "  " $0; getline; getline; next}
        /^#korvu-scene-keys, taken for scene 13: / {next}
        /^$/ {next}
        {print "  " $0}
        END {print "\n" moved}'
}

own_shifted()
{
    printf '%s\n' "\"touch $out/shifted\"" "m:0x41 + c:67"
}

beside_link()
{
    find "${1%/*}" "$2" -maxdepth 1 -name '*xbindkeysrc*' -printf '%f\n'
}
