#!/usr/bin/env bash
# Checks the manual page:
#   lint         mandoc finds nothing to warn of in any of them; skipped
#                without mandoc
#   diagnostics  its DIAGNOSTICS carry, word for word, every line the tool
#                prints; the send failure's only where a library that
#                refuses sends can be preloaded into the tool
# Usage: manual.sh lint MANUAL...
#        manual.sh diagnostics MANUAL TOOL [REFUSE-SEND-LIBRARY]
set -u
check=$1
manual=$2
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

case $check in
lint)
    needs mandoc mandoc
    for page in "$manual" "${@:3}"; do
        lint=$(mandoc -T lint -W warning "$page" 2>&1) || fail "mandoc -T lint -W warning: $lint"
    done
    ;;
diagnostics)
    tool=$3
    refuse_send=${4-}
    diagnostics=$(sed -n '/^\.Sh DIAGNOSTICS/,/^\.Sh /p' "$manual")
    documented()
    {
        grep -qxF ".It $1" <<<"$diagnostics" || fail "DIAGNOSTICS lacks the line [$1]"
    }
    documented "$( (exec -a korvu-scene "$tool") 2>&1)"
    documented "$("$tool" 21 2>&1)"
    # The send failure names the scene and liblo's reason: both stand as
    # placeholders in the manual.
    if [[ -n $refuse_send ]]; then
        preloadable_path "$refuse_send" || { fail "no path to preload $4 by"; finish; }
        refuse_send=$preloadable
        if refused=$(LD_PRELOAD=$refuse_send ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 "$tool" 5 2>&1); then
            fail "a refused send reported success"
        else
            documented "$(sed -E 's/^(Could not send scene )5: .*/\1n: reason/' <<<"$refused")"
        fi
    fi
    ;;
*)
    fail "no check '$check'"
    ;;
esac

finish
