#!/usr/bin/env bash
# Configures and builds the tool from SOURCE-DIR in a build tree of its own,
# as a packager elsewhere would:
#   strict-linker  with a linker that refuses --as-needed and every -z
#                  option, as macOS's does: the tool still links, and runs
#   offline        a cross build with its toolchain file and the target's
#                  liblo in SYSROOT, with no network and with apt-get,
#                  dpkg-architecture and dpkg-query refusing to run: it
#                  configures and builds a binary for CPU, and calls none of
#                  them; skipped where no network namespace can be had
# Usage: configure.sh strict-linker SOURCE-DIR COMPILER
#        configure.sh offline SOURCE-DIR TOOLCHAIN SYSROOT CPU
set -u
check=$1
source=$2
source "$(dirname "$0")/lib.sh"
bin=$scratch/bin
mkdir "$bin"

# Builds the tool alone; its log is shown when that fails.
build()
{
    "$@" cmake -S "$source" -B "$scratch/build" -DBUILD_TESTING=OFF "${args[@]}" \
        >"$scratch/log" 2>&1 &&
        "$@" cmake --build "$scratch/build" --target korvu-scene >>"$scratch/log" 2>&1 ||
        { cat "$scratch/log" >&2; fail "configuring and building with ${args[*]}"; finish; }
}

case $check in
strict-linker)
    compiler=$3
    cat >"$bin/c++" <<END
#!/bin/sh
for arg; do
    case \$arg in
    -Wl,--as-needed | -Wl,-z,* | -Wl,-z) echo "ld: unknown option: \$arg" >&2; exit 1 ;;
    esac
done
exec "$compiler" "\$@"
END
    chmod +x "$bin/c++"
    args=(-DCMAKE_CXX_COMPILER="$bin/c++")
    build env
    same "the tool's usage line" "Usage: korvu-scene <scene-num>" \
        "$( (exec -a korvu-scene "$scratch/build/korvu-scene") 2>&1)"
    ;;
offline)
    toolchain=$3
    sysroot=$4
    cpu=$5
    needs file file
    [[ -n $sysroot ]] || skip "no sysroot: this build takes the installed target's liblo"
    if unshare --net true 2>/dev/null; then
        offline=(unshare --net)
    elif unshare --user --net true 2>/dev/null; then
        offline=(unshare --user --net)
    else
        skip "no network namespace can be had here to build without a network"
    fi
    for tool in apt-get dpkg-architecture dpkg-query; do
        printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 127\n' "$tool" "$scratch/called" >"$bin/$tool"
        chmod +x "$bin/$tool"
    done
    args=(--toolchain "$toolchain" -DKORVU_SYSROOT="$sysroot")
    build "${offline[@]}" env PATH="$bin:$PATH"
    [[ -e $scratch/called ]] && fail "configuring called: $(cat "$scratch/called")"
    shopt -s nocasematch
    [[ $(file -b "$scratch/build/korvu-scene") == *"$cpu"* ]] ||
        fail "the binary is not for $cpu: $(file -b "$scratch/build/korvu-scene")"
    shopt -u nocasematch
    ;;
*)
    fail "no check '$check'"
    ;;
esac

finish
