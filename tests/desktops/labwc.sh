# shellcheck shell=bash disable=SC2034,SC2154
# labwc, Raspberry Pi OS's desktop: a Wayland compositor, pressed with a
# virtual keyboard. Sourced by recipes.sh, whose helpers it uses.
# (Its variables are set and read by recipes.sh, which sources it.)
variants=(stock empty)

requires()
{
    command -v labwc >/dev/null ||
        skip "labwc is not installed (Debian 13: labwc, which scripts/install-deps recipes" \
            "installs; Debian 12 has none)"
    needs wtype wtype
}

start_desktop()
{
    local config=$home/.config/labwc/rc.xml
    mkdir -p "${config%/*}"
    case $1 in
    stock) cp /usr/share/doc/labwc/rc.xml "$config" ;;
    empty) printf '<?xml version="1.0"?>\n<labwc_config>\n<keyboard>\n<default />\n</keyboard>\n</labwc_config>\n' >"$config" ;;
    esac
    "${wayland[@]}" labwc >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await catches "$desktop_pid" HUP labwc || { fail "labwc did not start"; return 1; }
    await_display || return 1
    paste_before "$config" '</keyboard>'
    LABWC_PID=$desktop_pid labwc --reconfigure || fail "labwc --reconfigure"
}
