#!/usr/bin/env bash
# What Debian asks of the package, with Debian's own tools:
#   pack          makes the package of the build, once, in BUILD-DIR/tests/package,
#                 for the other checks and the package test to read
#   hardening     hardening-check finds PIE, fortified functions, read-only
#                 relocations and immediate binding in each packaged binary
#   lintian       lintian at every level reports no tag at all
#   reproducible  two clones of the commit, in two directories (a cross
#                 build's each with a copy of the target's root of its
#                 own), built and packed at different times, give the same
#                 .deb, with and without SOURCE_DATE_EPOCH
# FORTIFIABLE is 0 for a toolchain that cannot fortify the tool's one
# fortifiable call, fprintf (clang with glibc before 2.40); then
# fortification is not asked.
# Exits 77, which ctest reports as skipped, where a tool is not installed.
# Usage: package_audit.sh pack BUILD-DIR
#        package_audit.sh hardening|lintian BUILD-DIR FORTIFIABLE
#        package_audit.sh reproducible SOURCE-DIR CMAKE-ARG...
# The CMAKE-ARGs configure the clones as the build at hand was: its compiler,
# or its toolchain file.
set -u
check=$1
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

case $check in
pack)
    rm -rf "$2/tests/package"
    pack "$2" "$2/tests/package"
    ;;
hardening)
    needs devscripts hardening-check
    packed "$2"
    dpkg-deb -x "$deb" "$scratch/root"
    lines=("Position Independent Executable" "Read-only relocations" "Immediate binding")
    if (($3)); then
        lines+=("Fortify Source functions")
    else
        echo "note: this toolchain cannot fortify the tool's calls; not asked"
    fi
    programs=(usr/bin/korvu-scene usr/libexec/korvu-scene/scene-key)
    # The service, where this build made it.
    [[ -e $2/korvu-scene-triggers ]] && programs+=(usr/bin/korvu-scene-triggers)
    for program in "${programs[@]}"; do
        report=$(hardening-check "$scratch/root/$program")
        for line in "${lines[@]}"; do
            grep -qE "^ $line: yes" <<<"$report" || fail "hardening-check: $program: $line is not yes: $report"
        done
    done
    ;;
lintian)
    needs lintian lintian
    packed "$2"
    tags=$(lintian --pedantic -I -E --tag-display-limit 0 "$deb" 2>&1 |
        grep -v '^running with root privileges is not recommended!$')
    if ((!$3)); then
        echo "note: this toolchain cannot fortify the tool's calls; hardening-no-fortify-functions not counted"
        tags=$(grep -v ' hardening-no-fortify-functions ' <<<"$tags")
    fi
    same "lintian --pedantic -I -E" "" "$tags"
    ;;
reproducible)
    source=$2
    shift 2
    needs git git
    needs dpkg-dev dpkg-deb dpkg-shlibdeps
    git -C "$source" rev-parse --verify -q HEAD >/dev/null || skip "$source is not a git checkout"
    n=0
    for clone in one "second clone"; do
        git clone -q "$source" "$scratch/$clone" || { fail "git clone"; finish; }
        # A cross build's clones each take the target's root from a place of
        # their own, as two packagers would.
        args=()
        n=$((n + 1))
        for arg; do
            if [[ $arg == -DKORVU_SYSROOT=?* ]]; then
                cp -a "${arg#*=}" "$scratch/sysroot-$n" || { fail "copying ${arg#*=}"; finish; }
                arg=-DKORVU_SYSROOT=$scratch/sysroot-$n
            fi
            args+=("$arg")
        done
        # shellcheck disable=SC2015 # either step failing fails the test
        cmake -S "$scratch/$clone" -B "$scratch/$clone/build" -DBUILD_TESTING=OFF "${args[@]}" \
            >"$scratch/$clone.log" 2>&1 &&
            cmake --build "$scratch/$clone/build" >>"$scratch/$clone.log" 2>&1 ||
            { cat "$scratch/$clone.log" >&2; fail "building $clone"; finish; }
        # A second apart, for times that differ.
        sleep 1
    done
    for epoch in "" 1700000000; do
        for clone in one "second clone"; do
            # cpack must see it: exported, or not there at all.
            if [[ -n $epoch ]]; then
                export SOURCE_DATE_EPOCH=$epoch
            else
                unset SOURCE_DATE_EPOCH
            fi
            pack "$scratch/$clone/build" "$scratch/$clone/pack$epoch"
            sleep 1
        done
        unset SOURCE_DATE_EPOCH
        a=$(echo "$scratch/one/pack$epoch"/*.deb)
        b=$(echo "$scratch/second clone/pack$epoch"/*.deb)
        cmp -s "$a" "$b" || fail "two packs differ${epoch:+ with SOURCE_DATE_EPOCH=$epoch}: $(diff <(dpkg-deb -c "$a") <(dpkg-deb -c "$b"))"
    done
    ;;
*)
    fail "no check '$check'"
    ;;
esac

finish
