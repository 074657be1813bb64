# shellcheck shell=sh disable=SC2034
# LXDE: its window manager is openbox, which its session starts on
# ~/.config/openbox/lxde-rc.xml (lxde-pi-rc.xml on Raspberry Pi OS), the
# first login's copy of LXDE's own, which binds Super+F1 to F4 to desktops:
# openbox's file does the rest, on the file that openbox reads.
# shellcheck source-path=SCRIPTDIR source=openbox.sh disable=SC2154 # the core sets keys_dir
. "$keys_dir/openbox.sh"
desktop=LXDE

named()
{
    # Raspberry Pi OS names its X session LXDE-pi-x (LXDE-pi before it);
    # its Wayland ones, LXDE-pi-labwc and LXDE-pi-wayfire, are not openbox's.
    session_names LXDE || session_names LXDE-pi || session_names LXDE-pi-x
}

running()
{
    openbox_pid=$(openbox_session_pid | sed -n 1p) && [ -n "$openbox_pid" ] && openbox_is_lxde "$openbox_pid"
}
