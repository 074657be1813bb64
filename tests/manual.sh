#!/usr/bin/env bash
# Checks the manual page:
#   lint         mandoc finds nothing to warn of in any of them; skipped
#                without mandoc
#   diagnostics  its DIAGNOSTICS carry, word for word, every line the tool
#                prints; the send failure's only where a library that
#                refuses sends can be preloaded into the tool
#   triggers     korvu-scene-triggers' pages carry its lines for a wrong call,
#                a configuration it cannot read, and a line of one it
#                cannot read, each reason in the configuration's page, with
#                the words that stand for what differs from run to run
# Usage: manual.sh lint MANUAL...
#        manual.sh diagnostics MANUAL TOOL [REFUSE-SEND-LIBRARY]
#        manual.sh triggers MANUAL CONFIGURATION-MANUAL TOOL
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
triggers)
    conf_manual=$3
    tool=$4
    # Where DIAGNOSTICS of MANUAL lacks LINE. Usage: in MANUAL LINE
    documents()
    {
        sed -n '/^\.Sh DIAGNOSTICS/,/^\.Sh /p' "$1" | grep -qxF ".It $2" ||
            fail "${1##*/}: DIAGNOSTICS lacks the line [$2]"
    }
    for call in "" "learn" "learn 21" "learn 3 --config" "run --replace" "check --force" "play"; do
        # shellcheck disable=SC2086 # the words of the call
        documents "$manual" "$("$tool" $call 2>&1)"
    done
    # What status prints of each binding: what it found, or that none is.
    printf '%s\n' 'scene 1 = key KEY_B on 0c45:7403' >"$scratch/one.conf"
    "$tool" status --config "$scratch/one.conf" >"$scratch/status" 2>&1
    documents "$manual" "$(head -n 1 "$scratch/status" |
        sed -E 's/^scene 1: KEY_B on 0c45:7403: (none present|.+)$/scene n: binding: \1/; s/: \/dev\/.*/: where/')"
    missing=$scratch/none/triggers.conf
    documents "$manual" "$("$tool" check --config "$missing" 2>&1 | sed "s#^$missing: .*#file: reason#")"
    # A line the configuration cannot hold, the words of it that the page
    # writes as placeholders, and those placeholders.
    while IFS='|' read -r line words placeholders; do
        printf '%s\n' "$line" >"$scratch/bad.conf"
        why=$("$tool" check --config "$scratch/bad.conf" 2>&1)
        [[ $why == "$scratch/bad.conf:1: "* ]] || { fail "check of [$line] said [$why]"; continue; }
        documents "$manual" "file:line: why"
        why=${why#"$scratch/bad.conf:1: "}
        read -ra from <<<"$words"
        read -ra to <<<"$placeholders"
        for i in "${!from[@]}"; do
            why=${why//"${from[i]}"/"${to[i]}"}
        done
        documents "$conf_manual" "$why"
    done <<'END'
scene 1 = key "KEY_B on any|x|x
scenes 1-3 = key KEY_B on any|'1-3'|'n-m'
scene 21 = key KEY_B on any|'21'|'n'
scene 1 key KEY_B on any|scene 1|scene n
play 1 = key KEY_B on any|'play'|'word'
scene 1 = mouse KEY_B on any|'mouse'|'word'
scene 1 = key KEY_Q2 on any|'KEY_Q2'|'name'
scene 1 = midi pitch 3 on any|'pitch'|'word'
scene 1 = midi note 128 on any|'128'|'n'
scenes 1-3 = midi note 60 on any|x|x
scenes 1-3 = midi note 60-61 on any|3 2|n m
scene 1 = key KEY_B any|x|x
scene 1 = midi cc 64 any|x|x
scene 1 = key KEY_B on|x|x
scene 1 = key KEY_B on 0c45|'0c45'|'word'
scene 1 = key KEY_B on 0c45:7403 at|x|x
scene 1 = key KEY_B on 0c45:7403 named pedal|x|x
scene 1 = midi cc 64 on|x|x
scene 1 = midi cc 64 on ":1"|':1'|'word'
scene 1 = midi cc 64 on any channel 17|'17'|'n'
scene 1 = key KEY_B on any debounce 10001|'10001'|'n'
scene 1 = midi cc 64 on any velocity 3|'velocity'|'word'
END
    ;;
*)
    fail "no check '$check'"
    ;;
esac

finish
