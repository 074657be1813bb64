#!/usr/bin/env bash
# Configures and builds the tool from SOURCE-DIR in a build tree of its own,
# as a packager elsewhere would:
#   strict-linker  with a linker that refuses --as-needed and every -z
#                  option, as macOS's does: the tool still links, and runs
#   old-liblo      with a liblo older than 0.31: configuring stops, naming
#                  0.31
#   no-gtest       without GoogleTest: configuring stops, naming the package
#                  and -DBUILD_TESTING=OFF, with which the tool builds
#   libcxx         with clang and libc++: the tool gets libc++'s hardening,
#                  not libstdc++'s; skipped without them
#   subproject     within another project: the tool builds, and the other
#                  project's build type and build directory are left alone
#   offline        a cross build with its toolchain file and the target's
#                  liblo in SYSROOT, with no network and with apt-get,
#                  dpkg-architecture and dpkg-query refusing to run: it
#                  configures and builds a binary for CPU, and calls none of
#                  them; skipped where no network namespace can be had
#                  (ISOLATED, a native build's tests/isolated, makes one)
#   packager-pkg-config  a cross build whose packager names the target's
#                  liblo with PKG_CONFIG_LIBDIR and PKG_CONFIG_SYSROOT_DIR
#                  alone: it takes that, and builds a binary for CPU
# Usage: configure.sh strict-linker|old-liblo|no-gtest|libcxx|subproject SOURCE-DIR COMPILER
#        configure.sh offline SOURCE-DIR TOOLCHAIN SYSROOT CPU ISOLATED
#        configure.sh packager-pkg-config SOURCE-DIR TOOLCHAIN SYSROOT CPU
set -u
check=$1
source=$2
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
bin=$scratch/bin
mkdir "$bin"

# Builds the tool alone; its log is shown when that fails.
build()
{
    # shellcheck disable=SC2015 # either step failing fails the test
    "$@" cmake -S "$source" -B "$scratch/build" -DBUILD_TESTING=OFF "${args[@]}" \
        >"$scratch/log" 2>&1 &&
        "$@" cmake --build "$scratch/build" --target korvu-scene >>"$scratch/log" 2>&1 ||
        { cat "$scratch/log" >&2; fail "configuring and building with ${args[*]}"; finish; }
}

# Configuring with ARGS must fail, saying each TEXT.
# Usage: refused "ARG..." TEXT...
refused()
{
    local text log
    read -ra args <<<"$1"
    shift
    rm -rf "$scratch/refused"
    if log=$(cmake -S "$source" -B "$scratch/refused" "${args[@]}" 2>&1); then
        fail "configuring with ${args[*]} went on"
        return
    fi
    for text; do
        [[ $log == *"$text"* ]] || fail "configuring with ${args[*]} did not say [$text]: $log"
    done
}

# Checks that the binary is one for CPU.
for_cpu()
{
    shopt -s nocasematch
    [[ $(file -b "$scratch/build/korvu-scene") == *"$1"* ]] ||
        fail "the binary is not for $1: $(file -b "$scratch/build/korvu-scene")"
    shopt -u nocasematch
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
old-liblo)
    mkdir "$scratch/pc"
    printf 'Name: liblo\nDescription: liblo\nVersion: 0.30\nLibs: -llo\nCflags:\n' >"$scratch/pc/liblo.pc"
    PKG_CONFIG_LIBDIR=$scratch/pc refused "-DCMAKE_CXX_COMPILER=$3" "liblo 0.30" "0.31 or later"
    ;;
no-gtest)
    refused "-DCMAKE_CXX_COMPILER=$3 -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON" libgtest-dev \
        -DBUILD_TESTING=OFF
    args=(-DCMAKE_CXX_COMPILER="$3" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
    build env
    ;;
libcxx)
    needs clang clang++
    echo 'int main() {}' >"$scratch/probe.cpp"
    clang++ -stdlib=libc++ -o "$scratch/probe" "$scratch/probe.cpp" 2>/dev/null ||
        lacks "libc++ for clang" libc++-dev
    args=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-stdlib=libc++
        -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
    build env
    line=$(grep -B 1 '^ *"file": ".*/src/korvu-scene.cpp",\?$' "$scratch/build/compile_commands.json" | sed -n 's/^ *"command": //p')
    [[ $line =~ -D_LIBCPP_(HARDENING_MODE|ENABLE_ASSERTIONS|DEBUG)= ]] ||
        fail "no libc++ hardening on the compile line: $line"
    [[ $line != *_GLIBCXX_ASSERTIONS* ]] || fail "libstdc++'s assertions with libc++: $line"
    same "the tool's usage line" "Usage: korvu-scene <scene-num>" \
        "$( (exec -a korvu-scene "$scratch/build/korvu-scene") 2>&1)"
    ;;
subproject)
    mkdir "$scratch/parent"
    cat >"$scratch/parent/CMakeLists.txt" <<END
cmake_minimum_required(VERSION 3.22)
project(parent LANGUAGES CXX)
add_subdirectory("$source" korvu-scene)
file(WRITE \${CMAKE_BINARY_DIR}/build-type "\${CMAKE_BUILD_TYPE}")
END
    # shellcheck disable=SC2015 # either step failing fails the test
    cmake -S "$scratch/parent" -B "$scratch/build" -DCMAKE_CXX_COMPILER="$3" >"$scratch/log" 2>&1 &&
        cmake --build "$scratch/build" --target korvu-scene >>"$scratch/log" 2>&1 ||
        { cat "$scratch/log" >&2; fail "building within another project"; finish; }
    same "the parent's build type" "" "$(cat "$scratch/build/build-type")"
    for file in CTestCustom.cmake CPackConfig.cmake CTestTestfile.cmake; do
        [[ ! -e $scratch/build/$file ]] || fail "the parent's build directory got $file"
    done
    [[ -x $scratch/build/korvu-scene/korvu-scene ]] || fail "no korvu-scene built"
    ;;
packager-pkg-config)
    toolchain=$3
    sysroot=$4
    needs file file
    [[ -n $sysroot ]] || skip "no sysroot: this build takes the installed target's liblo"
    pc=$(dirname "$(find "$sysroot" -name liblo.pc | head -n 1)")
    args=(--toolchain "$toolchain")
    build env PKG_CONFIG_LIBDIR="$pc" PKG_CONFIG_SYSROOT_DIR="$sysroot"
    grep -q "liblo for .* where PKG_CONFIG_LIBDIR points: $pc" "$scratch/log" ||
        fail "configuring did not take the packager's PKG_CONFIG_LIBDIR: $(cat "$scratch/log")"
    for_cpu "$5"
    ;;
offline)
    toolchain=$3
    sysroot=$4
    cpu=$5
    isolated=$6
    needs file file
    [[ -n $sysroot ]] || skip "no sysroot: this build takes the installed target's liblo"
    [[ -x $isolated ]] || skip "no native build's tests/isolated at $isolated:" \
        "build this tree natively there, or name another with -DKORVU_NATIVE_BUILD=DIR"
    why=$("$isolated" --no-loopback true 2>&1) || skip "$why: cannot build without a network"
    offline=("$isolated" --no-loopback)
    for tool in apt-get dpkg-architecture dpkg-query; do
        printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 127\n' "$tool" "$scratch/called" >"$bin/$tool"
        chmod +x "$bin/$tool"
    done
    args=(--toolchain "$toolchain" -DKORVU_SYSROOT="$sysroot")
    build "${offline[@]}" env PATH="$bin:$PATH"
    [[ -e $scratch/called ]] && fail "configuring called: $(cat "$scratch/called")"
    for_cpu "$cpu"
    ;;
*)
    fail "no check '$check'"
    ;;
esac

finish
