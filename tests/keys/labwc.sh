# shellcheck shell=bash disable=SC2034,SC2154
# labwc: a Wayland compositor, pressed with a virtual keyboard, run as
# nobody where the test runs as root. Started plainly, as on Debian: from no
# file; from a copy of labwc's example, which has <default /> and a
# keybind of W-Return, with the user's own W-F1 in it written in the
# element form, in single quotes, beside a comment holding a keybind's
# text; and from a file of a theme alone, without <keyboard>. And as
# Raspberry Pi OS starts it, with -m beside a system file that binds W-F1
# and W-F9. Stand-ins on PATH for the terminals labwc's bindings start say
# which of those still run. Sourced by keys.sh, whose helpers it uses.
as_nobody=1
variants=(fresh own theme merged)

requires()
{
    command -v labwc >/dev/null ||
        skip "labwc is not installed (Debian 13: labwc, which scripts/install-deps desktops" \
            "installs; Debian 12 has none)"
    needs wtype wtype
    [[ -f /usr/share/doc/labwc/rc.xml ]] || skip "labwc's example rc.xml is not installed (Debian: labwc)"
}

config()
{
    echo "$home/.config/labwc/rc.xml"
}

# Whether labwc waits in its loop with SIGHUP handled, as it reloads.
# shellcheck disable=SC2317 # called through await
labwc_catches_hup()
{
    local mask
    [[ $(cat "/proc/$desktop_pid/comm") == labwc ]] || return 1
    [[ -n $(compgen -G "$run/wayland-[0-9]*") ]] || return 1
    mask=$(awk '/^Sig(Cgt|Blk):/ {print $2}' "/proc/$desktop_pid/status" | paste -sd '|' | sed 's/[0-9a-f]*/0x&/g')
    ((((mask) >> 0) & 1))
}

start_desktop()
{
    local merge=() terminal
    XDG_CONFIG_DIRS=$scratch/xdg-$1
    mkdir -p "$XDG_CONFIG_DIRS" "${home}/.config/labwc"
    for terminal in alacritty foot; do
        printf '#!/bin/sh\ntouch %s/%s\n' "$out" "$terminal" >"$scratch/bin/$terminal"
        chmod 755 "$scratch/bin/$terminal"
    done
    case $1 in
    fresh) rmdir "$home/.config/labwc" ;;
    own)
        own=$(printf "<keybind key='W-F1'>\n  <action>\n    <name>Execute</name>\n    <command>%s</command>\n  </action>\n</keybind>" "$own_command")
        own=$own awk '/<\/keyboard>/ && !done {print "    <!-- <keybind key=\"W-F2\"><action name=\"None\"/></keybind> -->"; print ENVIRON["own"]; done = 1} {print}' \
            /usr/share/doc/labwc/rc.xml >"$(config)"
        ;;
    theme)
        printf '<?xml version="1.0"?>\n<labwc_config>\n  <theme><cornerRadius>4</cornerRadius></theme>\n</labwc_config>' >"$(config)"
        ;;
    merged)
        rmdir "$home/.config/labwc"
        merge=(-m)
        mkdir -p "$XDG_CONFIG_DIRS/labwc"
        cat >"$XDG_CONFIG_DIRS/labwc/rc.xml" <<END
<?xml version="1.0"?>
<labwc_config>
<keyboard>
<keybind key="W-F1"><action name="Execute"><command>touch $out/system-W-F1</command></action></keybind>
<keybind key="W-F9"><action name="Execute"><command>touch $out/system-W-F9</command></action></keybind>
</keyboard>
</labwc_config>
END
        ;;
    esac
    chown -R nobody "$home" 2>/dev/null
    "${wayland[@]}" XDG_CONFIG_DIRS="$XDG_CONFIG_DIRS" PATH="$PATH" labwc "${merge[@]}" >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await labwc_catches_hup || { fail "labwc did not start"; return 1; }
    await_display || return 1
    # As a terminal of the session has them from labwc.
    export LABWC_PID=$desktop_pid XDG_CURRENT_DESKTOP=labwc:wlroots
}

settings()
{
    file_as_is "$(config)"
    [[ -e $home/.config/labwc ]] || echo "(no directory)"
    # And what is kept beside it, with the directories made for it.
    kept_files
}

# labwc's own keybinds stay where labwc took them, the example's W-Return
# beside the user's own; beside a system file, its W-F1 gave way and its
# others stay.
check_desktop()
{
    local terminal=alacritty
    [[ $1 == own ]] && terminal=foot
    [[ $1 == merged ]] || press_until Return test -e "$out/$terminal" ||
        fail "labwc ($1): W-Return no longer runs $terminal"
    [[ $1 != theme ]] || refuses_unread
    [[ $1 == merged ]] || return 0
    [[ ! -e $out/system-W-F1 ]] || fail "labwc ($1): the system's W-F1 ran too"
    press_until F9 test -e "$out/system-W-F9" || fail "labwc ($1): the system's W-F9 no longer runs"
}

# A file labwc cannot read, one comment left open, is left as it is.
refuses_unread()
{
    local said_now
    cp "$(config)" "$out/kept"
    printf '<!-- a comment left open\n' >>"$(config)"
    cp "$(config)" "$out/unread"
    said_now=$(keys_run 4) && fail "labwc: korvu-scene-keys bound a scene in a file labwc cannot read"
    [[ $said_now == "korvu-scene-keys: labwc: $(config): "*": it is left as it is: nothing changed" ]] ||
        fail "labwc: korvu-scene-keys did not say why it left a file labwc cannot read: $said_now"
    cmp -s "$out/unread" "$(config)" || fail "labwc: korvu-scene-keys changed a file labwc cannot read"
    cat "$out/kept" >"$(config)"
}

stop_desktop_too()
{
    rm -f "$out/alacritty" "$out/foot" "$out/system-W-F1" "$out/system-W-F9"
    unset XDG_CONFIG_DIRS LABWC_PID
}

# Beside the programs that change files: cat writes each file's new
# content. labwc is told to reload by the shell's own kill.
writers=(cat)

# Writes standard input through FILE, in place, as an editor does.
# Usage: write_through FILE
write_through()
{
    cat >"$out/through" && cat "$out/through" >"$1"
}

# From the user's own file as it was before: each way in which the file
# meets what a performer's machine does to it. Each starts and ends with
# the file as it was.
extra_checks()
{
    [[ $1 == own ]] || return 0
    said=$(keys_run --remove) || { fail "labwc ($1): korvu-scene-keys --remove: $said"; return; }
    same "labwc ($1): the settings the file's own checks start from" "$(cat "$out/before")" "$(settings)" || return
    cp "$(config)" "$out/file-before"
    reformatted
    changed_by_hand
    cannot_write
    through_link
    same "labwc ($1): the settings after the file's own checks" "$(cat "$out/before")" "$(settings)"
}

# After xmllint --format gave the file other line breaks and indentation,
# a new run finds each keybind of its own, and --remove takes every one
# off and gives back the one it took: the user's own Super+F1 fires again,
# and no scene.
reformatted()
{
    local file count
    file=$(config)
    if ! command -v xmllint >/dev/null; then
        echo "note: labwc: xmllint is not installed (Debian: libxml2-utils): no file reformatted is tried"
        return 0
    fi
    said=$(keys_run 1-3 13) || { fail "labwc: korvu-scene-keys 1-3 13: $said"; return; }
    xmllint --format "$file" | write_through "$file"
    settings >"$out/reformatted"
    said=$(keys_run 1-3 13) || fail "labwc: korvu-scene-keys 1-3 13, the file reformatted: $said"
    said "Super+F1: scene 1, as before"
    said "Super+Shift+F1: scene 13, as before"
    same "labwc: the reformatted file after a run that finds its keys" "$(cat "$out/reformatted")" "$(settings)"
    said=$(keys_run --remove) || fail "labwc: korvu-scene-keys --remove, the file reformatted: $said"
    said "Super+F1: given back to the keybind of W-F1 in $file"
    said "Super+Shift+F1: scene 13 taken off"
    ! grep -n -e 'korvu-scene-keys:' -e '/scene-key ' "$file" ||
        fail "labwc: --remove, the file reformatted, left the lines above in $file"
    same "labwc: the reformatted file after --remove, against the one before, both reformatted" \
        "$(xmllint --format "$out/file-before")" "$(xmllint --format "$file")"
    count=$(settled_count)
    press_until F1 test -e "$out/own" || fail "labwc: the user's own Super+F1 never fired after --remove"
    rm -f "$out/own"
    sleep "$quiet"
    same "labwc: scenes after --remove, the file reformatted" "$count" "$(arrived | wc -l)"
    write_through "$file" <"$out/file-before"
}

# A scene's keybind deleted by hand, and the comment that held the place
# of the keybind it took: --remove says so, and gives that keybind back at
# the end of <keyboard>, from its record.
changed_by_hand()
{
    local file
    file=$(config)
    said=$(keys_run 1-3) || { fail "labwc: korvu-scene-keys 1-3: $said"; return; }
    awk '{sub(/<keybind key="W-F2"><action name="Execute"><command>[^<]*<\/command><\/action><\/keybind>/, "")}
        !/took for scene 1/' "$file" | write_through "$file"
    said=$(keys_run --remove) || fail "labwc: korvu-scene-keys --remove, keybinds deleted by hand: $said"
    said "Super+F2: scene 2's keybind was gone from $file already"
    said "Super+F1: the comment that held its place was gone: it is back at the end of <keyboard>"
    ! grep -n -e 'korvu-scene-keys:' -e '/scene-key ' "$file" ||
        fail "labwc: --remove, keybinds deleted by hand, left the lines above in $file"
    same "labwc: what is kept after --remove, keybinds deleted by hand" "" "$(kept_files)"
    press_until F1 test -e "$out/own" || fail "labwc: the user's own Super+F1, its comment deleted, never fired after --remove"
    rm -f "$out/own"
    write_through "$file" <"$out/file-before"
}

# Where the new file cannot be written whole beside the old, in a directory
# the user cannot write or on a full disk, one line says which file and
# why, and every file is as it was.
cannot_write()
{
    local dir file status
    file=$(config)
    dir=${file%/*}
    settings >"$out/writable"
    chmod 555 "$dir"
    said=$(keys_run 1-3 13)
    status=$?
    chmod 755 "$dir"
    same "labwc: a directory that cannot be written: status and what was said" \
        "1 korvu-scene-keys: $file: Permission denied: nothing changed" "$status $said"
    same "labwc: the settings after a directory that cannot be written" "$(cat "$out/writable")" "$(settings)"
    ((EUID == 0)) || { echo "note: labwc: not root: no full disk is tried"; return 0; }
    # A file system of its own holds the directory, full but for 4 KiB, in
    # a mount namespace of the run's own.
    rm -rf "$out/dir-before" "$out/dir-after"
    cp -a "$dir" "$out/dir-before"
    # shellcheck disable=SC2016 # the inner shell's own
    unshare -m --propagation private bash -c '
        dir=$1 out=$2
        shift 2
        mount -t tmpfs -o size=128k,mode=755 tmpfs "$dir" || exit 2
        cp -a "$out/dir-before/." "$dir" && chown nobody "$dir" || exit 2
        { dd if=/dev/zero of="$dir/filler" bs=1k 2>/dev/null; truncate -s -4K "$dir/filler"; } || exit 2
        "$@" >"$out/full-said" 2>&1
        echo $? >"$out/full-status"
        rm "$dir/filler"
        cp -a "$dir" "$out/dir-after"' - "$dir" "$out" "${session[@]}" "$keys" 1-3 13 ||
        { fail "labwc: no full file system could be made for $dir"; return; }
    same "labwc: a full disk: status and what was said" \
        "1 korvu-scene-keys: $file: No space left on device: nothing changed" \
        "$(cat "$out/full-status") $(cat "$out/full-said")"
    diff -r "$out/dir-before" "$out/dir-after" || fail "labwc: a full disk changed $dir"
    same "labwc: the settings after a full disk" "$(cat "$out/writable")" "$(settings)"
}

# The file a symbolic link into a folder of dotfiles: the file it leads to
# is edited, the link stays, and --remove gives the file back as it was.
through_link()
{
    local file kept
    file=$(config)
    kept=$home/dotfiles/rc.xml
    mkdir -p "$home/dotfiles"
    mv "$file" "$kept"
    ln -s "$kept" "$file"
    chown -h nobody "$home/dotfiles" "$file"
    said=$(keys_run 1-3 13) || fail "labwc: korvu-scene-keys 1-3 13, the file a link: $said"
    [[ -L $file ]] || fail "labwc: the link $file is no longer one"
    grep -q '/scene-key 13<' "$kept" || fail "labwc: the file the link leads to has no keys"
    said=$(keys_run --remove) || fail "labwc: korvu-scene-keys --remove, the file a link: $said"
    [[ -L $file ]] || fail "labwc: the link $file is no longer one after --remove"
    cmp "$out/file-before" "$kept" || fail "labwc: --remove did not give back the file the link leads to"
    rm -f "$file"
    mv "$kept" "$file"
    rmdir "$home/dotfiles"
}
