#!/usr/bin/env bash
# Stages an install with DESTDIR under three prefixes and checks the tree:
# each completion where its shell's upstream looks under any prefix, and the
# licence under its own name, not under a name of one distribution's.
# Usage: install.sh BUILD-DIR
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

finish
