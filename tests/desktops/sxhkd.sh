# shellcheck shell=bash disable=SC2034,SC2154
# sxhkd: an X11 hotkey daemon. Sourced by recipes.sh, whose helpers it uses.
# (Its variables are set and read by recipes.sh, which sources it.)
x11=1

requires()
{
    needs sxhkd sxhkd
}

start_desktop()
{
    local config=$home/.config/sxhkd/sxhkdrc
    mkdir -p "${config%/*}"
    : >"$config"
    sxhkd >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await catches "$desktop_pid" USR1 sxhkd || { fail "sxhkd did not start"; return 1; }
    printf '%s\n' "$block" >>"$config"
    kill -USR1 "$desktop_pid"
}
