#!/usr/bin/env bash
# Builds the Debian package, checks what it declares and holds, that
# Debian's zsh completes from where it put the zsh completion, and runs the
# packaged binary through the behaviour tests and the packaged service on
# its example configuration.
# A cross build's package is for ARCH, the target's Debian architecture,
# and its binary for CPU: it runs under EMULATOR, reached from TEST-BINARY,
# a native build's tests, through that build's LAUNCHER. Exits 77, which
# ctest reports as skipped, where a tool, the native build or the emulator
# is missing. SCENES is the tool's highest scene.
# Usage: package_contents.sh BUILD-DIR SCENES TEST-BINARY [ARCH CPU LAUNCHER EMULATOR]
set -u
build=$1
scenes=$2
tests=$3
arch=${4-}
cpu=${5-}
launcher=${6-}
emulator=${7-}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"

needs mandoc mandoc
# What runs the programs built on a loopback of the tests' own: this build's,
# or a cross build's native build's.
isolated=$build/tests/isolated
if [[ -z $arch ]]; then
    needs zsh zsh
else
    isolated=$(dirname "$tests")/isolated
    needs file file
    [[ -x $tests && -x $launcher && -x $isolated ]] ||
        skip "no native build's tests at $tests:" \
            "build this tree natively there, or name another with -DKORVU_NATIVE_BUILD=DIR"
    [[ -n $emulator ]] || skip "the toolchain file names no CMAKE_CROSSCOMPILING_EMULATOR"
    command -v "$emulator" >/dev/null || skip "$emulator is not installed (qemu-user)"
fi

packed "$build"

same Package korvu-scene "$(dpkg-deb -f "$deb" Package)"
want=${arch:-$(dpkg --print-architecture)}
same Architecture "$want" "$(dpkg-deb -f "$deb" Architecture)"
same "file name" "korvu-scene_$(dpkg-deb -f "$deb" Version)_$want.deb" "${deb##*/}"
# korvu-scene-triggers, where this build made it: its binary, units,
# configuration, manual pages and completions, and what it links to; else
# none of them. A cross build's package is a Raspberry Pi's, which serves a
# pedal as a PC does: one made without it, from a root that lacks the
# target's libudev or alsa, fails here rather than pass with less.
service=()
libs=(liblo7 libc6)
if [[ -n $arch && ! -e $build/korvu-scene-triggers ]]; then
    fail "the $arch build made no korvu-scene-triggers: its root lacks the target's libudev or alsa" \
        "(scripts/fetch-sysroot fetches them)"
elif [[ -e $build/korvu-scene-triggers ]]; then
    libs+=(libudev1 libasound2)
    service=(./etc/korvu-scene/triggers.conf ./usr/bin/korvu-scene-triggers
        ./usr/lib/systemd/system/korvu-scene-triggers.service
        ./usr/lib/systemd/user/korvu-scene-triggers.service
        ./usr/share/bash-completion/completions/korvu-scene-triggers
        ./usr/share/fish/vendor_completions.d/korvu-scene-triggers.fish
        ./usr/share/man/man1/korvu-scene-triggers.1.gz
        ./usr/share/man/man5/korvu-scene-triggers.conf.5.gz
        ./usr/share/zsh/vendor-completions/_korvu-scene-triggers)
fi
depends=$(dpkg-deb -f "$deb" Depends)
# Debian 13 renamed some libraries' packages for 64-bit time (libasound2t64).
for lib in "${libs[@]}"; do
    [[ ", $depends," =~ ,\ ${lib}(t64)?[\ ,] ]] || fail "Depends does not name $lib: $depends"
done
[[ -n $(dpkg-deb -f "$deb" Description | tail -n +2) ]] || fail "no long description"

# The package holds lintian's overrides only where the packing machine's
# lintian has a tag for them to quiet: package-lintian judges them, as an
# override missing or not needed is a tag of its own.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ && $6 != "./usr/share/lintian/overrides/korvu-scene" {print $6}' | sort)
# korvu-scene-keys's file for each desktop, and what they share, as the
# source has them.
desktops=$(cd "$here/../src/keys" && printf './usr/share/korvu-scene/keys/%s\n' *.sh *.awk)
same "files" "$(grep -v '^$' <<END | sort
./usr/bin/korvu-scene
./usr/bin/korvu-scene-keys
./usr/libexec/korvu-scene/scene-key
./usr/share/bash-completion/completions/korvu-scene
./usr/share/bash-completion/completions/korvu-scene-keys
./usr/share/doc/korvu-scene/changelog.gz
./usr/share/doc/korvu-scene/copyright
./usr/share/fish/vendor_completions.d/korvu-scene.fish
./usr/share/fish/vendor_completions.d/korvu-scene-keys.fish
./usr/share/man/man1/korvu-scene.1.gz
./usr/share/man/man1/korvu-scene-keys.1.gz
./usr/share/zsh/vendor-completions/_korvu-scene
./usr/share/zsh/vendor-completions/_korvu-scene-keys
$desktops
$(printf '%s\n' "${service[@]}")
END
)" "$files"
same Recommends libnotify-bin "$(dpkg-deb -f "$deb" Recommends)"

dpkg-deb -x "$deb" "$scratch/root"
bin=$scratch/root/usr/bin/korvu-scene
pages=(man1/korvu-scene.1.gz man1/korvu-scene-keys.1.gz)
((${#service[@]})) && pages+=(man1/korvu-scene-triggers.1.gz man5/korvu-scene-triggers.conf.5.gz)
for page in "${pages[@]}"; do
    page=$scratch/root/usr/share/man/$page
    gzip -t "$page" || fail "$page is not gzipped"
    mandoc -T lint -W warning "$page" || fail "packaged $page does not lint clean"
done
# Every compiled program without the compiler's notes.
if command -v readelf >/dev/null; then
    for program in "$scratch/root/usr/bin/"* "$scratch/root/usr/libexec/korvu-scene/"*; do
        [[ $(head -c 4 "$program") == $'\x7fELF' ]] || continue
        ! readelf -S -W "$program" | grep -qF ' .comment ' || fail "${program#"$scratch/root"} keeps its .comment section"
    done
fi
if ((${#service[@]})); then
    # Enabled and started by no one but the performer: what the maintainer
    # scripts ask of systemd, through stand-ins that note it, where systemd
    # runs (a /run of their own with systemd's directory) and where it does
    # not. Nothing on a first install; an upgrade restarts the system
    # service only where it runs; a removal stops both. The files hold no
    # link that enables a unit.
    control=$scratch/control
    dpkg-deb -e "$deb" "$control"
    [[ ! -e $control/preinst ]] || fail "the package has a preinst"
    mkdir -p "$scratch/stubs"
    for tool in systemctl deb-systemd-invoke deb-systemd-helper; do
        # shellcheck disable=SC2016 # expanded by the stand-in
        printf '#!/bin/sh\necho "%s $*" >>"$KORVU_CALLS"\n' "$tool" >"$scratch/stubs/$tool"
        chmod +x "$scratch/stubs/$tool"
    done
    # What SCRIPT run with ARGs asks, one call a line. Usage: asks yes|no SCRIPT ARG...
    asks()
    {
        : >"$scratch/calls"
        # shellcheck disable=SC2016 # expanded by that sh
        KORVU_CALLS=$scratch/calls PATH=$scratch/stubs:$PATH unshare -m sh -c '
            mount -t tmpfs tmpfs /run || exit 1
            [ "$1" = no ] || mkdir -p /run/systemd/system
            shift
            exec sh "$@"' sh "$1" "$control/$2" "${@:3}" || fail "$2 ${*:3} failed"
        cat "$scratch/calls"
    }
    unit=korvu-scene-triggers.service
    if unshare -m true 2>/dev/null; then
        while IFS='|' read -r runs script args want; do
            read -ra words <<<"$args"
            [[ $args == configure ]] && words+=("")
            same "$script ${words[*]}, systemd running: $runs" "$want" \
                "$(asks "$runs" "$script" "${words[@]}" | paste -sd ';')"
        done <<END
yes|postinst|configure|
yes|postinst|configure 1.0.0|systemctl --system daemon-reload;deb-systemd-invoke try-restart $unit
no|postinst|configure 1.0.0|
yes|prerm|remove|deb-systemd-invoke stop $unit;deb-systemd-invoke --user stop $unit
yes|prerm|upgrade 1.0.1|
no|prerm|remove|
yes|postrm|remove|systemctl --system daemon-reload
yes|postrm|purge|
no|postrm|remove|
END
    else
        echo "note: no mount namespace can be had here: the maintainer scripts are not run"
    fi
    same conffiles /etc/korvu-scene/triggers.conf "$(dpkg-deb -I "$deb" conffiles)"
    system_unit=$scratch/root/usr/lib/systemd/system/korvu-scene-triggers.service
    user_unit=$scratch/root/usr/lib/systemd/user/korvu-scene-triggers.service
    same "system unit's command" \
        "ExecStart=/usr/bin/korvu-scene-triggers run --config /etc/korvu-scene/triggers.conf" \
        "$(grep '^ExecStart=' "$system_unit")"
    same "user unit's command" "ExecStart=/usr/bin/korvu-scene-triggers run" \
        "$(grep '^ExecStart=' "$user_unit")"
    # systemd reads each unit without a word, its program the packaged one.
    if command -v systemd-analyze >/dev/null; then
        mkdir -p "$scratch/units/system" "$scratch/units/user" "$scratch/runtime"
        for unit in system user; do
            file=$scratch/root/usr/lib/systemd/$unit/korvu-scene-triggers.service
            sed "s#/usr/bin/korvu-scene-triggers#$scratch/root/usr/bin/korvu-scene-triggers#" "$file" \
                >"$scratch/units/$unit/korvu-scene-triggers.service"
            # The manual pages it names are looked up where there is man.
            command -v man >/dev/null ||
                sed -i '/^Documentation=/d' "$scratch/units/$unit/korvu-scene-triggers.service"
            flag=()
            [[ $unit == user ]] && flag=(--user)
            same "systemd-analyze verify ${flag[*]} the $unit unit" "" \
                "$(XDG_RUNTIME_DIR=$scratch/runtime MANPATH=$scratch/root/usr/share/man \
                    systemd-analyze verify "${flag[@]}" "$scratch/units/$unit/korvu-scene-triggers.service" 2>&1)"
        done
    fi
    # The example binds nothing, and each binding it shows reads; the
    # service runs on a loopback of the tests' own, as every program built,
    # and what it says is what is compared, not what isolated says of where
    # the tests run. A cross build's runs under the emulator, with the
    # target's libraries.
    conf=$scratch/root/etc/korvu-scene/triggers.conf
    packaged=("$scratch/root/usr/bin/korvu-scene-triggers")
    [[ -z $arch ]] || packaged=("$emulator" "${packaged[@]}")
    # What PROGRAM... says, with its status. Usage: says PROGRAM... -- ARG...
    says()
    {
        local program=()
        while [[ $1 != -- ]]; do
            program+=("$1")
            shift
        done
        shift
        "$isolated" "${program[@]}" "$@" 2>&1 | grep -v '^isolated: '
        echo "status ${PIPESTATUS[0]}"
    }
    same "check of the example" "status 0" "$(says "${packaged[@]}" -- check --config "$conf")"
    sed 's/^#\(scenes\{0,1\} \)/\1/' "$conf" >"$scratch/uncommented.conf"
    same "bindings the example shows" 6 "$(grep -c '^scene' "$scratch/uncommented.conf")"
    same "check of the example's bindings" "status 0" \
        "$(says "${packaged[@]}" -- check --config "$scratch/uncommented.conf")"
    # The target's libudev and ALSA library find here what this machine's
    # find, through the native build's service: the same devices, ports and
    # reasons, the same status.
    native_triggers=$(dirname "$(dirname "$tests")")/korvu-scene-triggers
    if [[ -n $arch && -x $native_triggers ]]; then
        printf '%s\n' 'scene 1 = key KEY_B on 0c45:7403' 'scene 2 = midi note 60 on any' \
            >"$scratch/one.conf"
        for verb in list status; do
            args=("$verb")
            [[ $verb == status ]] && args+=(--config "$scratch/one.conf")
            same "${args[*]} under $emulator" "$(says "$native_triggers" -- "${args[@]}")" \
                "$(says "${packaged[@]}" -- "${args[@]}")"
        done
    elif [[ -n $arch ]]; then
        echo "note: the native build at ${native_triggers%/*} has no korvu-scene-triggers:" \
            "what the packaged one finds is not compared"
    fi
fi
if [[ -z $arch ]]; then
    # Debian's zsh has vendor-completions on its fpath; the completion works
    # from there.
    vendor=/usr/share/zsh/vendor-completions
    if [[ -r /etc/debian_version ]]; then
        grep -qxF "$vendor" <<<"$(zsh -fc 'print -l $fpath')" ||
            fail "Debian's zsh does not read $vendor: its fpath is $(zsh -fc 'print $fpath')"
    fi
    # shellcheck disable=SC2317 # called by check_offers
    offers()
    {
        limit zsh -f "$here/zsh_offers.zsh" "$scratch/root$vendor" "$scratch/zcompdump" "$1"
    }
    cd "$scratch/root/usr/bin" || exit 1
    check_offers "zsh, from the package's $vendor" offers "$scenes"
    cd - >/dev/null || exit 1

    KORVU_SCENE=$bin "$tests" --gtest_brief=1 \
        --gtest_filter='sent/reads.*:refused/reads.*:beyond_32_bits/reads.*:count/usage.*' ||
        fail "the packaged binary fails the behaviour tests"
    finish
fi

# The binary is the target's, and behaves there as it does here. A program
# started under qemu-user takes some 100 ms, so the thousand-run load test
# stays native and the random arguments are fewer.
shopt -s nocasematch
[[ -n $cpu && $(file -b "$bin") == *"$cpu"* ]] ||
    fail "the packaged binary is not for $arch ($cpu): $(file -b "$bin")"
shopt -u nocasematch
export KORVU_SCENE=$launcher KORVU_EMULATED=$bin KORVU_QEMU=$emulator
KORVU_RUNS=300 "$tests" --gtest_brief=1 --gtest_filter='property.*' >"$scratch/property" 2>&1 &
property=$!
"$tests" --gtest_filter='-load.*:property.*' ||
    fail "the packaged $arch binary fails the behaviour tests under $emulator"
if ! wait "$property"; then
    cat "$scratch/property"
    fail "the packaged $arch binary fails the random arguments under $emulator"
fi

finish
