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
