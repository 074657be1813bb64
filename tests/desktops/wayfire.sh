# shellcheck shell=bash disable=SC2034,SC2154
# Wayfire will not start without a display device, and a virtual keyboard's
# made-up key codes would not match its bindings, which name evdev keys: its
# own configuration library says what each key would run, and that runs as
# Wayfire runs it, with /bin/sh. Sourced by recipes.sh, whose helpers it
# uses.
# (Its variables are set and read by recipes.sh, which sources it.)
title=Wayfire
pressed=0
variants=(stock empty)

requires()
{
    needs wayfire wayfire
    metadata=$(find /usr/share/wayfire/metadata /usr/local/share/wayfire/metadata \
        -maxdepth 0 2>/dev/null | head -n 1)
    [[ -n $metadata ]] || skip "Wayfire's option descriptions (metadata/command.xml) are not installed"
    [[ -n $wayfire_bindings ]] ||
        skip "wf-config's development files were missing when this build was configured" \
            "(Debian: libwf-config-dev, which scripts/install-deps recipes installs)"
}

store_recipe()
{
    mkdir -p "$home/.config"
    case $1 in
    stock) cp "$(wayfire_example)" "$home/.config/wayfire.ini" ;;
    empty) : >"$home/.config/wayfire.ini" ;;
    esac
    printf '%s\n' "$block" >>"$home/.config/wayfire.ini"
}

wayfire_example()
{
    find /usr/share/doc/wayfire/examples/wayfire.ini /usr/share/doc/wayfire/wayfire.ini \
        /usr/local/share/doc/wayfire/wayfire.ini -maxdepth 0 2>/dev/null | head -n 1
}

# What Super+F1 to F3 and F1 to F3 alone run, into $out/commands.
stored_commands()
{
    "$wayfire_bindings" "$metadata" "$home/.config/wayfire.ini" \
        '<super> KEY_F1' '<super> KEY_F2' '<super> KEY_F3' KEY_F1 KEY_F2 KEY_F3 \
        2>"$out/wayfire.log" | cut -f2- >"$out/commands"
    # Newer wf-config also logs, for every command of the file, the prefixes
    # of the command plugin's compound option that it leaves out: no error.
    ! grep -E '^EE' "$out/wayfire.log" | grep -v 'is neither specified nor has a default value$' >&2 ||
        fail "Wayfire's library finds errors in wayfire.ini"
}

check_stored()
{
    same "$desktop ($1): what Super+F1 to F3 run, and F1 to F3 alone" "$bindings" "$2"
}

launch()
{
    /bin/sh -c "$1" &
}
