# shellcheck shell=bash disable=SC2034,SC2154
# i3: an X11 window manager, run as nobody, for korvu-scene-keys refuses
# root. The session names i3, as its login does (found by its process
# alone, it would meet the processes of other tests, run as nobody too). A
# fresh user has no file of their own: i3 reads the stock one, whose first
# start offers to write one, and is told no. The user's own file binds
# Super+F1 by a variable set further down, over a continued line, and
# includes a file of keys beside it holding Super+Shift+F1 on release; it
# ends without a newline. Sourced by keys.sh, whose helpers it uses.
x11=1
as_nobody=1

requires()
{
    needs i3-wm i3 i3-msg
}

config()
{
    echo "$home/.config/i3/config"
}

# Whether the offer to write a file is up, or i3 has ended.
# shellcheck disable=SC2317 # called through await
i3_wizard_up()
{
    pgrep -f -x 'i3-config-wizard' >/dev/null || ! kill -0 "$desktop_pid"
}

start_desktop()
{
    local config
    config=$(config)
    if [[ $1 == own ]]; then
        mkdir -p "${config%/*}/keys.d"
        # shellcheck disable=SC2016 # i3's own variables
        printf '# i3 config file (v4)\nbindsym $mod+F1 exec --no-startup-id \\\n    %s\ninclude keys.d/*.conf\nset $mod Mod4' \
            "$own_command" >"$config"
        printf 'bindsym --release Mod4+Shift+F1 exec --no-startup-id %s\n' "$own_command" \
            >"${config%/*}/keys.d/own.conf"
        chown -R nobody "$home/.config"
    fi
    export XDG_CURRENT_DESKTOP=i3
    "${session[@]}" i3 >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await "${session[@]}" i3-msg -t get_version >/dev/null || { fail "i3 did not start"; return 1; }
    if [[ $1 != own ]]; then
        await i3_wizard_up
        local i
        for ((i = 0; i < 20; i++)); do
            pgrep -f -x 'i3-config-wizard' >/dev/null || break
            xdotool key Escape
            sleep 0.5
        done
    fi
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
}

# i3 found no error in the files: a duplicate binding would be one. A
# fresh user's i3 still reads the stock file, whose bar a file made to
# include it keeps.
check_desktop()
{
    local bars
    if [[ $1 == fresh ]]; then
        bars=$("${session[@]}" i3-msg -t get_bar_config)
        [[ $bars == *bar-* ]] || fail "i3 ($1): its stock bar is gone: $bars"
    fi
    ! grep -E 'ERROR: (CONFIG|Duplicate)' "$out/desktop.log" ||
        fail "i3 ($1): errors in the configuration: $(grep -E 'ERROR: (CONFIG|Duplicate)' "$out/desktop.log")"
}
