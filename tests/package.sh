#!/usr/bin/env bash
# Builds the Debian package, checks what it declares and holds, and runs the
# packaged binary through the behaviour tests.
# A cross build's package is for ARCH, the target's Debian architecture: its
# binary runs under EMULATOR, reached from TEST-BINARY, a native build's
# tests, through that build's LAUNCHER. Exits 77, which ctest reports as
# skipped, where the native build or the emulator is missing.
# Usage: package.sh BUILD-DIR TEST-BINARY [ARCH LAUNCHER EMULATOR]
set -u
build=$1
tests=$2
arch=${3-}
launcher=${4-}
emulator=${5-}
source "$(dirname "$0")/lib.sh"

if [[ -n $arch ]]; then
    [[ -x $tests && -x $launcher ]] ||
        skip "no native build's tests at $tests:" \
            "build this tree natively there, or name another with -DKORVU_NATIVE_BUILD=DIR"
    [[ -n $emulator ]] || skip "the toolchain file names no CMAKE_CROSSCOMPILING_EMULATOR"
    command -v "$emulator" >/dev/null || skip "$emulator is not installed (qemu-user)"
fi

pack "$build" "$scratch/pack"

same Package korvu-scene "$(dpkg-deb -f "$deb" Package)"
want=${arch:-$(dpkg --print-architecture)}
same Architecture "$want" "$(dpkg-deb -f "$deb" Architecture)"
same "file name" "korvu-scene_$(dpkg-deb -f "$deb" Version)_$want.deb" "${deb##*/}"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in liblo7 libc6; do
    [[ ", $depends," =~ ,\ $lib[\ ,] ]] || fail "Depends does not name $lib: $depends"
done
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
if [[ -z $arch ]]; then
    KORVU_SCENE=$bin "$tests" --gtest_brief=1 \
        --gtest_filter='sent/reads.*:refused/reads.*:beyond_32_bits/reads.*:count/usage.*' ||
        fail "the packaged binary fails the behaviour tests"
    finish
    exit
fi

# The binary is the target's, and behaves there as it does here. A program
# started under qemu-user takes some 100 ms, so the thousand-run load test
# stays native and the random arguments are fewer.
cpu=$(dpkg-architecture -a "$arch" -qDEB_HOST_GNU_CPU 2>/dev/null)
shopt -s nocasematch
[[ -n $cpu && $(file -b "$bin") == *"$cpu"* ]] ||
    fail "the packaged binary is not for $arch ($cpu): $(file -b "$bin")"
shopt -u nocasematch
export KORVU_SCENE=$launcher KORVU_EMULATED=$bin KORVU_QEMU=$emulator
KORVU_RUNS=300 "$tests" --gtest_brief=1 --gtest_filter='property.*' >"$scratch/property" 2>&1 &
property=$!
"$tests" --gtest_filter='-load.*:property.*' ||
    fail "the packaged $arch binary fails the behaviour tests under $emulator"
if ! wait "$property"; then
    cat "$scratch/property"
    fail "the packaged $arch binary fails the random arguments under $emulator"
fi

finish
