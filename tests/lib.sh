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
    [[ $got == "$want" ]] || fail "$what: wanted [$want], got [$got]"
}

# Ends the test as one that could not run here, which ctest reports as
# skipped (SKIP_RETURN_CODE 77).
skip()
{
    echo "skipped: $*"
    exit 77
}

finish()
{
    if ((failures)); then
        printf '%d check(s) failed\n' "$failures" >&2
        exit 1
    fi
    echo ok
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# What the tools run here leave in the temporary directory (lintian does)
# goes with the scratch directory.
export TMPDIR=$scratch

# Packs the build in BUILD-DIR with cpack into OUT-DIR and sets deb to the
# package it made. Usage: pack BUILD-DIR OUT-DIR
pack()
{
    local build=$1 out=$2
    cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out.log" 2>&1 ||
        { cat "$out.log" >&2; fail "cpack -G DEB"; finish; }
    deb=$(echo "$out"/korvu-scene_*_*.deb)
    [[ -f $deb ]] || { fail "no korvu-scene_<version>_<arch>.deb in $out"; finish; }
}
