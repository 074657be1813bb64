# shellcheck shell=bash disable=SC2034,SC2154
# Wayfire will not start without a display device, and a virtual keyboard's
# made-up key codes would not match its bindings, which name evdev keys: a
# stand-in process named wayfire runs as the user's compositor, and a key
# "pressed" runs what Wayfire's own configuration library reads the user's
# wayfire.ini to bind to it, with /bin/sh, as Wayfire runs it. The user's
# own binding holds Super+F1 and Super+F5 in one option, at the end of a
# copy of Wayfire's example file that has no last newline. Sourced by
# keys.sh, whose helpers it uses.
as_nobody=1

requires()
{
    metadata=$(find /usr/share/wayfire/metadata /usr/local/share/wayfire/metadata \
        -maxdepth 0 2>/dev/null | head -n 1)
    [[ -n $metadata ]] ||
        skip "Wayfire's option descriptions are not installed (Debian: wayfire," \
            "which scripts/install-deps desktops installs)"
    wayfire_bindings=$build/tests/wayfire-bindings
    [[ -x $wayfire_bindings ]] ||
        skip "wf-config's development files were missing when this build was configured" \
            "(Debian: libwf-config-dev, which scripts/install-deps desktops installs)"
    example=$(find /usr/share/doc/wayfire/examples/wayfire.ini /usr/share/doc/wayfire/wayfire.ini \
        /usr/local/share/doc/wayfire/wayfire.ini -maxdepth 0 2>/dev/null | head -n 1)
    [[ -n $example ]] || skip "Wayfire's example wayfire.ini is not installed (Debian: wayfire)"
}

config()
{
    echo "$home/.config/wayfire.ini"
}

start_desktop()
{
    if [[ $1 == own ]]; then
        cp "$example" "$(config)"
        printf '\n[command]\nbinding_own = <super> KEY_F1 | <super> KEY_F5\ncommand_own = %s' \
            "$own_command" >>"$(config)"
        chown nobody "$(config)" 2>/dev/null
    fi
    mkdir -p "$scratch/stand-in"
    cp "$(command -v sleep)" "$scratch/stand-in/wayfire"
    "${session[@]}" "$scratch/stand-in/wayfire" infinity &
    desktop_pid=$!
    export XDG_CURRENT_DESKTOP=Wayfire WAYLAND_DISPLAY=wayland-1
}

# Runs what the file binds to the key, and fails on a line Wayfire's
# library finds wrong in it.
press_stored()
{
    local key=KEY_$2 command
    case $1 in
    super) key="<super> $key" ;;
    super-shift) key="<super> <shift> $key" ;;
    esac
    [[ -e $(config) ]] || return 0
    "$wayfire_bindings" "$metadata" "$(config)" "$key" 2>"$out/wayfire-read" | cut -f2- >"$out/commands"
    # Newer wf-config also logs, for every command of the file, the prefixes
    # of the command plugin's compound option that it leaves out: no error.
    ! grep -E '^EE' "$out/wayfire-read" | grep -v 'is neither specified nor has a default value$' >&2 ||
        fail "Wayfire's library finds errors in wayfire.ini"
    while IFS= read -r command; do
        "${session[@]}" /bin/sh -c "$command" &
    done <"$out/commands"
}

settings()
{
    file_as_is "$(config)"
}

# The user's option kept the other key it held; a fresh user's file is
# Wayfire's defaults and the scenes alone.
check_desktop()
{
    if [[ $1 == own ]]; then
        press super F5
        await test -e "$out/own" || fail "Wayfire ($1): the user's own Super+F5 no longer runs"
        rm -f "$out/own"
    else
        same "Wayfire ($1): the lines of the file made" 12 "$(wc -l <"$(config)")"
        refuses_without_command
    fi
}

# A file whose plugins leave out the command plugin, in a list continued
# over two lines, is left as it is.
refuses_without_command()
{
    local said_now
    cp "$(config)" "$out/kept"
    printf '[core]\nplugins = move \\\n  grid\n' >>"$(config)"
    cp "$(config)" "$out/uncommanded"
    said_now=$(keys_run 4) && fail "Wayfire: korvu-scene-keys bound a scene that its plugins would not run"
    [[ $said_now == *"leave out Wayfire's command plugin"*": nothing changed" ]] ||
        fail "Wayfire: korvu-scene-keys did not say why it left a file without the command plugin: $said_now"
    cmp -s "$out/uncommanded" "$(config)" || fail "Wayfire: korvu-scene-keys changed a file it refused"
    cat "$out/kept" >"$(config)"
}
