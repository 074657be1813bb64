# shellcheck shell=bash disable=SC2154
# The checks of a hotkey daemon's file (sxhkd, xbindkeys) reformatted by an
# editor and made a symbolic link, for tests/keys/sxhkd.sh and
# xbindkeys.sh, which source it. Each defines:
#   hotkey_file        prints the daemon's file
#   editor_reformat    the file on standard input as an editor reformats
#                      it, on standard output: scene 1's binding moved to
#                      the end with a blank line after its mark, scene 3's
#                      binding deleted but its mark left, the user's
#                      Super+Shift+F1, commented out, deleted
#   own_shifted        prints the lines of the user's Super+Shift+F1, as
#                      unformatted leaves them
#   scene_one          a grep pattern of the line that runs scene 1 (set)
#   beside_link FILE DOTFILES: prints the names, one a line, of what is
#                      beside the link and the file it leads to
#   before_reformatted VARIANT, if defined: changes the file before its
#                      scenes are bound, for the reformatted check

# The file without what an editor may change in it: the indentation, and
# blank lines.
unformatted()
{
    awk '{sub(/^[ \t]+/, "")} NF' "$@"
}

# From the settings before: the driver's last run may have left scenes
# bound.
extra_checks()
{
    said=$(keys_run --remove) || fail "$desktop ($1): korvu-scene-keys --remove, before the checks: $said"
    same "$desktop ($1): the settings before the checks" "$(cat "$out/before")" "$(settings)"
    reformatted "$1"
    linked "$1"
}

# Bound, then reformatted by an editor. A new run and --remove find every
# binding and every line taken wherever they stand, and say what has gone.
reformatted()
{
    local file expected shifted=()
    file=$(hotkey_file)
    if declare -F before_reformatted >/dev/null; then
        before_reformatted "$1"
    fi
    cp "$file" "$out/unbound"
    said=$(keys_run 1-3 13) || fail "$desktop ($1): korvu-scene-keys 1-3 13, to reformat: status $?: $said"
    editor_reformat <"$file" >"$out/reformatted"
    cat "$out/reformatted" >"$file"
    said=$(keys_run 1-3 13) || fail "$desktop ($1): korvu-scene-keys 1-3 13, reformatted: status $?: $said"
    said "Super+F1: scene 1, as before"
    said "Super+F3: the binding of scene 3 is gone from $file"
    said "Super+F3: scene 3"
    press_until_answered F1 || fail "$desktop ($1): Super+F1, its binding moved, never sent scene 1"
    press_until_answered F3 || fail "$desktop ($1): Super+F3, bound again, never sent scene 3"
    expected=$(unformatted "$out/unbound")
    if [[ $1 == own ]]; then
        mapfile -t shifted < <(own_shifted)
        said "Super+Shift+F1: '${shifted[0]}', a line of yours commented out in $file, is gone from it: it cannot be given back"
        expected=$(grep -vxF -e "${shifted[0]}" -e "${shifted[1]}" <<<"$expected")
    fi
    said=$(keys_run --remove) || fail "$desktop ($1): korvu-scene-keys --remove, reformatted: status $?: $said"
    if [[ $1 == own ]]; then
        said "Super+F1: given back to the binding of yours in $file"
        press_until F1 test -e "$out/own" || fail "$desktop ($1): the user's own Super+F1 never fired after --remove"
        rm -f "$out/own"
    fi
    same "$desktop ($1): the reformatted file after --remove, against the file before, unformatted" "$expected" \
        "$(unformatted "$file")"
    same "$desktop ($1): what is kept after --remove, reformatted" "" "$(kept_files)"
    cat "$out/unbound" >"$file"
}

# The file as a symbolic link into a dotfiles folder: the scenes are bound
# in the file it leads to, the link stays, and --remove gives that file
# back byte for byte, leaving nothing beside either.
linked()
{
    local file name dotfiles kept target
    file=$(hotkey_file)
    name=${file##*/}
    dotfiles=$home/dotfiles
    kept=$dotfiles/${name#.}
    mkdir "$dotfiles"
    mv "$file" "$kept"
    target=$(realpath --relative-to="${file%/*}" "$kept")
    ln -s "$target" "$file"
    chown -h nobody "$dotfiles" "$kept" "$file"
    cp "$kept" "$out/linked"
    said=$(keys_run 1 13) || fail "$desktop ($1): korvu-scene-keys 1 13, linked: status $?: $said"
    [[ -L $file ]] || fail "$desktop ($1): the symbolic link became a file"
    grep -q "$scene_one" "$kept" || fail "$desktop ($1): the linked file does not bind scene 1"
    press_until_answered F1 || fail "$desktop ($1): Super+F1, bound through the link, never sent scene 1"
    said=$(keys_run --remove) || fail "$desktop ($1): korvu-scene-keys --remove, linked: status $?: $said"
    same "$desktop ($1): where the link leads after --remove" "$target" "$(readlink "$file")"
    cmp -s "$out/linked" "$kept" ||
        fail "$desktop ($1): the linked file after --remove: $(diff "$out/linked" "$kept")"
    same "$desktop ($1): beside the link and the file it leads to, after --remove" \
        "$name"$'\n'"${name#.}" "$(beside_link "$file" "$dotfiles")"
    same "$desktop ($1): what is kept after --remove, linked" "" "$(kept_files)"
    rm "$file"
    mv "$kept" "$file"
    rmdir "$dotfiles"
}
