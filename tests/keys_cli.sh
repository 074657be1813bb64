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
# Usage: keys_cli.sh BUILD-DIR MANUAL ISOLATED RECORDER HOLD-UDP REFUSE-NETLINK
set -u
build=$1
manual=$2
isolated=$3
recorder=$4
hold_udp=$5
refuse_netlink=$6
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

phase=${KORVU_KEYS_PHASE-}
if [[ -z $phase ]]; then
    why=$("$isolated" --own-loopback true 2>&1) || skip "$why: the send cannot be made to fail"
    chmod 755 "$scratch"
    for prefix in "$scratch/usr" "$scratch/a b/usr" "$scratch/real/usr" "$scratch/größe/usr"; do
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
# Its settings: a file of the user's, a line a scene; its record, a line
# a scene in the state directory.
conf=\${FAKE_CONF:-\$HOME/fake.conf}
bound() { sed -n 's/^scene //p' "\$conf" 2>/dev/null; }
bind_scene()
{
    echo "bind \$1 \$(key_name "\$1") \$(key_command "\$1")" >>"\$HOME/calls"
    [ -z "\${FAKE_SLOW-}" ] || sleep "\$FAKE_SLOW"
    record=\$(state_dir)/fake && echo "\$1" | append_file "\$record" || return
    echo "scene \$1" | append_file "\$conf"
}
unbind_scene()
{
    echo "unbind \$1" >>"\$HOME/calls"
    grep -vx "scene \$1" "\$conf" | replace_file "\$conf" || return
    [ -s "\$conf" ] || remove_file "\$conf" || return
    record=\$(state_dir)/fake && grep -vx "\$1" "\$record" | replace_file "\$record" && state_tidy "\$record"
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
    keys_command "$1"
    shift
    "${command[@]}" "$@" 2>&1
}

# The command that runs it so, in the array command. Usage: keys_command DESKTOP
keys_command()
{
    command=("${as[@]}" env -i HOME="$home" PATH="${FAKE_PATH:-/usr/bin:/bin}" XDG_CURRENT_DESKTOP="$1"
        ${FAKE_UNREACHABLE:+FAKE_UNREACHABLE=1} ${FAKE_CONF:+FAKE_CONF="$FAKE_CONF"}
        ${FAKE_SLOW:+FAKE_SLOW="$FAKE_SLOW"}
        ${KORVU_CUT_AT:+KORVU_CUT_AT="$KORVU_CUT_AT" KORVU_CUT_COUNT="$KORVU_CUT_COUNT"} "$keys")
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
same "--remove: the home after" "./calls" "$(cd "$home" && find . -mindepth 1)"
rm "$home/calls"
same "--remove, with nothing bound" "Fake: no key of korvu-scene-keys's to take back" "$(keys_run Fake --remove)"
rm "$home/calls"

# --- Each run whole, or nothing changed ---

# No desktop's file writes on its own: every change goes through the core,
# which makes it whole and journals it first. A redirection into a path
# held in a variable, or a program that writes files at the start of a
# command, is one; a comment, or a message that names such a command, is
# not. Awk programs print to their standard output or to a descriptor they
# are given.
writes=$(grep -nE '(^|[^0-9&>])>>?[[:space:]]*("\$|\$[A-Za-z_{(])|(^|[;|&({]|\bthen|\bdo|\belse)[[:space:]]*(mv|rm|cp|mkdir|rmdir|ln|touch|tee|truncate)[[:space:]]' \
    "$(dirname "$0")"/../src/keys/*.sh | grep -vE '^[^:]+:[0-9]+:[[:space:]]*(#|why=)')
same "what the desktops' files write on their own" "" "$writes"

# The home as the performer's settings: each path, its mode and where a
# link leads, and what each file holds; the calls the desktop logs left
# out.
home_now()
{
    (cd "$home" && find . -mindepth 1 ! -name calls -printf '%M %p %l\n' | sort &&
        find . -type f ! -name calls ! -name filler | sort | while read -r file; do echo "== $file" && cat "$file"; done)
}

# A home whose settings file holds a line of the performer's, at CONF
# (fake.conf), with mode 640; as the performer's own, where run as root.
# Usage: fresh_home [CONF]
fresh_home()
{
    local conf=${1-fake.conf}
    rm -rf "$home" && mkdir -m 777 "$home"
    mkdir -p "$home/$(dirname "$conf")"
    echo mine >"$home/$conf"
    chmod 640 "$home/$conf"
    ((EUID == 0)) && chown -R nobody:nogroup "$home"
    before=$(home_now)
}

# Checks that a run left the home as it was before. Usage: as_before WHAT
as_before()
{
    same "$1: the home" "$before" "$(home_now)"
}

fresh_home
said=$(keys_run Fake 1-3 13) || fail "1-3 13 over the performer's file: status $?: $said"
bound=$(home_now)
said=$(keys_run Fake --remove) || fail "--remove over the performer's file: status $?: $said"
as_before "1-3 13, then --remove"

# Stopped before each change, as a kill or a power cut stops it, a run
# leaves what the next run, or --remove, makes whole: bound, or as before.
cut_dir=$scratch/cut
mkdir -m 755 "$cut_dir"
cp "$(dirname "$0")/cut_stand_in.sh" "$cut_dir/stand-in"
for program in mv rm mkdir rmdir; do
    ln -s stand-in "$cut_dir/$program"
done
: >"$scratch/cut.count" && : >"$scratch/cut.count.what"
chmod 666 "$scratch/cut.count" "$scratch/cut.count.what"
# A run in a process group of its own, which the Nth stand-in called
# ends. Usage: cut_run N ARG...
cut_run()
{
    echo 0 >"$scratch/cut.count"
    FAKE_PATH=$cut_dir:/usr/bin:/bin KORVU_CUT_AT=$1 KORVU_CUT_COUNT=$scratch/cut.count keys_command Fake
    shift
    setsid -w "${command[@]}" "$@" 2>&1
}
for ((n = 1; ; n++)); do
    said=$(cut_run "$n" 1-3 13)
    status=$?
    ((status == 137)) || break
    what="1-3 13 cut before [$(cat "$scratch/cut.count.what")]"
    said=$(keys_run Fake 1-3 13) || fail "$what, then again: status $?: $said"
    same "$what, then again: the home" "$bound" "$(home_now)"
    said=$(cut_run "$n" --remove)
    if (($? == 137)); then
        what="--remove cut before [$(cat "$scratch/cut.count.what")]"
        said=$(keys_run Fake --remove) || fail "$what, then again: status $?: $said"
    fi
    as_before "$what, then again"
done
same "1-3 13, with no stand-in left to cut it: status" 0 "$status"
((n > 8)) || fail "1-3 13 was cut at only $((n - 1)) changes"
said=$(keys_run Fake --remove)
as_before "--remove after the cut runs"

# A run interrupted mid-way undoes what it changed, and says so.
for signal in INT:130 TERM:143 HUP:129; do
    fresh_home
    rm -f "$home/calls"
    FAKE_SLOW=0.5 keys_command Fake
    # A job of a script starts with SIGINT ignored; a terminal's does not.
    setsid -w env --default-signal=INT "${command[@]}" 1-3 13 >"$scratch/said" 2>&1 &
    run=$!
    for ((i = 0; i < 100; i++)); do
        grep -q '^bind 2 ' "$home/calls" 2>/dev/null && break
        sleep 0.1
    done
    kill -"${signal%:*}" -- -"$run"
    wait "$run"
    same "SIG${signal%:*} mid-way: status" "${signal#*:}" "$?"
    same "SIG${signal%:*} mid-way: the last line" "korvu-scene-keys: interrupted: nothing changed" \
        "$(tail -n 1 "$scratch/said")"
    as_before "SIG${signal%:*} mid-way"
done

# Two runs at once, a double click on a launcher: the second waits for the
# first, and each scene is bound once.
fresh_home
rm -f "$home/calls"
FAKE_SLOW=0.2 keys_run Fake 1-3 13 >"$scratch/first" &
first=$!
FAKE_SLOW=0.2 keys_run Fake 1-3 13 >"$scratch/second" &
second=$!
wait "$first" || fail "the first of two runs at once: status $?: $(cat "$scratch/first")"
wait "$second" || fail "the second of two runs at once: status $?: $(cat "$scratch/second")"
same "two runs at once: the home" "$bound" "$(home_now)"
same "two runs at once: binds" 4 "$(grep -c '^bind ' "$home/calls")"
said=$(keys_run Fake --remove)
as_before "two runs at once, then --remove"
# One that holds the turn too long is waited for, then refused.
flock "$home" sleep 12 &
holder=$!
sleep 0.5
said=$(keys_run Fake 1)
refused=$?
kill "$holder"
wait "$holder"
same "a run while another holds the turn: status" 1 "$refused"
same "a run while another holds the turn: said" \
    "korvu-scene-keys: another run of korvu-scene-keys has been changing your settings for 10 seconds: nothing changed; try again once it has ended" \
    "$said"
as_before "a run while another holds the turn"

# A change that cannot be made says which file and why, in one line, and
# leaves every file as it was: a directory that takes no new file, and, in a
# mount namespace of the test's own, a full file system.
fresh_home ro/fake.conf
chmod 555 "$home/ro"
before=$(home_now)
said=$(FAKE_CONF=$home/ro/fake.conf keys_run Fake 1-3)
same "a directory that takes no new file: status" 1 "$?"
same "a directory that takes no new file: said" \
    "korvu-scene-keys: $home/ro/fake.conf: Permission denied: nothing changed" "$said"
as_before "a directory that takes no new file"
documented "korvu-scene-keys: file: reason: nothing changed"
# The full file system: a tmpfs of 8 KiB filled up, mounted for this case
# alone. Prints what failed, and fails, where a check does.
# shellcheck disable=SC2317 # run in a mount namespace of its own
full_disk()
{
    fresh_home
    mkdir "$home/full"
    mount -t tmpfs -o size=8k,mode=777 tmpfs "$home/full" || return
    echo mine >"$home/full/fake.conf"
    chown nobody:nogroup "$home/full/fake.conf"
    dd if=/dev/zero of="$home/full/filler" bs=1k 2>/dev/null
    before=$(home_now)
    said=$(FAKE_CONF=$home/full/fake.conf keys_run Fake 1-3)
    same "a full file system: status" 1 "$?"
    same "a full file system: said" \
        "korvu-scene-keys: $home/full/fake.conf: No space left on device: nothing changed" "$said"
    as_before "a full file system"
    ((failures == 0))
}
if ((EUID == 0)); then
    unshare --mount --propagation private bash -c "source \"\$1\"; $(declare -p as home keys)
        $(declare -f keys_run keys_command fresh_home home_now as_before full_disk); full_disk" - \
        "$(dirname "$0")/lib.sh" || fail "a full file system"
else
    echo "note: the full file system is tried where the test runs as root, which can mount a tmpfs of its own"
fi

# A settings file that is a link into a dotfiles folder stays a link.
fresh_home dotfiles/fake.conf
ln -s dotfiles/fake.conf "$home/fake.conf"
before=$(home_now)
said=$(keys_run Fake 1) || fail "1, over a link: status $?: $said"
[[ -L $home/fake.conf && $(cat "$home/dotfiles/fake.conf") == $'mine\nscene 1' ]] ||
    fail "1, over a link: $(ls -l "$home/fake.conf"): $(cat "$home/dotfiles/fake.conf")"
same "1, over a link: the mode" 640 "$(stat -c %a "$home/dotfiles/fake.conf")"
said=$(keys_run Fake --remove)
as_before "1, over a link, then --remove"
rm -rf "$home" && mkdir -m 777 "$home"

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
# Letters beyond ASCII need no quoting: such a path goes on to the desktop.
said=$("${as[@]}" env -i HOME="$home" XDG_CURRENT_DESKTOP=Nothing "$KORVU_KEYS_PREFIX/größe/usr/bin/korvu-scene-keys" 1 2>&1)
refused "a path beyond ASCII" "korvu-scene-keys: cannot tell which desktop runs this session (XDG_CURRENT_DESKTOP is 'Nothing', and no window manager or hotkey daemon that it knows runs as you here): nothing changed" 0 "$?" "$said"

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
# Only a listener where a send to the local host lands keeps it silent: on
# the loopback or every address, IPv4 or IPv6, found by the kernel's socket
# diagnostics or, where those are refused, in /proc/net; one on another
# address of the machine that ends in .127 is nobody. The refusal is
# preloaded beside a sanitizer's runtime, where the helper has one.
refused_netlink=(env LD_PRELOAD="$refuse_netlink"
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
for row in 127.0.0.1: 0.0.0.0: ::1: ::: 127.0.0.1:netlink-refused ::1:netlink-refused; do
    address=${row%:*}
    prefix=()
    [[ ${row##*:} == netlink-refused ]] && prefix=("${refused_netlink[@]}")
    "$hold_udp" "$address" >"$scratch/held" &
    holder=$!
    for ((i = 0; i < 200; i++)); do
        grep -q '^listening$' "$scratch/held" && break
        sleep 0.1
    done
    same "scene-key 6, a listener on $address ${row##*:}" "" "$(key 6 "${prefix[@]}")"
    kill "$holder"
    wait "$holder"
done
if ip addr add 10.9.9.127/32 dev lo 2>/dev/null; then
    "$hold_udp" 10.9.9.127 >"$scratch/held" &
    holder=$!
    for ((i = 0; i < 200; i++)); do
        grep -q '^listening$' "$scratch/held" && break
        sleep 0.1
    done
    for refused in 0 1; do
        prefix=()
        ((refused)) && prefix=("${refused_netlink[@]}")
        same "scene-key 6, a listener on 10.9.9.127 alone, netlink refused: $refused" \
            "--app-name=korvu-scene Scene 6 reached nobody Nothing listens on UDP port 4444 of this machine: is korvu running?" \
            "$(key 6 "${prefix[@]}")"
    done
    kill "$holder"
    wait "$holder"
else
    echo "note: a listener on another address is tried where the test can add one to its loopback, as root"
fi
notified=$(key 9 "$isolated" --no-loopback)
[[ $notified == "--app-name=korvu-scene Scene 9 was not sent Could not send scene 9: "* && $notified != *$'\n'* ]] ||
    fail "scene-key 9, the send failing: notified [$notified]"

finish
