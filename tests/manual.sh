#!/usr/bin/env bash
# Lints the manual page and checks that its DIAGNOSTICS carry, word for word,
# every line the tool prints.
# Usage: manual.sh MANUAL TOOL
set -u
manual=$1
tool=$2
source "$(dirname "$0")/lib.sh"

lint=$(mandoc -T lint -W warning "$manual" 2>&1) || fail "mandoc -T lint -W warning: $lint"

diagnostics=$(sed -n '/^\.Sh DIAGNOSTICS/,/^\.Sh /p' "$manual")
documented()
{
    grep -qxF ".It $1" <<<"$diagnostics" || fail "DIAGNOSTICS lacks the line [$1]"
}

documented "$( (exec -a korvu-scene "$tool") 2>&1)"
documented "$("$tool" 21 2>&1)"
# The send failure names the scene and liblo's reason: both stand as
# placeholders in the manual.
if sent=$(unshare -n "$tool" 5 2>&1); then
    fail "a send without loopback succeeded"
elif [[ $sent == "unshare: "* ]]; then
    echo "SKIP: the send failure line: no network namespace here ($sent)"
else
    documented "$(sed -E 's/^(Could not send scene )5: .*/\1n: reason/' <<<"$sent")"
fi

finish
