#!/usr/bin/env bash
# korvu-scene-keys as a process, installed as a user installs it, with
# desktops of the test's own in place of the real ones: a wrong argument
# refused with one line and the usage, changing nothing; the scenes asked
# bound once each, a second run changing nothing, other scenes giving back
# what is no longer asked, --remove taking all back; a session that names
# no desktop it knows, or two, or one it cannot reach, refused with one
# line, changing nothing; root refused; an install under a path that a
# desktop's settings could not hold refused. Each real desktop found by the
# name its session gives, and, with nothing of it running, refused. Then the helper each key runs,
# on a loopback of its own: silent while korvu listens, one notification
# when nothing listens, and one when the send fails, with loopback down. The diagnostics are
# the manual's. Runs as nobody where run as root.
# Usage: keys_cli.sh BUILD-DIR MANUAL ISOLATED RECORDER
set -u
build=$1
manual=$2
isolated=$3
recorder=$4
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

phase=${KORVU_KEYS_PHASE-}
if [[ -z $phase ]]; then
    why=$("$isolated" --own-loopback true 2>&1) || skip "$why: the send cannot be made to fail"
    chmod 755 "$scratch"
    for prefix in "$scratch/usr" "$scratch/a b/usr" "$scratch/real/usr"; do
        cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
            { cat "$scratch/install.log" >&2; fail "cmake --install --prefix $prefix"; finish; }
    done
    # Its own desktops alone, one named Fake, one Other, which record what
    # they are asked in the home's calls file.
    keys_dir=$scratch/usr/share/korvu-scene/keys
    rm -f "$keys_dir"/*.sh
    for name in Fake Other; do
        cat >"$keys_dir/${name,,}.sh" <<END
# shellcheck shell=sh
desktop=$name
named() { session_names $name; }
running() { false; }
ready()
{
    [ -z "\${FAKE_UNREACHABLE-}" ] || { why="no session here"; return 1; }
}
bound() { cat "\$HOME/bound" 2>/dev/null; }
bind_scene()
{
    echo "bind \$1 \$(key_name "\$1") \$(key_command "\$1")" >>"\$HOME/calls"
    echo "\$1" >>"\$HOME/bound"
}
unbind_scene()
{
    echo "unbind \$1" >>"\$HOME/calls"
    grep -vx "\$1" "\$HOME/bound" >"\$HOME/bound.new"
    mv "\$HOME/bound.new" "\$HOME/bound"
}
apply() { echo "apply" >>"\$HOME/calls"; }
END
    done
    KORVU_KEYS_PHASE=inside KORVU_KEYS_PREFIX=$scratch "$isolated" --own-loopback bash "$0" "$@" ||
        fail "inside"
    finish
fi

prefix=$KORVU_KEYS_PREFIX/usr
keys=$prefix/bin/korvu-scene-keys
helper=$prefix/libexec/korvu-scene/scene-key
chmod 755 "$scratch"
home=$scratch/home
mkdir -m 777 "$home"
as=()
((EUID == 0)) && as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
diagnostics=$(sed -n '/^\.Sh DIAGNOSTICS/,/^\.Sh /p' "$manual")

# Runs korvu-scene-keys as the performer, in a session that names DESKTOP.
# Usage: keys_run DESKTOP ARG...
keys_run()
{
    local desktop=$1
    shift
    "${as[@]}" env -i HOME="$home" PATH=/usr/bin:/bin XDG_CURRENT_DESKTOP="$desktop" \
        ${FAKE_UNREACHABLE:+FAKE_UNREACHABLE=1} "$keys" "$@" 2>&1
}

# Checks that a run was refused: status 1, the first line FIRST, the usage
# after it where USAGE is 1 (the usage alone where FIRST is empty), and
# nothing asked of the desktop.
# Usage: refused WHAT FIRST USAGE STATUS SAID
refused()
{
    local what=$1 first=$2 usage=$3 status=$4 said=$5 want
    want=$first
    ((usage)) && want+=$'\n'"$(keys_run Fake 2>&1)"
    [[ -z $first ]] && want=$(keys_run Fake 2>&1)
    same "$what: status" 1 "$status"
    same "$what: said" "$want" "$said"
    [[ ! -e $home/calls ]] || fail "$what: the desktop was asked: $(cat "$home/calls")"
}

# Whether the manual's DIAGNOSTICS have LINE. Usage: documented LINE
documented()
{
    grep -qxF ".It $1" <<<"$diagnostics" || fail "DIAGNOSTICS lacks the line [$1]"
}

# The usage: two lines, the second --remove.
usage=$(keys_run Fake)
same "no argument: status" 1 "$?"
[[ $(sed -n 1p <<<"$usage") == "usage: korvu-scene-keys SCENE..."* &&
    $(sed -n 2p <<<"$usage") == *"korvu-scene-keys --remove" ]] || fail "the usage: $usage"

for arg in 0 21 1-21 3-2 x 1- -1 --help 1-2-3 '' ' 3' 3x 100 1.5 '٣'; do
    said=$(keys_run Fake "$arg")
    refused "'$arg'" "korvu-scene-keys: '$arg' is not a scene: a number from 1 to 20, or a range such as 1-8" 1 \
        "$?" "$said"
done
for wrong in x --remove; do
    said=$(keys_run Fake 1 "$wrong" 2)
    refused "'$wrong' among right ones" \
        "korvu-scene-keys: '$wrong' is not a scene: a number from 1 to 20, or a range such as 1-8" 1 "$?" "$said"
done
documented "korvu-scene-keys: 'arg' is not a scene: a number from 1 to 20, or a range such as 1-8"
for args in "--remove 1" "--remove --remove"; do
    # shellcheck disable=SC2086 # one argument a word
    said=$(keys_run Fake $args)
    refused "$args" "" 0 "$?" "$said"
done

# The scenes, each once, in order; the keys they go on, and what runs.
said=$(keys_run Fake 3 01-02 13 3 20)
same "1-3 13 20: status" 0 "$?"
same "1-3 13 20: said" "Super+F1: scene 1
Super+F2: scene 2
Super+F3: scene 3
Super+Shift+F1: scene 13
Super+Shift+F8: scene 20" "$said"
same "1-3 13 20: asked" "bind 1 Super+F1 $helper 1
bind 2 Super+F2 $helper 2
bind 3 Super+F3 $helper 3
bind 13 Super+Shift+F1 $helper 13
bind 20 Super+Shift+F8 $helper 20
apply" "$(cat "$home/calls")"
rm "$home/calls"
said=$(keys_run Fake 1-3 13 20)
same "again: said" "Super+F1: scene 1, as before
Super+F2: scene 2, as before
Super+F3: scene 3, as before
Super+Shift+F1: scene 13, as before
Super+Shift+F8: scene 20, as before" "$said"
same "again: asked" apply "$(cat "$home/calls")"
rm "$home/calls"
said=$(keys_run Fake 2 12 13)
same "other scenes: said" "Super+F1: scene 1 taken off
Super+F3: scene 3 taken off
Super+Shift+F8: scene 20 taken off
Super+F2: scene 2, as before
Super+F12: scene 12
Super+Shift+F1: scene 13, as before" "$said"
same "other scenes: asked" "unbind 1
unbind 3
unbind 20
bind 12 Super+F12 $helper 12
apply" "$(cat "$home/calls")"
rm "$home/calls"
said=$(keys_run Fake --remove)
same "--remove: status" 0 "$?"
same "--remove: said" "Super+F2: scene 2 taken off
Super+F12: scene 12 taken off
Super+Shift+F1: scene 13 taken off" "$said"
same "--remove: bound after" "" "$(cat "$home/bound")"
rm "$home/calls"
same "--remove, with nothing bound" "Fake: no key of korvu-scene-keys's to take back" "$(keys_run Fake --remove)"
rm "$home/calls"

# Which desktop: none it knows, two, one it cannot reach.
for session in "" "Nothing:Else"; do
    said=$(keys_run "$session" 1)
    refused "a session named [$session]" "korvu-scene-keys: cannot tell which desktop runs this session (XDG_CURRENT_DESKTOP is '$session', and no window manager or hotkey daemon that it knows runs as you here): nothing changed" 0 "$?" "$said"
done
said=$(keys_run Fake:Other 1)
refused "two desktops" "korvu-scene-keys: cannot tell which desktop to bind: Fake, Other all run this session: nothing changed" 0 "$?" "$said"
said=$(FAKE_UNREACHABLE=1 keys_run Other 1)
refused "a session it cannot reach" "korvu-scene-keys: Other: no session here: nothing changed" 0 "$?" "$said"
if ((EUID == 0)); then
    said=$(env -i HOME="$home" XDG_CURRENT_DESKTOP=Fake "$keys" 1 2>&1)
    refused "root" "korvu-scene-keys: run it as the performer, in a terminal of the graphical session, not as root" 0 "$?" "$said"
    documented "$said"
fi
said=$("${as[@]}" env -i HOME="$home" XDG_CURRENT_DESKTOP=Fake "$KORVU_KEYS_PREFIX/a b/usr/bin/korvu-scene-keys" 1 2>&1)
refused "a path with a blank" "korvu-scene-keys: installed under '$KORVU_KEYS_PREFIX/a b/usr/libexec/korvu-scene/scene-key', a path a desktop's settings cannot hold as it is: install it under a plain path" 0 "$?" "$said"

# The real desktops, each found by the name its session gives, and none of
# them reached, as none runs here: each says so, and changes nothing.
for row in GNOME:GNOME GNOME-Flashback:GNOME:GNOME ubuntu:GNOME:GNOME "KDE:KDE Plasma" XFCE:Xfce \
    MATE:MATE X-Cinnamon:Cinnamon LXQt:LXQt LXDE:LXDE LXDE-pi-x:LXDE LXDE-pi-labwc:labwc \
    labwc:wlroots:labwc LXDE-pi-wayfire:Wayfire Wayfire:Wayfire sway:sway i3:i3; do
    session=${row%:*}
    rm -rf "$home" && mkdir -m 777 "$home"
    said=$("${as[@]}" env -i HOME="$home" PATH=/usr/bin:/bin XDG_CURRENT_DESKTOP="$session" \
        "$KORVU_KEYS_PREFIX/real/usr/bin/korvu-scene-keys" 1 2>&1)
    status=$?
    [[ $status == 1 && $said == "korvu-scene-keys: ${row##*:}: "*": nothing changed" && $said != *$'\n'* ]] ||
        fail "a session named $session, with nothing running: status $status, said [$said]"
    same "a session named $session, with nothing running: the home" "" "$(cd "$home" && find . -mindepth 1)"
done

# The helper: what a key runs, with a stand-in notify-send.
mkdir "$scratch/bin"
cat >"$scratch/bin/notify-send" <<END
#!/bin/sh
printf '%s\n' "\$*" >>$scratch/notified
END
chmod 755 "$scratch/bin/notify-send"
# Runs it, through PREFIX where given, and prints what it notified.
# Usage: key SCENE [PREFIX...]
key()
{
    local scene=$1
    shift
    rm -f "$scratch/notified"
    PATH=$scratch/bin:$PATH "$@" "$helper" "$scene" || fail "scene-key $scene: status $?"
    cat "$scratch/notified" 2>/dev/null
}
"$recorder" >"$scratch/arrived" &
recording=$!
for ((i = 0; i < 200; i++)); do
    grep -q '^listening$' "$scratch/arrived" && break
    sleep 0.1
done
same "scene-key 7, korvu listening: notified" "" "$(key 7)"
kill "$recording"
wait "$recording"
same "scene-key 7, korvu listening: arrived" $'listening\n7' "$(cat "$scratch/arrived")"
same "scene-key 8, nobody listening" \
    "--app-name=korvu-scene Scene 8 reached nobody Nothing listens on UDP port 4444 of this machine: is korvu running?" \
    "$(key 8)"
notified=$(key 9 "$isolated" --no-loopback)
[[ $notified == "--app-name=korvu-scene Scene 9 was not sent Could not send scene 9: "* && $notified != *$'\n'* ]] ||
    fail "scene-key 9, the send failing: notified [$notified]"

finish
