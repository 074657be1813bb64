# shellcheck shell=bash
# Shared by the shell tests: failure reporting and a scratch directory.

failures=0
fail()
{
    printf 'FAIL: %s\n' "$*" >&2
    failures=$((failures + 1))
}

# Compares two texts, showing both when they differ.
same()
{
    local what=$1 want=$2 got=$3
    [[ $got == "$want" ]] || { fail "$what: wanted [$want], got [$got]"; return 1; }
}

# Ends the test as one that could not run here, which ctest reports as
# skipped (SKIP_RETURN_CODE 77).
skip()
{
    local why=$*
    # One line, the last the test prints, which is how it is found.
    echo "skipped: ${why//$'\n'/ }"
    exit 77
}

# Skips the test as one that lacks WHAT, naming the package that has it and
# the command that installs it.
# Usage: lacks WHAT PACKAGE
lacks()
{
    local group
    group=$("$(dirname "${BASH_SOURCE[0]}")/../scripts/install-deps" group "$2" 2>/dev/null)
    skip "$1 is not installed (Debian: $2${group:+, which scripts/install-deps $group installs};" \
        "docs/building.md names other systems' packages)"
}

# Skips the test unless each COMMAND is installed. Usage: needs PACKAGE COMMAND...
needs()
{
    local package=$1 command
    shift
    for command in "$@"; do
        command -v "$command" >/dev/null || lacks "$command" "$package"
    done
}

# Runs a command that could hang on a terminal for at most 30 seconds,
# where coreutils' timeout is there to stop it.
limit()
{
    if command -v timeout >/dev/null; then
        timeout 30 "$@"
    else
        "$@"
    fi
}

# Checks what a completion offers, through OFFERS: a command that prints
# the candidates for a command line typed up to the Tab, one a line. SCENES
# is the highest scene.
# Usage: check_offers NAME OFFERS SCENES
check_offers()
{
    local name=$1 offers=$2 scenes=$3 line digit
    got()
    {
        "$offers" "$1" | cut -f1
    }
    same "$name: korvu-scene <Tab>" "$(seq 1 "$scenes")" "$(got 'korvu-scene ')"
    for digit in 1 2 7; do
        same "$name: korvu-scene $digit<Tab>" "$(seq 1 "$scenes" | grep "^$digit")" \
            "$(got "korvu-scene $digit")"
    done
    for line in 'korvu-scene x' 'korvu-scene k' 'korvu-scene /' 'korvu-scene 3 ' \
        'korvu-scene 3 1' 'korvu-scene 3 k' 'korvu-scene 3 /'; do
        same "$name: $line<Tab>" "" "$(got "$line")"
    done
}

# Ends the test: status 1 if a check failed, else 0.
finish()
{
    if ((failures)); then
        printf '%d check(s) failed\n' "$failures" >&2
        exit 1
    fi
    echo ok
    exit 0
}

scratch=$(mktemp -d)
made=("$scratch")
trap 'rm -rf "${made[@]}"' EXIT
# What the tools run here leave in the temporary directory (lintian does)
# goes with the scratch directory.
export TMPDIR=$scratch

# Sets preloadable to a path to LIBRARY that LD_PRELOAD takes whole. The
# loader splits its value at blanks and colons and has no way to quote
# them: a library whose path holds one is reached through a link in a
# directory of the test's own under /tmp. Usage: preloadable_path LIBRARY
preloadable_path()
{
    preloadable=$1
    [[ $1 == *[[:space:]:]* ]] || return 0
    if [[ -z ${links-} ]]; then
        links=$(mktemp -d /tmp/korvu-scene-preload.XXXXXX) || return 1
        made+=("$links")
    fi
    preloadable=$links/${1##*/}
    ln -sf "$1" "$preloadable"
}

# Packs the build in BUILD-DIR with cpack into OUT-DIR and sets deb to the
# package it made; skips the test where Debian's package tools are missing.
# cpack builds what is out of date in BUILD-DIR first: the build's own
# package is made once, by the package-pack test, while no other runs.
# Usage: pack BUILD-DIR OUT-DIR
pack()
{
    local build=$1 out=$2
    needs dpkg-dev dpkg-deb dpkg-shlibdeps
    cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out.log" 2>&1 ||
        { cat "$out.log" >&2; fail "cpack -G DEB"; finish; }
    deb=$(echo "$out"/korvu-scene_*_*.deb)
    [[ -f $deb ]] || { fail "no korvu-scene_<version>_<arch>.deb in $out"; finish; }
}

# Sets deb to the package that the package-pack test made of the build in
# BUILD-DIR; skips the test, as that one did, where Debian's package tools
# are missing. Usage: packed BUILD-DIR
packed()
{
    needs dpkg-dev dpkg-deb dpkg-shlibdeps
    deb=$(echo "$1"/tests/package/korvu-scene_*_*.deb)
    [[ -f $deb ]] || { fail "no korvu-scene_<version>_<arch>.deb in $1/tests/package: package-pack made none"; finish; }
}
