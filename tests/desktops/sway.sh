# shellcheck shell=bash disable=SC2034,SC2154
# sway: a Wayland compositor, pressed with a virtual keyboard; it will not
# run as root, so there it runs as nobody. Sourced by recipes.sh, whose
# helpers it uses.
# (Its variables are set and read by recipes.sh, which sources it.)
variants=(stock empty other-mod)
as_nobody=1

requires()
{
    needs sway sway
    needs wtype wtype
}

check_block()
{
    check_manual_bindsym exec
}

start_desktop()
{
    local config=$home/.config/sway/config
    mkdir -p "${config%/*}"
    start_config "$1" /etc/sway/config "$config"
    "${wayland[@]}" sway -c "$config" >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await compgen -G "$run/sway-ipc.*.$desktop_pid.sock" >/dev/null ||
        { fail "sway did not start"; return 1; }
    export SWAYSOCK
    SWAYSOCK=$(compgen -G "$run/sway-ipc.*.$desktop_pid.sock")
    await_display || return 1
    printf '%s\n' "$block" >>"$config"
    "${session[@]}" swaymsg reload >/dev/null || fail "swaymsg reload"
}
