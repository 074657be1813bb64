# shellcheck shell=bash disable=SC2034,SC2154
# LXDE: openbox as LXDE's session starts it, reading lxde-rc.xml, which the
# first login copies from LXDE's own; README's openbox block applies. Sourced
# by recipes.sh, whose helpers it uses.
# (Its variables are set and read by recipes.sh, which sources it.)

# openbox's, its checks after the keys among them; what differs follows.
# shellcheck source=openbox.sh
source "$desktops/openbox.sh"
title=openbox
x11=1
variants=(stock none)

requires()
{
    needs openbox-lxde-session openbox-lxde
    [[ -f /etc/xdg/openbox/LXDE/rc.xml ]] ||
        lacks "LXDE's openbox configuration" openbox-lxde-session
    needs procps ps
}

start_desktop()
{
    if [[ $1 == stock ]]; then
        mkdir -p "$home/.config/openbox"
        cp /etc/xdg/openbox/LXDE/rc.xml "$home/.config/openbox/lxde-rc.xml"
    fi
    # LXDE's session sets XDG_CONFIG_HOME, which openbox-lxde reads.
    XDG_CONFIG_HOME=$home/.config openbox-lxde >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await xprop -root _OPENBOX_PID >/dev/null || { fail "openbox did not start"; return 1; }
    paste_twice
}
