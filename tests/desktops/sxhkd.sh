# shellcheck shell=bash disable=SC2034,SC2154
# sxhkd: an X11 hotkey daemon. Sourced by recipes.sh, whose helpers it uses.
# (Its variables are set and read by recipes.sh, which sources it.)
x11=1

requires()
{
    needs sxhkd sxhkd
}

# sxhkd acts on a reload asked before its loop began only after the next
# key it has grabbed, and where the kernel does not say what a process
# waits in (/proc/PID/wchan reads 0), that loop cannot be seen: it is
# started with a key of the test's own, pressed until it answers. Then the
# file is the fresh user's, empty, with README's block.
start_desktop()
{
    local config=$home/.config/sxhkd/sxhkdrc
    mkdir -p "${config%/*}"
    printf 'super + F12\n    touch "%s/ready"\n' "$out" >"$config"
    sxhkd >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await catches "$desktop_pid" USR1 sxhkd || { fail "sxhkd did not start"; return 1; }
    press_until F12 test -e "$out/ready" || { fail "sxhkd never ran a key of its own"; return 1; }
    rm -f "$out/ready"
    printf '%s\n' "$block" >"$config"
    kill -USR1 "$desktop_pid"
}
