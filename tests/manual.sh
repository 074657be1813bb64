#!/usr/bin/env bash
# Lints the manual page and checks that its DIAGNOSTICS carry, word for word,
# every line the tool prints.
# Usage: manual.sh MANUAL TOOL REFUSE-SEND-LIBRARY
set -u
manual=$1
tool=$2
refuse_send=$3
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
if refused=$(LD_PRELOAD=$refuse_send ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 "$tool" 5 2>&1); then
    fail "a refused send reported success"
else
    documented "$(sed -E 's/^(Could not send scene )5: .*/\1n: reason/' <<<"$refused")"
fi

finish
