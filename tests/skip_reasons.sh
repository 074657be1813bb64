#!/usr/bin/env bash
# Run by ctest after the tests, when it has listed those it skipped: says
# why each one was, from what it printed, which ctest shows only for a test
# that failed.
# Usage: skip_reasons.sh BUILD-DIR
set -u
# The run's log is written under a name of its own until ctest is done.
log=$1/Testing/Temporary/LastTest.log
[[ -f $log.tmp ]] && log=$log.tmp
[[ -f $log ]] || exit 0
# A test's output lies between its "Output:" line and "<end of output>". A
# shell test that skips ends it with "skipped: WHY"; one of GoogleTest's,
# with "[  SKIPPED ] NAME", its reason on the line after "FILE:LINE:
# Skipped". (ctest logs a skipped test as passed.)
awk '
    /^[0-9]+\/[0-9]+ Test: / {name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); next}
    /^Output:$/ {inside = 1; last = ""; gtest = ""; next}
    !inside {next}
    /^<end of output>$/ {
        inside = 0
        if (last ~ /^skipped: /)
            said(substr(last, 10))
        else if (gtest != "" && index(last, "[  SKIPPED ] ") == 1) {
            listed = substr(last, 14)
            if (name == listed || index(name, listed " ") == 1)
                said(gtest)
        }
        next
    }
    reason {reason = 0; gtest = $0}
    /: Skipped$/ {reason = 1}
    $0 != "" {last = $0}
    function said(why) {
        order[n++] = name
        seen[name] = why
    }
    END {
        if (n == 0) exit
        print "Why they were skipped:"
        for (i = 0; i < n; i++) print "\t" order[i] ": " seen[order[i]]
    }' "$log"
