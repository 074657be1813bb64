# shellcheck shell=bash disable=SC2034,SC2154
# sway: a Wayland compositor, pressed with a virtual keyboard; it will not
# run as root, so there it runs as nobody. A fresh user has no file of
# their own, and sway reads its stock one. The user's own file includes the
# stock one and a file of keys beside it, which holds Super+F1 in a block,
# by a variable of theirs and a lower-case key name, and Super+Shift+F1 on
# release; their main file ends without a newline. (The virtual keyboard
# brings a keymap of its own, so a binding by key code cannot be pressed.)
# A user of i3 too has only i3's file, which sway reads when it finds none
# of its own. Its extra checks reformat the file, and start sway on a file
# whose name is not ASCII. Sourced by keys.sh, whose helpers it uses.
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

# Writes standard input over FILE in place, as an editor saves it, through
# a link as well, keeping its owner. Usage: save FILE
save()
{
    local text
    text=$(cat && echo .)
    printf '%s' "${text%.}" >"$1"
}

# Bound, then the file reformatted as an editor does it (every line
# indented, scene 13's block moved before scene 1's, blank lines gone): a
# new run and --remove still find every line of korvu-scene-keys', and
# leave the file as the editor left it. The file is a link to one beside
# it, as a folder of dotfiles keeps them, and stays one.
reformatted()
{
    local config dotfile
    config=$(config)
    dotfile=$config.dotfile
    mv "$config" "$dotfile"
    ln -s "${dotfile##*/}" "$config"
    chown -h nobody "$dotfile" "$config"
    sed 's/^/    /' "$dotfile" >"$out/sway-wanted"
    said=$(keys_run 1 13) || { fail "sway (reformatted): korvu-scene-keys 1 13: status $?: $said"; return; }
    sed 's/^/    /' "$dotfile" |
        awk '{ t = $0; sub(/^[ \t]+/, "", t) }
            t == "# korvu-scene-keys: scene 1" { at = NR }
            t == "# korvu-scene-keys: scene 13" { moving = 1 }
            { line[NR] = $0; if (moving) { block = block $0 "\n"; taken[NR] = 1 } }
            t == "# korvu-scene-keys: scene 13 ends" { moving = 0 }
            END { for (i = 1; i <= NR; i++) { if (i == at) printf "%s", block; if (!taken[i]) print line[i] } }' |
        sed '/^[[:space:]]*$/d' | save "$dotfile"
    "${session[@]}" SWAYSOCK="$SWAYSOCK" swaymsg reload >/dev/null || fail "sway (reformatted): swaymsg reload"
    file_as_is "$dotfile" >"$out/sway-reformatted"
    said=$(keys_run 1 13) || fail "sway (reformatted): korvu-scene-keys 1 13 again: status $?: $said"
    said "Super+F1: scene 1, as before"
    said "Super+Shift+F1: scene 13, as before"
    same "sway (reformatted): the file after a second run" "$(cat "$out/sway-reformatted")" "$(file_as_is "$dotfile")"
    press_until_answered F1 || fail "sway (reformatted): Super+F1 never sent scene 1"
    said=$(keys_run 1) || fail "sway (reformatted): korvu-scene-keys 1: status $?: $said"
    said "Super+Shift+F1: scene 13 taken off"
    grep -q "^Super+Shift+F1: given back to bindsym --release" <<<"$said" ||
        fail "sway (reformatted): Super+Shift+F1 was not given back: $said"
    said=$(keys_run --remove) || fail "sway (reformatted): --remove: status $?: $said"
    said "Super+F1: scene 1 taken off"
    same "sway (reformatted): the file after --remove" "$(file_as_is "$out/sway-wanted")" "$(file_as_is "$dotfile")"
    [[ -L $config ]] || fail "sway (reformatted): $config is no longer a link"
    press_until F1 test -e "$out/own" || fail "sway (reformatted): the user's own Super+F1 never fired after --remove"
    rm -f "$out/own"
}

# A file whose name holds letters beyond ASCII, but nothing that needs
# quoting, is amended as it is: sway started on one of its own choosing.
non_ascii()
{
    local file=$home/.config/sway/größe-ñ
    printf 'bindsym Mod4+F1 exec %s\n' "$own_command" >"$file"
    chown nobody "$file"
    file_as_is "$file" >"$out/sway-wanted"
    end_process "$desktop_pid"
    rm -rf "${run:?}"/*
    # A sway makes its socket where SWAYSOCK says, if it is set.
    unset SWAYSOCK
    "${wayland[@]}" sway -c "$file" >>"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await compgen -G "$run/sway-ipc.*.$desktop_pid.sock" >/dev/null || { fail "sway -c $file did not start"; return; }
    SWAYSOCK=$(compgen -G "$run/sway-ipc.*.$desktop_pid.sock")
    export SWAYSOCK
    await_display || return
    said=$(keys_run 1) || { fail "sway ($file): korvu-scene-keys 1: status $?: $said"; return; }
    press_until_answered F1 || fail "sway ($file): Super+F1 never sent scene 1"
    [[ ! -e $out/own ]] || fail "sway ($file): the user's own binding fired beside scene 1"
    said=$(keys_run --remove) || fail "sway ($file): --remove: status $?: $said"
    same "sway ($file): the file after --remove" "$(cat "$out/sway-wanted")" "$(file_as_is "$file")"
}

extra_checks()
{
    [[ $1 == own ]] || return 0
    said=$(keys_run --remove) || fail "sway ($1): --remove before the extra checks: status $?: $said"
    reformatted
    non_ascii
}
