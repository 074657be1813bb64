# shellcheck shell=bash disable=SC2034,SC2154
# xbindkeys: an X11 hotkey daemon, restarted to reread its file. Sourced by
# recipes.sh, whose helpers it uses.
# (Its variables are set and read by recipes.sh, which sources it.)
x11=1
variants=(stock empty)

requires()
{
    needs xbindkeys xbindkeys
}

start_desktop()
{
    local config=$home/.xbindkeysrc
    case $1 in
    stock) xbindkeys --defaults >"$config" ;;
    empty) : >"$config" ;;
    esac
    printf '%s\n' "$block" >>"$config"
    # README restarts it; -n keeps it in the foreground, for its pid.
    xbindkeys -n >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
}
