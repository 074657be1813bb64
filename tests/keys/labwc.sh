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

user_file()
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
            /usr/share/doc/labwc/rc.xml >"$(user_file)"
        ;;
    theme)
        printf '<?xml version="1.0"?>\n<labwc_config>\n  <theme><cornerRadius>4</cornerRadius></theme>\n</labwc_config>' >"$(user_file)"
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
    file_as_is "$(user_file)"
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
    cp "$(user_file)" "$out/kept"
    printf '<!-- a comment left open\n' >>"$(user_file)"
    cp "$(user_file)" "$out/unread"
    said_now=$(keys_run 4) && fail "labwc: korvu-scene-keys bound a scene in a file labwc cannot read"
    [[ $said_now == "korvu-scene-keys: labwc: $(user_file): "*": it is left as it is: nothing changed" ]] ||
        fail "labwc: korvu-scene-keys did not say why it left a file labwc cannot read: $said_now"
    cmp -s "$out/unread" "$(user_file)" || fail "labwc: korvu-scene-keys changed a file labwc cannot read"
    cat "$out/kept" >"$(user_file)"
}

stop_desktop_too()
{
    rm -f "$out/alacritty" "$out/foot" "$out/system-W-F1" "$out/system-W-F9"
    unset XDG_CONFIG_DIRS LABWC_PID
}

# Beside the programs that change files: cat writes each file's new
# content. labwc is told to reload by the shell's own kill.
writers=(cat)

# shellcheck source=../keys_xml_file.sh
source "${BASH_SOURCE[0]%/*}/../keys_xml_file.sh"
# None: tmpfs gives room by the page, and labwc's rc.xml with the scenes
# fits in one 4 KiB page whole, so any room at all would hold it.
spare=0

# Usage: said_found_again FILE
said_found_again()
{
    said "Super+F1: scene 1, as before"
    said "Super+Shift+F1: scene 13, as before"
}

# Usage: said_given_back FILE
said_given_back()
{
    said "Super+F1: given back to the keybind of W-F1 in $1"
    said "Super+Shift+F1: scene 13 taken off"
}

# A scene's keybind deleted by hand, and the comment that held the place
# of the keybind it took: --remove says so, and gives that keybind back at
# the end of <keyboard>, from its record.
changed_by_hand()
{
    local file
    file=$(user_file)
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
