# shellcheck shell=bash disable=SC2034,SC2154
# openbox: an X11 window manager, whose stock file binds W-F1 to W-F4 to
# desktops. Sourced by recipes.sh, whose helpers it uses.
# (Its variables are set and read by recipes.sh, which sources it.)
x11=1

requires()
{
    needs openbox openbox
}

start_desktop()
{
    local config=$home/.config/openbox/rc.xml
    mkdir -p "${config%/*}"
    cp /etc/xdg/openbox/rc.xml "$config"
    openbox >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await xprop -root _OPENBOX_PID >/dev/null || { fail "openbox did not start"; return 1; }
    # In place of openbox's own keybinds for these keys.
    awk '/<keybind key="W-F[1-3]">/ {skipping = 1}
        skipping {if (/<\/keybind>/) skipping = 0; next}
        {print}' "$config" >"$config.new" && mv "$config.new" "$config"
    paste_before "$config" '</keyboard>'
    openbox --reconfigure || fail "openbox --reconfigure"
}
