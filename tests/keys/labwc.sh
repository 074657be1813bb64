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
    # And what is kept beside it.
    find "$home/.local/state" -type f 2>/dev/null | sort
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
