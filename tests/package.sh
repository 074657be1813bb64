#!/usr/bin/env bash
# Builds the Debian package, checks what it declares and holds, and runs the
# packaged binary through the behaviour tests.
# Usage: package.sh BUILD-DIR TEST-BINARY
set -u
build=$1
tests=$2
source "$(dirname "$0")/lib.sh"

pack "$build" "$scratch/pack"

same Package korvu-scene "$(dpkg-deb -f "$deb" Package)"
[[ $(dpkg-deb -f "$deb" Depends) == *liblo7* ]] ||
    fail "Depends does not name liblo7: $(dpkg-deb -f "$deb" Depends)"
[[ -n $(dpkg-deb -f "$deb" Description | tail -n +2) ]] || fail "no long description"

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
same "files" "./usr/bin/korvu-scene
./usr/share/bash-completion/completions/korvu-scene
./usr/share/doc/korvu-scene/changelog.gz
./usr/share/doc/korvu-scene/copyright
./usr/share/fish/vendor_completions.d/korvu-scene.fish
./usr/share/man/man1/korvu-scene.1.gz
./usr/share/zsh/vendor-completions/_korvu-scene" "$files"

dpkg-deb -x "$deb" "$scratch/root"
bin=$scratch/root/usr/bin/korvu-scene
gzip -t "$scratch/root/usr/share/man/man1/korvu-scene.1.gz" || fail "manual page is not gzipped"
mandoc -T lint -W warning "$scratch/root/usr/share/man/man1/korvu-scene.1.gz" ||
    fail "packaged manual page does not lint clean"
KORVU_SCENE=$bin "$tests" --gtest_brief=1 \
    --gtest_filter='sent/reads.*:refused/reads.*:beyond_32_bits/reads.*:count/usage.*' ||
    fail "the packaged binary fails the behaviour tests"

finish
