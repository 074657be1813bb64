# shellcheck shell=bash disable=SC2034,SC2154
# labwc, Raspberry Pi OS's desktop: a Wayland compositor, pressed with a
# virtual keyboard. README's block, pasted into a terminal of the session,
# makes or amends the user's file and reloads labwc: from no file and from
# a copy of labwc's example, with labwc started plainly, as on Debian; and,
# as Raspberry Pi OS starts it, with -m beside a system file of bindings
# of its own, one of them on W-F1, whose other bindings must stay. Sourced
# by recipes.sh, whose helpers it uses.
# (Its variables are set and read by recipes.sh, which sources it.)
variants=(none stock merged)

requires()
{
    command -v labwc >/dev/null ||
        skip "labwc is not installed (Debian 13: labwc, which scripts/install-deps recipes" \
            "installs; Debian 12 has none)"
    needs wtype wtype
    needs procps ps
}

start_desktop()
{
    local merge=()
    # No system file, as Debian has none, unless the variant makes one.
    export XDG_CONFIG_DIRS=$scratch/xdg-$1
    mkdir -p "$XDG_CONFIG_DIRS"
    case $1 in
    stock)
        mkdir -p "$home/.config/labwc"
        cp /usr/share/doc/labwc/rc.xml "$home/.config/labwc/rc.xml"
        ;;
    merged)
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
    "${wayland[@]}" XDG_CONFIG_DIRS="$XDG_CONFIG_DIRS" labwc "${merge[@]}" >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await catches "$desktop_pid" HUP labwc || { fail "labwc did not start"; return 1; }
    await_display || return 1
    # As in a terminal of the session, which labwc tells its pid.
    LABWC_PID=$desktop_pid paste_twice
}

# The block's three keybinds are in the file once each; beside a system
# file, its binding of W-F1 gave way and its others stay.
check_desktop()
{
    same "labwc ($1): W-F1 to F3's keybinds in rc.xml" 3 \
        "$(grep -c '<keybind key="W-F[123]">' "$home/.config/labwc/rc.xml")"
    [[ $1 == merged ]] || return 0
    [[ ! -e $out/system-W-F1 ]] || fail "labwc ($1): the system's W-F1 ran too"
    press super F9
    await test -e "$out/system-W-F9" || fail "labwc ($1): the system's W-F9 no longer runs"
}

stop_desktop_too()
{
    unset XDG_CONFIG_DIRS
}
