# shellcheck shell=bash disable=SC2154
# The checks of a window manager's rc.xml (openbox, and LXDE's, and labwc)
# as a performer's machine meets it, for tests/keys/openbox.sh and
# labwc.sh, which source it. Each defines:
#   user_file          prints the file korvu-scene-keys edits
#   said_found_again   checks what a run said that found the scenes of a
#                      run of 1-3 13 in the file reformatted
#   said_given_back    checks what --remove said after it
#   changed_by_hand    its own check of the file edited by hand
#   spare              how many KiB the full disk leaves free

# Writes standard input through FILE, in place, as an editor does.
# Usage: write_through FILE
write_through()
{
    cat >"$out/through" && cat "$out/through" >"$1"
}

# From the user's own file as it was before: each way in which the file
# meets what a performer's machine does to it. Each starts and ends with
# the file as it was.
extra_checks()
{
    [[ $1 == own ]] || return 0
    said=$(keys_run --remove) || { fail "$desktop ($1): korvu-scene-keys --remove: $said"; return; }
    same "$desktop ($1): the settings the file's own checks start from" "$(cat "$out/before")" "$(settings)" || return
    cp "$(user_file)" "$out/file-before"
    reformatted
    changed_by_hand
    cannot_write
    through_link
    same "$desktop ($1): the settings after the file's own checks" "$(cat "$out/before")" "$(settings)"
}

# After xmllint --format gave the file other line breaks and indentation,
# a new run finds each keybind of its own, and --remove takes every one
# off and gives back what it took: the user's own Super+F1 fires again,
# and no scene.
reformatted()
{
    local file count
    file=$(user_file)
    if ! command -v xmllint >/dev/null; then
        echo "note: $desktop: xmllint is not installed (Debian: libxml2-utils): no file reformatted is tried"
        return 0
    fi
    said=$(keys_run 1-3 13) || { fail "$desktop: korvu-scene-keys 1-3 13: $said"; return; }
    xmllint --format "$file" | write_through "$file"
    settings >"$out/reformatted"
    said=$(keys_run 1-3 13) || fail "$desktop: korvu-scene-keys 1-3 13, the file reformatted: $said"
    said_found_again "$file"
    same "$desktop: the reformatted file after a run that finds its keys" "$(cat "$out/reformatted")" "$(settings)"
    said=$(keys_run --remove) || fail "$desktop: korvu-scene-keys --remove, the file reformatted: $said"
    said_given_back "$file"
    ! grep -n -e 'korvu-scene-keys:' -e '/scene-key ' "$file" ||
        fail "$desktop: --remove, the file reformatted, left the lines above in $file"
    same "$desktop: the reformatted file after --remove, against the one before, both reformatted" \
        "$(xmllint --format "$out/file-before")" "$(xmllint --format "$file")"
    count=$(settled_count)
    press_until F1 test -e "$out/own" || fail "$desktop: the user's own Super+F1 never fired after --remove"
    rm -f "$out/own"
    sleep "$quiet"
    same "$desktop: scenes after --remove, the file reformatted" "$count" "$(arrived | wc -l)"
    write_through "$file" <"$out/file-before"
}

# Where the new file cannot be written whole beside the old, in a directory
# the user cannot write or on a full disk, one line says which file and
# why, and every file is as it was.
cannot_write()
{
    local dir file status
    file=$(user_file)
    dir=${file%/*}
    settings >"$out/writable"
    chmod 555 "$dir"
    said=$(keys_run 1-3 13)
    status=$?
    chmod 755 "$dir"
    same "$desktop: a directory that cannot be written: status and what was said" \
        "1 korvu-scene-keys: $file: Permission denied: nothing changed" "$status $said"
    same "$desktop: the settings after a directory that cannot be written" "$(cat "$out/writable")" "$(settings)"
    ((EUID == 0)) || { echo "note: $desktop: not root: no full disk is tried"; return 0; }
    # A file system of its own holds the directory, full but for spare KiB,
    # in a mount namespace of the run's own.
    rm -rf "$out/dir-before" "$out/dir-after"
    cp -a "$dir" "$out/dir-before"
    # shellcheck disable=SC2016 # the inner shell's own
    unshare -m --propagation private bash -c '
        dir=$1 out=$2 spare=$3
        shift 3
        mount -t tmpfs -o size=128k,mode=755 tmpfs "$dir" || exit 2
        cp -a "$out/dir-before/." "$dir" && chown nobody "$dir" || exit 2
        { dd if=/dev/zero of="$dir/filler" bs=1k 2>/dev/null; truncate -s "-${spare}K" "$dir/filler"; } || exit 2
        "$@" >"$out/full-said" 2>&1
        echo $? >"$out/full-status"
        rm "$dir/filler"
        cp -a "$dir" "$out/dir-after"' - "$dir" "$out" "$spare" "${session[@]}" "$keys" 1-3 13 ||
        { fail "$desktop: no full file system could be made for $dir"; return; }
    same "$desktop: a full disk: status and what was said" \
        "1 korvu-scene-keys: $file: No space left on device: nothing changed" \
        "$(cat "$out/full-status") $(cat "$out/full-said")"
    diff -r "$out/dir-before" "$out/dir-after" || fail "$desktop: a full disk changed $dir"
    same "$desktop: the settings after a full disk" "$(cat "$out/writable")" "$(settings)"
}

# The file a symbolic link into a folder of dotfiles: the file it leads to
# is edited, the link stays, and --remove gives the file back as it was.
through_link()
{
    local file kept
    file=$(user_file)
    kept=$home/dotfiles/${file##*/}
    mkdir -p "$home/dotfiles"
    mv "$file" "$kept"
    ln -s "$kept" "$file"
    chown -h nobody "$home/dotfiles" "$file"
    said=$(keys_run 1-3 13) || fail "$desktop: korvu-scene-keys 1-3 13, the file a link: $said"
    [[ -L $file ]] || fail "$desktop: the link $file is no longer one"
    grep -q '/scene-key 13<' "$kept" || fail "$desktop: the file the link leads to has no keys"
    said=$(keys_run --remove) || fail "$desktop: korvu-scene-keys --remove, the file a link: $said"
    [[ -L $file ]] || fail "$desktop: the link $file is no longer one after --remove"
    cmp "$out/file-before" "$kept" || fail "$desktop: --remove did not give back the file the link leads to"
    rm -f "$file"
    mv "$kept" "$file"
    rmdir "$home/dotfiles"
}
