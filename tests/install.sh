#!/usr/bin/env bash
# Stages an install with DESTDIR under three prefixes and checks the tree:
# each completion where its shell's upstream looks under any prefix, and the
# licence under its own name, not under a name of one distribution's. Then
# readies a tree whose licence is kept apart as the Debian package readies
# its own: the licence becomes the copyright file, and no directory is left
# empty.
# Usage: install.sh BUILD-DIR SOURCE-DIR
set -u
build=$1
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

for prefix in /usr /usr/local /opt/korvu; do
    root=$scratch/root$prefix
    DESTDIR=$scratch/root cmake --install "$build" --prefix "$prefix" >/dev/null ||
        fail "cmake --install --prefix $prefix"
    for f in bin/korvu-scene share/man/man1/korvu-scene.1 share/doc/korvu-scene/LICENSE \
        share/doc/korvu-scene/changelog share/bash-completion/completions/korvu-scene \
        share/fish/vendor_completions.d/korvu-scene.fish share/zsh/site-functions/_korvu-scene; do
        [[ -f $root/$f ]] || fail "$prefix: $f missing"
    done
    [[ -x $root/bin/korvu-scene ]] || fail "$prefix: bin/korvu-scene not executable"
    [[ ! -e $root/share/doc/korvu-scene/copyright ]] || fail "$prefix: a Debian copyright file"
done

tree=$scratch/debian
mkdir -p "$tree/usr/share/licenses/korvu-scene" "$tree/usr/share/doc/korvu-scene"
echo licence >"$tree/usr/share/licenses/korvu-scene/LICENSE"
echo changes >"$tree/usr/share/doc/korvu-scene/changelog"
cmake -DCPACK_TEMPORARY_INSTALL_DIRECTORY="$tree" -DCPACK_PACKAGE_NAME=korvu-scene \
    -DCPACK_KORVU_LICENSEDIR=share/licenses/korvu-scene -P "$2/cmake/debian-tree.cmake" ||
    fail "readying a tree with its licence in share/licenses/korvu-scene"
same "the Debian tree, licence kept apart" "$(printf '%s\n' ./usr/share/doc/korvu-scene/changelog.gz \
    ./usr/share/doc/korvu-scene/copyright)" "$(cd "$tree" && find . -type f | sort)"
same "its empty directories" "" "$(cd "$tree" && find . -type d -empty)"

finish
