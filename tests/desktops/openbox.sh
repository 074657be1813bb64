# shellcheck shell=bash disable=SC2034,SC2154
# openbox, an X11 window manager whose stock file binds W-F1 to W-F4 to
# desktops: README's block, pasted into a terminal, makes or amends the file
# the running openbox reads, and reloads it. Sourced by recipes.sh, whose
# helpers it uses.
# (Its variables are set and read by recipes.sh, which sources it.)
x11=1
variants=(none stock)

requires()
{
    needs openbox openbox
    needs procps ps
}


start_desktop()
{
    # A fresh user has no file of its own, or one copied from the system's.
    if [[ $1 == stock ]]; then
        mkdir -p "$home/.config/openbox"
        cp /etc/xdg/openbox/rc.xml "$home/.config/openbox/rc.xml"
    fi
    openbox >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await xprop -root _OPENBOX_PID >/dev/null || { fail "openbox did not start"; return 1; }
    paste_twice
}

# The keys did only what the block binds them to: openbox's own bindings
# of them, to desktops, are gone, and the block's are there once.
check_desktop()
{
    same "$desktop ($1): the desktop after Super+F1 to F3" "_NET_CURRENT_DESKTOP(CARDINAL) = 0" \
        "$(xprop -root _NET_CURRENT_DESKTOP)"
    local file
    file=$(ps -o args= -C openbox | sed -n 's/.*--config-file \([^ ]*\).*/\1/p')
    file=${file:-$home/.config/openbox/rc.xml}
    same "$desktop ($1): W-F1 to F3's keybinds in ${file##*/}" 3 "$(grep -c '<keybind key="W-F[123]">' "$file")"
}
