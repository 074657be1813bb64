# shellcheck shell=bash
# Shared by the project's scripts, which source it.

me=${0##*/}

# Says what went wrong, after the script's name, and ends with status 1.
die()
{
    printf '%s: %s\n' "$me" "$*" >&2
    exit 1
}
