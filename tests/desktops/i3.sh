# shellcheck shell=bash disable=SC2034,SC2154
# i3: an X11 window manager. Sourced by recipes.sh, whose helpers it uses.
# (Its variables are set and read by recipes.sh, which sources it.)
x11=1
variants=(stock empty other-mod)

requires()
{
    needs i3-wm i3 i3-msg
}

check_block()
{
    check_manual_bindsym "exec --no-startup-id"
}

start_desktop()
{
    local config=$home/.config/i3/config
    mkdir -p "${config%/*}"
    start_config "$1" /etc/i3/config "$config"
    i3 -c "$config" >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await i3-msg -t get_version >/dev/null || { fail "i3 did not start"; return 1; }
    printf '%s\n' "$block" >>"$config"
    i3-msg reload >/dev/null || fail "i3-msg reload"
}
