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
    case ":${XDG_CURRENT_DESKTOP-}:" in
    *:LXDE:* | *:LXDE-pi*) return 0 ;;
    esac
    return 1
}

running()
{
    openbox_pid=$(openbox_session_pid | sed -n 1p) && [ -n "$openbox_pid" ] && openbox_is_lxde "$openbox_pid"
}
