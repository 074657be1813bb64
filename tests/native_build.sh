#!/usr/bin/env bash
# Run by ctest before a cross build's tests: they check this build's tool
# with the native build's test programs, and without them every one would
# skip. Says so, and what to do, and stops ctest.
# Usage: native_build.sh NATIVE-BUILD-DIR
set -u
for program in korvu-scene-tests emulate isolated; do
    if [[ ! -x $1/tests/$program ]]; then
        echo "korvu-scene tests: this cross build's tests run the native build's, and $1 has no" \
            "tests/$program: build this tree natively first (cmake -S . -B build && cmake --build" \
            "build), or name another native build with -DKORVU_NATIVE_BUILD=DIR" >&2
        exit 1
    fi
done
