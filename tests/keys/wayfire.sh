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

# The file without what an editor may change in it, the indentation and
# blank lines; or that there is none.
unformatted()
{
    if [[ -e $1 ]]; then
        awk '{sub(/^[ \t]+/, "")} NF' "$1"
    else
        echo "(no file)"
    fi
}

# From the settings before: the driver's last run may have left scenes
# bound.
extra_checks()
{
    said=$(keys_run --remove) || fail "Wayfire ($1): korvu-scene-keys --remove, before the checks: $said"
    same "Wayfire ($1): the settings before the checks" "$(cat "$out/before")" "$(settings)"
    reformatted "$1"
    linked "$1"
    made_dirs "$1"
    [[ $1 != own ]] || unrecorded
}

# Bound, then reformatted by an editor: blank lines gone, every line
# indented, a blank line before each section, scene 1's section moved to
# the top and, above it, out of any section, the comment keeping the
# user's option, scene 3's options deleted but their section left, and,
# for the user with a binding of their own, the copy of it deleted. A new
# run and --remove find every option and every line taken wherever they
# stand: the user's option comes back where its comment stands, in a
# section of its own name.
reformatted()
{
    local file expected
    file=$(config)
    [[ ! -e $file ]] || cp "$file" "$out/unbound"
    expected=$(unformatted "$out/unbound")
    said=$(keys_run 1-3 13) || fail "Wayfire ($1): korvu-scene-keys 1-3 13, to reformat: status $?: $said"
    awk '
        /#korvu-scene-keys: scene 1$/ {moved = moved "  " $0 "\n"; next}
        /^#korvu-scene-keys took: / {took = took "  " $0 "\n"; next}
        /^(binding|command)_korvu_scene_3 / || /#korvu-scene-keys: for scenes / {next}
        /^$/ {next}
        /^\[/ {rest = rest "\n"}
        {rest = rest "  " $0 "\n"}
        END {printf "%s%s%s", took, moved, rest}' "$file" >"$out/reformatted"
    cat "$out/reformatted" >"$file"
    said=$(keys_run 1-3 13) || fail "Wayfire ($1): korvu-scene-keys 1-3 13, reformatted: status $?: $said"
    said "Super+F1: scene 1, as before"
    said "Super+F3: the binding of scene 3 is gone from $file"
    said "Super+F3: scene 3"
    press_until_answered F1 || fail "Wayfire ($1): Super+F1, its section moved, never sent scene 1"
    press_until_answered F3 || fail "Wayfire ($1): Super+F3, bound again, never sent scene 3"
    if [[ $1 == own ]]; then
        expected=$(echo "[command]" && grep '^binding_own = ' <<<"$expected" && grep -v '^binding_own = ' <<<"$expected")
    fi
    said=$(keys_run --remove) || fail "Wayfire ($1): korvu-scene-keys --remove, reformatted: status $?: $said"
    if [[ $1 == own ]]; then
        said "Super+F1: given back to binding_own in [command] of $file"
        press super F1
        await test -e "$out/own" || fail "Wayfire ($1): the user's own Super+F1 no longer runs after --remove"
        rm -f "$out/own"
    fi
    same "Wayfire ($1): the reformatted file after --remove, against the file before, unformatted" "$expected" \
        "$(unformatted "$file")"
    same "Wayfire ($1): what is kept after --remove, reformatted" "" "$(kept_files)"
    if [[ -e $out/unbound ]]; then cat "$out/unbound" >"$file"; else rm -f "$file"; fi
}

# The file as a symbolic link into a dotfiles folder, an empty file there
# for a fresh user: the scenes are bound in the file it leads to, the link
# stays, and --remove gives that file back byte for byte, leaving nothing
# beside either.
linked()
{
    local file dotfiles
    file=$(config)
    dotfiles=$home/dotfiles
    mkdir "$dotfiles"
    if [[ -e $file ]]; then mv "$file" "$dotfiles/wayfire.ini"; else : >"$dotfiles/wayfire.ini"; fi
    ln -s ../dotfiles/wayfire.ini "$file"
    chown -h nobody "$dotfiles" "$dotfiles/wayfire.ini" "$file"
    cp "$dotfiles/wayfire.ini" "$out/linked"
    said=$(keys_run 1 13) || fail "Wayfire ($1): korvu-scene-keys 1 13, linked: status $?: $said"
    [[ -L $file ]] || fail "Wayfire ($1): the symbolic link became a file"
    grep -q '/scene-key 1 ' "$dotfiles/wayfire.ini" || fail "Wayfire ($1): the linked file does not bind scene 1"
    press_until_answered F1 || fail "Wayfire ($1): Super+F1, bound through the link, never sent scene 1"
    said=$(keys_run --remove) || fail "Wayfire ($1): korvu-scene-keys --remove, linked: status $?: $said"
    same "Wayfire ($1): where the link leads after --remove" ../dotfiles/wayfire.ini "$(readlink "$file")"
    cmp -s "$out/linked" "$dotfiles/wayfire.ini" ||
        fail "Wayfire ($1): the linked file after --remove: $(diff "$out/linked" "$dotfiles/wayfire.ini")"
    same "Wayfire ($1): beside the link and the file it leads to, after --remove" \
        $'wayfire.ini\nwayfire.ini' "$(find "${file%/*}" "$dotfiles" -maxdepth 1 -name '*wayfire.ini*' -printf '%f\n')"
    same "Wayfire ($1): what is kept after --remove, linked" "" "$(kept_files)"
    rm "$file"
    if [[ -s $dotfiles/wayfire.ini ]]; then mv "$dotfiles/wayfire.ini" "$file"; else rm "$dotfiles/wayfire.ini"; fi
    rmdir "$dotfiles"
}

# Where the configuration home is two directories not made yet: the file
# is made there, and --remove takes it away with both directories.
made_dirs()
{
    local config_home=$home/.config/deep/er
    said=$("${session[@]}" XDG_CONFIG_HOME="$config_home" "$keys" 1 2>&1) ||
        fail "Wayfire ($1): korvu-scene-keys 1, the configuration home not made: status $?: $said"
    [[ -f $config_home/wayfire.ini ]] || fail "Wayfire ($1): no file made in a configuration home not made yet"
    said=$("${session[@]}" XDG_CONFIG_HOME="$config_home" "$keys" --remove 2>&1) ||
        fail "Wayfire ($1): korvu-scene-keys --remove, the configuration home made: status $?: $said"
    same "Wayfire ($1): what --remove left of the configuration home it made" "" \
        "$(find "$home/.config/deep" 2>/dev/null)"
    same "Wayfire ($1): what is kept after --remove, the configuration home made" "" "$(kept_files)"
}

# The record lost between bind and --remove, as where wayfire.ini came
# from another machine through dotfiles: the copy of the user's option,
# with the comment right after it, is enough to give it back.
unrecorded()
{
    local file
    file=$(config)
    cp "$file" "$out/unbound"
    said=$(keys_run 1-3 13) || fail "Wayfire (own): korvu-scene-keys 1-3 13, to lose the record: status $?: $said"
    rm "$home/.local/state/korvu-scene-keys/wayfire"
    said=$(keys_run --remove) || fail "Wayfire (own): korvu-scene-keys --remove, the record lost: status $?: $said"
    said "Super+F1: given back to binding_own in [command] of $file"
    same "Wayfire (own): the file after --remove, the record lost, against the file before, unformatted" \
        "$(unformatted "$out/unbound")" "$(unformatted "$file")"
    same "Wayfire (own): what is kept after --remove, the record lost" "" "$(kept_files)"
    cat "$out/unbound" >"$file"
}
