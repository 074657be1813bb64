#!/bin/sh
# Stands in for the program it is named for, one of those with which a run
# changes things: the KORVU_CUT_AT-th call of any of them, counted in the
# file KORVU_CUT_COUNT, ends the whole process group with SIGKILL before it
# runs, as a power cut or a kill would, and writes what it was to stop in
# KORVU_CUT_COUNT.what; every other call runs the program, found on PATH
# past the directory of the stand-ins, which comes first. It runs nothing
# but the shell's own commands, so that it may stand in for any program.
read -r count <"$KORVU_CUT_COUNT"
count=$((count + 1))
echo "$count" >"$KORVU_CUT_COUNT"
if [ "$count" -eq "$KORVU_CUT_AT" ]; then
    echo "${0##*/} $*" >"$KORVU_CUT_COUNT.what"
    kill -KILL 0
fi
PATH=${PATH#*:} exec "${0##*/}" "$@"
