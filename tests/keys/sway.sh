# shellcheck shell=bash disable=SC2034,SC2154
# sway: a Wayland compositor, pressed with a virtual keyboard; it will not
# run as root, so there it runs as nobody. A fresh user has no file of
# their own, and sway reads its stock one. The user's own file includes the
# stock one and a file of keys beside it, which holds Super+F1 in a block,
# by a variable of theirs and a lower-case key name, and Super+Shift+F1 on
# release; their main file ends without a newline. (The virtual keyboard
# brings a keymap of its own, so a binding by key code cannot be pressed.)
# A user of i3 too has only i3's file, which sway reads when it finds none
# of its own. Sourced by keys.sh, whose helpers it uses.
as_nobody=1
variants=(fresh own i3-file)

requires()
{
    needs sway sway swaymsg
    needs wtype wtype
}

config()
{
    echo "$home/.config/sway/config"
}

start_desktop()
{
    local config
    config=$(config)
    if [[ $1 == own ]]; then
        mkdir -p "${config%/*}/keys.d"
        # shellcheck disable=SC2016 # sway's own variables
        printf 'include /etc/sway/config\nset $super Mod4\ninclude keys.d/*.conf' >"$config"
        # shellcheck disable=SC2016
        printf 'bindsym {\n    $super+f1 exec %s\n}\nbindsym --release --no-warn Shift+Mod4+F1 exec %s\n' \
            "$own_command" "$own_command" >"${config%/*}/keys.d/own.conf"
        chown -R nobody "$home/.config" 2>/dev/null
    elif [[ $1 == i3-file ]]; then
        mkdir -p "$home/.config/i3"
        printf 'include /etc/sway/config\n' >"$home/.config/i3/config"
        chown -R nobody "$home/.config"
    fi
    "${wayland[@]}" sway >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await compgen -G "$run/sway-ipc.*.$desktop_pid.sock" >/dev/null ||
        { fail "sway did not start"; return 1; }
    SWAYSOCK=$(compgen -G "$run/sway-ipc.*.$desktop_pid.sock")
    export SWAYSOCK XDG_CURRENT_DESKTOP=sway
    await_display
}

# The files and directories of the home, but the caches its bar's fonts
# make when they please, and the files the user's settings are in.
settings()
{
    local config
    config=$(config)
    (cd "$home" && find . -mindepth 1 -path ./.cache -prune -o -print | sort)
    cat "$config" 2>/dev/null || echo "(no file)"
    cat "${config%/*}/keys.d/own.conf" 2>/dev/null
    cat "$home/.config/i3/config" 2>/dev/null
}

# sway still reads its stock file, whose bar a file made to include it
# keeps, and reads i3's file through one of its own, leaving i3's as it
# was; and reloading found no error in what korvu-scene-keys wrote.
check_desktop()
{
    local bars
    if [[ $1 == i3-file ]]; then
        same "sway ($1): i3's file" "include /etc/sway/config" "$(cat "$home/.config/i3/config")"
        grep -qx "include $home/.config/i3/config" "$(config)" ||
            fail "sway ($1): its file does not include i3's: $(cat "$(config)")"
    fi
    bars=$("${session[@]}" SWAYSOCK="$SWAYSOCK" swaymsg -r -t get_bar_config)
    [[ $bars == *bar-0* ]] || fail "sway ($1): its stock bar is gone: $bars"
    ! grep -q 'Error on line' "$out/desktop.log" ||
        fail "sway ($1): errors in the configuration: $(grep 'Error on line' "$out/desktop.log")"
}
