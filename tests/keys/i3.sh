# shellcheck shell=bash disable=SC2034,SC2154
# i3: an X11 window manager, run as nobody, for korvu-scene-keys refuses
# root. The session names i3, as its login does (found by its process
# alone, it would meet the processes of other tests, run as nobody too). A
# fresh user has no file of their own: i3 reads the stock one, whose first
# start offers to write one, and is told no. The user's own file binds
# Super+F1 by a variable set further down, over a continued line, and
# includes a file of keys beside it holding Super+Shift+F1 on release; it
# ends without a newline. Its extra checks reformat the files, give i3
# files it converts as it reads them, and start it on a file whose name
# is not ASCII. Sourced by keys.sh, whose helpers it uses.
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

# Writes standard input over FILE in place, as an editor saves it, through
# a link as well, keeping its owner. Usage: save FILE
save()
{
    local text
    text=$(cat && echo .)
    printf '%s' "${text%.}" >"$1"
}

# Whether i3 has read its file again and answers.
i3_reload()
{
    "${session[@]}" i3-msg reload >/dev/null || fail "i3 ($variant): i3-msg reload"
}

# Bound, then the files reformatted as an editor does it (every line but
# i3's header indented, scene 13's block moved to the top, blank lines
# gone), and the line commented out for Super+Shift+F1 deleted: a new run
# and --remove still find every line of korvu-scene-keys' and every line
# it commented out, say where one is gone, and leave the files as the
# editor left them but for that. The file of keys is a link into a folder
# of dotfiles, and stays one.
reformatted()
{
    local config own_conf dotfile
    config=$(config)
    own_conf=${config%/*}/keys.d/own.conf
    dotfile=$home/dotfiles/own.conf
    mkdir -p "$home/dotfiles"
    mv "$own_conf" "$dotfile"
    ln -s "$dotfile" "$own_conf"
    chown -h nobody "$home/dotfiles" "$dotfile" "$own_conf"
    sed '2,$s/^/    /' "$config" >"$out/i3-wanted"
    said=$(keys_run 1 13) || { fail "i3 (reformatted): korvu-scene-keys 1 13: status $?: $said"; return; }
    sed '2,$s/^/    /' "$config" |
        awk '{ t = $0; sub(/^[ \t]+/, "", t) }
            t == "# korvu-scene-keys: scene 13" { moving = 1 }
            moving { block = block $0 "\n" } !moving { rest = rest $0 "\n" }
            t == "# korvu-scene-keys: scene 13 ends" { moving = 0 }
            END { printf "%s%s", block, rest }' | sed '/^[[:space:]]*$/d' | save "$config"
    grep -v 'korvu-scene-keys: scene 13 took: ' "$dotfile" | save "$dotfile"
    i3_reload
    file_as_is "$config" >"$out/i3-reformatted"
    said=$(keys_run 1 13) || fail "i3 (reformatted): korvu-scene-keys 1 13 again: status $?: $said"
    said "Super+F1: scene 1, as before"
    said "Super+Shift+F1: scene 13, as before"
    same "i3 (reformatted): the file after a second run" "$(cat "$out/i3-reformatted")" "$(file_as_is "$config")"
    said=$(keys_run 1) || fail "i3 (reformatted): korvu-scene-keys 1: status $?: $said"
    said "Super+Shift+F1: scene 13 taken off"
    said "Super+Shift+F1: nothing is commented out for it in $dotfile any more: nothing given back there"
    ! grep -q 'Super+Shift+F1: given back' <<<"$said" || fail "i3 (reformatted): gave back what was gone: $said"
    said=$(keys_run --remove) || fail "i3 (reformatted): --remove: status $?: $said"
    said "Super+F1: scene 1 taken off"
    grep -q "^Super+F1: given back to bindsym \$mod+F1 exec" <<<"$said" ||
        fail "i3 (reformatted): --remove did not give Super+F1 back: $said"
    same "i3 (reformatted): the file after --remove" "$(file_as_is "$out/i3-wanted")" "$(file_as_is "$config")"
    same "i3 (reformatted): the file of keys after --remove" "(0 bytes)" "$(file_as_is "$dotfile")"
    [[ -L $own_conf ]] || fail "i3 (reformatted): $own_conf is no longer a link"
    press_until F1 test -e "$out/own" || fail "i3 (reformatted): the user's own Super+F1 never fired after --remove"
    rm -f "$out/own"
}

# A scene's block, or its binding alone, deleted by hand: --remove still
# gives back the line it commented out, found by its mark, says what was
# gone, and leaves the file as before.
block_deleted()
{
    local config
    config=$(config)
    file_as_is "$config" >"$out/i3-wanted"
    said=$(keys_run 1) || { fail "i3 (block deleted): korvu-scene-keys 1: status $?: $said"; return; }
    awk '{ t = $0; sub(/^[ \t]+/, "", t) } t == "# korvu-scene-keys: scene 1" { skip = 1 } !skip { print }
        t == "# korvu-scene-keys: scene 1 ends" { skip = 0 }' "$config" | save "$config"
    grep -q 'scene 1 took: ' "$config" || { fail "i3 (block deleted): nothing commented out: $(cat "$config")"; return; }
    said=$(keys_run --remove) || fail "i3 (block deleted): --remove: status $?: $said"
    said "Super+F1: given back to what was commented out for it in $config"
    same "i3 (block deleted): the file after --remove" "$(cat "$out/i3-wanted")" "$(file_as_is "$config")"
    said=$(keys_run 1) || { fail "i3 (binding deleted): korvu-scene-keys 1: status $?: $said"; return; }
    grep -v 'scene-key 1$' "$config" | save "$config"
    said=$(keys_run --remove) || fail "i3 (binding deleted): --remove: status $?: $said"
    said "Super+F1: its binding of scene 1 was gone from $config already"
    grep -q "^Super+F1: given back to bindsym " <<<"$said" || fail "i3 (binding deleted): not given back: $said"
    same "i3 (binding deleted): the file after --remove" "$(cat "$out/i3-wanted")" "$(file_as_is "$config")"
}

# i3 converts a file with no sign of its current syntax as one of its
# first; where that changes nothing but a bar, as for an empty file or
# one without the header, it is amended as it stands, and given back
# exactly, and i3 reads it as before (a bar more, or less, would say it
# did not): one read as current by the user's binding that is commented
# out too. Where it would change, the advice, followed, makes a file that
# is amended; where this i3 converts no file, it is amended as it stands.
current_syntax()
{
    local config content advice bars
    config=$(config)
    for content in "" "bindsym Mod4+F1 exec --no-startup-id $own_command" \
        "bindcode Mod4+67 exec --no-startup-id $own_command"; do
        printf '%s' "$content" | save "$config"
        file_as_is "$config" >"$out/i3-wanted"
        i3_reload
        bars=$("${session[@]}" i3-msg -t get_bar_config)
        said=$(keys_run 1) || { fail "i3 (a file of [$content]): korvu-scene-keys 1: status $?: $said"; continue; }
        press_until_answered F1 || fail "i3 (a file of [$content]): Super+F1 never sent scene 1"
        [[ ! -e $out/own ]] || fail "i3 (a file of [$content]): the user's own binding fired beside scene 1"
        same "i3 (a file of [$content]): its bars, bound" "$bars" "$("${session[@]}" i3-msg -t get_bar_config)"
        said=$(keys_run --remove) || fail "i3 (a file of [$content]): --remove: status $?: $said"
        same "i3 (a file of [$content]): the file after --remove" "$(cat "$out/i3-wanted")" "$(file_as_is "$config")"
    done
    # A switch to workspace 5, as i3's first syntax wrote it. An i3 that no
    # longer converts such a file (4.24 on) reads it as it stands, so it is
    # amended as it stands and given back exactly.
    printf 'bindsym Mod4+F1 5\n' | save "$config"
    file_as_is "$config" >"$out/i3-wanted"
    i3_reload
    if ! i3 -C -c "$config" 2>&1 | grep -q 'converted configuration file from v3'; then
        said=$(keys_run 1) || { fail "i3 (a file of version 3, read as it stands): korvu-scene-keys 1: status $?: $said"; return; }
        grep -q "^Super+F1: taken from bindsym Mod4+F1 5 " <<<"$said" ||
            fail "i3 (a file of version 3, read as it stands): it did not take Super+F1: $said"
        press_until_answered F1 || fail "i3 (a file of version 3, read as it stands): Super+F1 never sent scene 1"
        said=$(keys_run --remove) || fail "i3 (a file of version 3, read as it stands): --remove: status $?: $said"
        same "i3 (a file of version 3, read as it stands): the file after --remove" "$(cat "$out/i3-wanted")" \
            "$(file_as_is "$config")"
        return
    fi
    said=$(keys_run 1) && fail "i3 (a file of version 3): korvu-scene-keys 1 amended it: $said"
    same "i3 (a file of version 3): the file after a refusal" "bindsym Mod4+F1 5" "$(cat "$config")"
    advice=${said#*the header that says so: }
    advice=${advice%: nothing changed}
    [[ $advice != "$said" ]] || { fail "i3 (a file of version 3): no advice: $said"; return; }
    "${session[@]}" sh -c "$advice" || fail "i3 (a file of version 3): the advice failed: $advice"
    file_as_is "$config" >"$out/i3-wanted"
    i3_reload
    said=$(keys_run 1) || fail "i3 (a file of version 3, converted): korvu-scene-keys 1: status $?: $said"
    grep -q "^Super+F1: taken from bindsym Mod4+F1 workspace 5 " <<<"$said" ||
        fail "i3 (a file of version 3, converted): it did not take Super+F1 from workspace 5: $said"
    said=$(keys_run --remove) || fail "i3 (a file of version 3, converted): --remove: status $?: $said"
    same "i3 (a file of version 3, converted): the file after --remove" "$(cat "$out/i3-wanted")" \
        "$(file_as_is "$config")"
}

# A file whose name holds letters beyond ASCII, but nothing that needs
# quoting, is amended as it is: i3 started on one of its own choosing.
non_ascii()
{
    local file=$home/.config/i3/größe-ñ
    printf '# i3 config file (v4)\nbindsym Mod4+F1 exec --no-startup-id %s\n' "$own_command" >"$file"
    chown nobody "$file"
    file_as_is "$file" >"$out/i3-wanted"
    end_process "$desktop_pid"
    "${session[@]}" i3 -c "$file" >>"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await "${session[@]}" i3-msg -t get_version >/dev/null || { fail "i3 -c $file did not start"; return 1; }
    said=$(keys_run 1) || { fail "i3 ($file): korvu-scene-keys 1: status $?: $said"; return; }
    press_until_answered F1 || fail "i3 ($file): Super+F1 never sent scene 1"
    said=$(keys_run --remove) || fail "i3 ($file): --remove: status $?: $said"
    same "i3 ($file): the file after --remove" "$(cat "$out/i3-wanted")" "$(file_as_is "$file")"
}

# With no space left where i3's files are (a small tmpfs, full, mounted
# over their folder in the test's own mount namespace), a run says so in
# one line naming the file, fails, and leaves every file as it was.
# Prints what failed, and fails, where a check does.
full_disk()
{
    local dir before
    dir=${config%/*}
    cp -a "$dir" "$out/i3-dir"
    mount -t tmpfs -o size=64k,mode=755 tmpfs "$dir" || return
    cp -a "$out/i3-dir/." "$dir"
    dd if=/dev/zero of="$dir/filler" bs=1k 2>/dev/null
    before=$(settings)
    said=$(keys_run 1 13)
    same "i3 (a full file system): status" 1 "$?"
    same "i3 (a full file system): said" "korvu-scene-keys: $config: No space left on device: nothing changed" "$said"
    same "i3 (a full file system): the settings" "$before" "$(settings)"
    ((failures == 0))
}

extra_checks()
{
    [[ $1 == own ]] || return 0
    said=$(keys_run --remove) || fail "i3 ($1): --remove before the extra checks: status $?: $said"
    reformatted
    block_deleted
    if ((EUID == 0)); then
        config=$(config) unshare --mount --propagation private bash -c "source $(dirname "$0")/lib.sh
            $(declare -p session home out keys)
            $(declare -f config settings keys_run full_disk); full_disk" || fail "i3: a full file system"
    fi
    current_syntax
    non_ascii
}
