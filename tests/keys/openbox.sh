# shellcheck shell=bash disable=SC2034,SC2154
# openbox, plain, as openbox-session starts it: no XDG_CURRENT_DESKTOP, found
# by its process. A fresh user has no file, and openbox reads the stock one,
# which binds Super+F1 to F4 to desktops; the user's own binding is in a
# copy of it, on Super-F1 in place of those desktops' W-F1; a third user's
# copy holds the keys in other forms that openbox reads, and is refused
# while it holds a bare &, which libxml2 reads only by repairing. Beside
# it run two decoys named openbox, another user's on this display and the
# user's own on another, each naming a file that must stay as it is. It
# runs as nobody, as korvu-scene-keys will not run as root. Sourced by
# keys.sh, whose helpers it uses.
x11=1
as_nobody=1
variants=(fresh own forms)

requires()
{
    needs openbox openbox
    needs x11-utils xprop
    [[ -f /etc/xdg/openbox/rc.xml ]] || lacks "openbox's stock rc.xml" openbox
}

# The user's file, and the stock one that openbox reads where it is missing.
openbox_dir()
{
    echo "$home/.config/openbox"
}
stock=/etc/xdg/openbox/rc.xml

# The stock file, with the user's own binding on its Super+F1, written as
# openbox also reads it, in place of W-F1's desktop.
# Usage: own_file FROM TO
own_file()
{
    awk -v cmd="$own_command" '/<keybind key="W-F1">/ {
            print "  <keybind key='\''Super-F1'\''>"
            print "    <action name=\"Execute\"><command>" cmd "</command></action>"
            skip = 1
            next
        }
        skip && /<\/keybind>/ {skip = 0}
        !skip {print}' "$1" >"$2"
    grep -q "Super-F1" "$2" || fail "$desktop: no W-F1 keybind to make the user's own in $1"
}

# Whether openbox has started on the display.
# shellcheck disable=SC2317 # called through await
openbox_up()
{
    xprop -root _OPENBOX_PID | grep -q "= $desktop_pid\$"
}

# The stock file, its keys for the scenes held in other forms openbox
# reads: a chain on W-F1, Mod4 for W in a tag of two lines, Hyper (on Mod4
# beside Super) for W, a command of the user's with two dashes, and a
# <keyboard> before the last one, which openbox passes over as it keeps the
# last alone. F4 is written with a reference, and kept. Usage: forms_file TO
forms_file()
{
    awk -v own="touch -- $out/own" -v early="touch $out/early" '
        function execute(cmd) { return "<action name=\"Execute\"><command>" cmd "</command></action>" }
        /^<keyboard>$/ {print "<keyboard><keybind key=\"W-F1\">" execute(early) "</keybind></keyboard>"}
        /<keybind key="W-F1">/ {
            print "  <!-- <keybind key=\"W-F1\"> -->"
            print "  <keybind key=\"W-F1 \"><keybind key=\"x\">" execute(own) "</keybind></keybind>"
            print "  <keybind chroot=\"no\"\n      key = \047S-Super-F1\047>" execute(own) "</keybind>"
        }
        /<keybind key="W-F2">/ {print "  <keybind chroot=\"no\"\n      key = \047Mod4-F2\047>"; next}
        /<keybind key="W-F3">/ {print "  <keybind key=\"H-F3\">"; next}
        /<keybind key="W-F4">/ {print "  <keybind key=\"W-F&#52;\">"; next}
        {print}' "$stock" >"$1"
}

start_desktop()
{
    if [[ $1 == own || $1 == forms ]]; then
        mkdir -p "$(openbox_dir)"
        if [[ $1 == own ]]; then own_file "$stock" "$(openbox_dir)/rc.xml"; else forms_file "$(openbox_dir)/rc.xml"; fi
        chown -R nobody "$home/.config"
    fi
    start_decoys
    "${session[@]}" openbox >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await openbox_up || { fail "openbox did not start"; return 1; }
    # The last user left the display on another desktop.
    await to_desktop 0 || fail "$desktop: the first desktop at the start"
}

# Processes named openbox that are not this session's: root's on this
# display, and nobody's on another, each with a file of LXDE's name.
start_decoys()
{
    local decoys=$scratch/decoys
    rm -rf "$decoys"
    mkdir -p "$decoys/root" "$decoys/other"
    printf '#!/bin/sh\ntrap "exit 0" TERM\nwhile :; do sleep 1; done\n' >"$decoys/openbox"
    chmod 755 "$decoys" "$decoys/openbox"
    cp "$stock" "$decoys/root/lxde-rc.xml"
    cp "$stock" "$decoys/other/lxde-rc.xml"
    chmod 666 "$decoys"/*/lxde-rc.xml
    "$decoys/openbox" --config-file "$decoys/root/lxde-rc.xml" &
    decoy_pids=($!)
    "${session[@]}" DISPLAY=:99 "$decoys/openbox" --config-file "$decoys/other/lxde-rc.xml" &
    decoy_pids+=($!)
}

stop_desktop_too()
{
    kill "${decoy_pids[@]}" 2>/dev/null
    wait "${decoy_pids[@]}" 2>/dev/null
    local file
    for file in "$scratch"/decoys/*/lxde-rc.xml; do
        cmp -s "$stock" "$file" || fail "$desktop ($variant): the decoy's $file was changed"
    done
}

settings()
{
    local dir
    dir=$(openbox_dir)
    if [[ -d $dir ]]; then
        ls -A "$dir"
        cat "$dir/rc.xml"
    else
        echo "(no $dir)"
    fi
    kept_files
}

# What is desktop number N (from 0) is current. Usage: on_desktop N
# shellcheck disable=SC2317 # called through await
on_desktop()
{
    [[ $(xprop -root _NET_CURRENT_DESKTOP) == "_NET_CURRENT_DESKTOP(CARDINAL) = $1" ]]
}

# A file that libxml2 would read only by repairing it, here with a bare &,
# is left as it is, saying why. Usage: refuses_bare_ampersand FILE
refuses_bare_ampersand()
{
    local said
    cp "$1" "$out/good.xml"
    sed -i 's|<chainQuitKey>C-g</chainQuitKey>|& a \& b|' "$1"
    cp "$1" "$out/bad.xml"
    if said=$(keys_run 4); then
        fail "$desktop: korvu-scene-keys took a file with a bare &: $said"
    fi
    [[ $said == *"$1 is left as it is: it has an & that begins no reference (write it &amp;): nothing changed" ]] ||
        fail "$desktop: for a file with a bare &, korvu-scene-keys said: $said"
    cmp -s "$1" "$out/bad.xml" || fail "$desktop: the file with a bare & was changed"
    cp "$out/good.xml" "$1"
}

# Asks for desktop N, and whether it is current: openbox takes no request
# before it manages the screen. Usage: to_desktop N
# shellcheck disable=SC2317 # called through await
to_desktop()
{
    xdotool set_desktop "$1"
    on_desktop "$1"
}

# The stock desktops of Super+F1 to F3 were taken off, said, and Super+F4's
# kept; a fresh user's file was made from the stock one.
check_desktop()
{
    local n file
    file=$(openbox_dir)/rc.xml
    on_desktop 0 || fail "$desktop ($1): Super+F1 to F3 changed the desktop: $(xprop -root _NET_CURRENT_DESKTOP)"
    if [[ $1 == forms ]]; then
        said "Super+F2: taken from the keybind Mod4-F2 (GoToDesktop) in $file; korvu-scene-keys --remove gives it back"
        said "Super+F3: taken from the keybind H-F3 (GoToDesktop) in $file; korvu-scene-keys --remove gives it back"
    else
        for n in 2 3; do
            said "Super+F$n: taken from the keybind W-F$n (GoToDesktop) in $file; korvu-scene-keys --remove gives it back"
        done
    fi
    if [[ $1 == own ]]; then
        said "Super+F1: taken from the keybind Super-F1 (Execute $own_command) in $file; korvu-scene-keys --remove gives it back"
    elif [[ $1 == forms ]]; then
        said "Super+F1: taken from the keybind W-F1  (a chain of keys) in $file; korvu-scene-keys --remove gives it back"
        said "Super+Shift+F1: taken from the keybind S-Super-F1 (Execute touch -- $out/own) in $file; korvu-scene-keys --remove gives it back"
        grep -q '^<keyboard><keybind key="W-F1">' "$file" ||
            fail "$desktop ($1): the <keyboard> that openbox passes over was changed"
        refuses_bare_ampersand "$file"
    else
        said "openbox: made $file, as a copy of $stock, which openbox read"
        said "Super+F1: taken from the keybind W-F1 (GoToDesktop) in $file; korvu-scene-keys --remove gives it back"
    fi
    press super F4
    await on_desktop 3 || fail "$desktop ($1): Super+F4 no longer goes to desktop 4"
    await to_desktop 0 || fail "$desktop ($1): back to the first desktop"
}

# Beside the programs that change files: cat writes each file's new
# content, and openbox --reconfigure applies it.
writers=(cat openbox)

# The file korvu-scene-keys edits.
user_file()
{
    echo "$(openbox_dir)/rc.xml"
}

# xmllint --format writes as openbox's obconf does, through libxml2.
# shellcheck source=../keys_xml_file.sh
source "${BASH_SOURCE[0]%/*}/../keys_xml_file.sh"
spare=12

# Usage: said_found_again FILE
said_found_again()
{
    local n
    for n in 1 2 3; do said "Super+F$n: scene $n, as before"; done
    said "Super+Shift+F1: scene 13, as before"
}

# Usage: said_given_back FILE
said_given_back()
{
    local n
    for n in 1 2 3; do
        said "Super+F$n: scene $n taken off"
        grep -q "^Super+F$n: given back to the keybind " <<<"$said" ||
            fail "$desktop: --remove, the file reformatted, did not give Super+F$n back: $said"
    done
}

# A scene's keybind deleted by hand, its mark left, and the comment that
# holds what another took deleted too: --remove says so of each, and gives
# back the rest.
changed_by_hand()
{
    local file
    file=$(user_file)
    said=$(keys_run 1-3) || { fail "$desktop: korvu-scene-keys 1-3: $said"; return; }
    awk '/scene-key 2</ {sub(/<keybind key="W-F2">.*<\/keybind>/, "")}
        /scene 3 displaced/ {drop = 1} !drop {print} drop && /-->/ {drop = 0}' "$file" | write_through "$file"
    said=$(keys_run --remove) || fail "$desktop: korvu-scene-keys --remove, keybinds deleted by hand: $said"
    said "Super+F2: scene 2's keybind was gone from $file already"
    grep -q "^Super+F2: given back to the keybind W-F2 (.*) in $file$" <<<"$said" ||
        fail "$desktop: --remove, keybinds deleted by hand, did not give Super+F2 back: $said"
    said "Super+F3: a keybind taken from it, kept in a comment in $file, is gone from there: it cannot be given back"
    ! grep -n -e 'korvu-scene-keys:' -e '/scene-key ' "$file" ||
        fail "$desktop: --remove, keybinds deleted by hand, left the lines above in $file"
    same "$desktop: the file after --remove, W-F3's comment deleted by hand" \
        "$(awk '/<keybind key="W-F3">/ {drop = 1} !drop {print} drop && /<\/keybind>/ {drop = 0}' "$out/file-before")" \
        "$(cat "$file")"
    write_through "$file" <"$out/file-before"
}
