#!/usr/bin/env bash
# korvu-scene-triggers as a performer meets it, in a virtual machine that
# has what the service needs and a build machine often lacks, uinput and
# the ALSA sequencer: Debian 12 with its own kernel under QEMU, the package
# installed, the service enabled as a system service, pedals made through
# uinput and a MIDI controller as a sequencer client (tests/vm). The guest
# has no network device: every datagram stays inside it, where a recorder
# of its own listens on 127.0.0.1:4444. tests/vm/scenarios.sh plays the
# scenarios there and says how each went on a serial port.
# Its root, made once by debootstrap from the archive this machine's apt
# sources name, is kept under BUILD-DIR/tests/vm-guest, or KORVU_VM_CACHE
# where that is set, and reused. A guest
# that has not finished within 10 minutes is killed, and the test fails.
# KORVU_VM_ONLY="NAME..." runs only those scenarios; KORVU_VM_LIMIT=S
# kills the guest after S seconds instead.
# Usage: triggers_vm.sh BUILD-DIR TRIGGERS PEDAL MIDI RECORD READER
set -u
build=$1 triggers=$2
programs=("$3" "$4" "$5" "$6")
here=$(dirname "$0")
# shellcheck source=lib.sh
source "$here/lib.sh"

[[ $(uname -m) == x86_64 ]] || skip "the guest is Debian's amd64 system, and this machine is $(uname -m)"
((EUID == 0)) || skip "not root: making the guest's root (debootstrap, chroot) needs root, as CI runs it"
needs qemu-system-x86 qemu-system-x86_64
needs debootstrap debootstrap
needs e2fsprogs mkfs.ext4
packed "$build"

# What the guest has beyond a minimal Debian: a kernel and udev, systemd
# to boot it, and what the package needs.
packages=systemd-sysv,udev,kmod,linux-image-amd64,libasound2,libudev1,liblo7,libstdc++6
cache=${KORVU_VM_CACHE:-$build/tests/vm-guest}
if [[ $(cat "$cache/root/.korvu-vm" 2>/dev/null) != "$packages" ]]; then
    # shellcheck disable=SC2016 # $(SITE) is apt-get's own field
    mirror=$(apt-get indextargets 'Label: Debian' --format '$(SITE)' 2>/dev/null | head -n 1)
    [[ -n $mirror ]] || skip "this machine's apt sources name no Debian archive to make the guest from"
    # Only what this test made there goes: the directory may be one of
    # the caller's own.
    rm -rf "$cache/root"
    mkdir -p "$cache"
    echo "making the guest's root with debootstrap, from $mirror"
    started=$SECONDS
    # debootstrap is a shell script that a build tree's path, with a blank
    # or a quote in it, could trip: it makes the root where no such path is.
    new=$(mktemp -d /var/tmp/korvu-vm-root.XXXXXX)
    made+=("$new")
    if ! debootstrap --variant=minbase --include="$packages" bookworm "$new" "$mirror" \
        >"$cache/debootstrap.log" 2>&1; then
        tail -n 20 "$cache/debootstrap.log" >&2
        fail "debootstrap bookworm failed"
        finish
    fi
    # Nothing there reads the documentation.
    rm -rf "$new"/usr/share/{doc,man,info,locale}
    echo "$packages" >"$new/.korvu-vm"
    chmod 755 "$new"
    mv "$new" "$cache/root"
    echo "made in $((SECONDS - started)) s"
fi

started=$SECONDS
root=$scratch/root
cp -a "$cache/root" "$root"
rm "$root/.korvu-vm"
kernel=$(echo "$cache"/root/boot/vmlinuz-*)
initrd=$(echo "$cache"/root/boot/initrd.img-*)
[[ -f $kernel && -f $initrd ]] || { fail "the guest has no kernel and initrd in /boot"; finish; }

# The package, installed as a performer installs it.
cp "$deb" "$root/tmp/korvu-scene.deb"
chroot "$root" dpkg -i /tmp/korvu-scene.deb >"$scratch/dpkg.log" 2>&1 ||
    { cat "$scratch/dpkg.log" >&2; fail "dpkg -i ${deb##*/} in the guest"; finish; }
rm "$root/tmp/korvu-scene.deb"
if [[ ! -x $root/usr/bin/korvu-scene-triggers ]]; then
    echo "NOTE: ${deb##*/} holds no korvu-scene-triggers: the build's is put in /usr/bin"
    install -m 755 "$triggers" "$root/usr/bin/korvu-scene-triggers"
fi
for p in "${programs[@]}"; do
    install -m 755 "$p" "$root/usr/local/bin/"
done
install -D -m 755 "$here/vm/scenarios.sh" "$root/usr/local/lib/korvu-vm/scenarios.sh"
mkdir -p "$root/etc/korvu-vm"
echo "${KORVU_VM_ONLY-}" >"$root/etc/korvu-vm/only"

units=$root/etc/systemd/system
wants=$units/multi-user.target.wants
# The service as the package's unit runs it, where the package has none
# yet: its own user, in the groups that own the input devices and the
# sequencer.
if [[ ! -e $root/lib/systemd/system/korvu-scene-triggers.service ]]; then
    echo "NOTE: ${deb##*/} holds no system unit: the test's own is used"
    chroot "$root" useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
        --groups input,audio korvu-scene-triggers
    cat >"$units/korvu-scene-triggers.service" <<'END'
[Unit]
Description=korvu scenes from pedals and MIDI controllers
After=systemd-udevd.service

[Service]
ExecStart=/usr/bin/korvu-scene-triggers run --config /etc/korvu-scene/triggers.conf
User=korvu-scene-triggers
SupplementaryGroups=input audio
Restart=on-failure

[Install]
WantedBy=multi-user.target
END
fi
ln -s ../korvu-scene-triggers.service "$wants/korvu-scene-triggers.service"
mkdir -p "$root/etc/korvu-scene"
cat >"$root/etc/korvu-scene/triggers.conf" <<'END'
# The pedal plugged in at boot; KEY_A, bound too, follows other presses
# to say they were all read.
scene 1 = key KEY_B on 0c45:7403
scene 13 = key KEY_A on 0c45:7403
# Two pedals alike but for their port.
scene 2 = key KEY_A on 1209:0001 at vm-usb-1/input0
scene 3 = key KEY_B on 1209:0001
# A pedal of three switches, a, b and c.
scene 4 = key KEY_C on 1209:0003
scene 5 = key KEY_A on 1209:0003
# A keyboard's key, on any device that has it.
scene 14 = key KEY_F1 on any
# A MIDI controller.
scene 6 = midi note 60 on "vm-controller" channel 10
scene 7 = midi cc 64 on "vm-controller"
scenes 8-12 = midi program 0-4 on "vm-controller"
END
# What uinput and a controller need, loaded before the service starts.
printf '%s\n' uinput snd-seq >"$root/etc/modules-load.d/korvu-vm.conf"
# What korvu would receive, and a pedal plugged in before the service
# starts; then the scenarios.
cat >"$units/korvu-vm-record.service" <<'END'
[Unit]
Before=korvu-scene-triggers.service
[Service]
ExecStartPre=/bin/mkdir -p /run/vm
ExecStart=/bin/sh -c 'exec vm-record >/run/vm/scenes'
Environment=PATH=/usr/local/bin:/usr/bin:/bin
[Install]
WantedBy=multi-user.target
END
cat >"$units/korvu-vm-pedal.service" <<'END'
[Unit]
Before=korvu-scene-triggers.service
After=systemd-modules-load.service
[Service]
Type=forking
ExecStartPre=/bin/mkdir -p /run/vm
ExecStartPre=/usr/bin/mkfifo /run/vm/boot.in
ExecStart=/bin/sh -c 'exec vm-pedal -d /run/vm/boot.in 0c45:7403 usb-vm-boot/input0 "vm boot pedal" KEY_A KEY_B KEY_C KEY_D >/run/vm/boot.out 2>&1'
Environment=PATH=/usr/local/bin:/usr/bin:/bin
[Install]
WantedBy=multi-user.target
END
cat >"$units/korvu-vm-scenarios.service" <<'END'
[Unit]
After=korvu-scene-triggers.service korvu-vm-record.service korvu-vm-pedal.service
[Service]
Type=oneshot
ExecStart=/usr/local/lib/korvu-vm/scenarios.sh
[Install]
WantedBy=multi-user.target
END
for unit in record pedal scenarios; do
    ln -s "../korvu-vm-$unit.service" "$wants/korvu-vm-$unit.service"
done
# As an installed system has them: a name, and one for loopback, which
# the send resolves.
echo korvu-vm >"$root/etc/hostname"
printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"

image=$scratch/root.img
size=$(du -sm "$root" | cut -f1)
mkfs.ext4 -q -F -L root -d "$root" "$image" "$((size + 256))M" >/dev/null ||
    { fail "mkfs.ext4 could not make the guest's disk"; finish; }
rm -rf "$root"
echo "guest disk made in $((SECONDS - started)) s"

# Under TCG: KVM stops this kernel with an emulation failure on some
# machines, and software emulation boots it in some 15 s.
started=$SECONDS
limit=${KORVU_VM_LIMIT:-600}
timeout -s KILL "$limit" qemu-system-x86_64 -machine q35,accel=tcg -cpu max -smp 2 -m 1024 -nic none \
    -display none -no-reboot -kernel "$kernel" -initrd "$initrd" \
    -append "root=/dev/vda rw console=ttyS0 quiet panic=-1" \
    -drive "file=$image,format=raw,if=virtio,cache=unsafe" \
    -serial "file:$scratch/console" -serial "file:$scratch/results" >"$scratch/qemu" 2>&1
status=$?
tr -d '\r' <"$scratch/results" >"$scratch/said"
cat "$scratch/said"
echo "the guest ran $((SECONDS - started)) s"
if ((status == 137)); then
    fail "the guest had not finished within $limit s, and was killed"
elif ((status != 0)); then
    fail "qemu-system-x86_64 ended with status $status: $(cat "$scratch/qemu")"
fi
if ! grep -qx finished "$scratch/said"; then
    fail "the scenarios did not finish; the guest's console ended: $(tr -d '\r' <"$scratch/console" | tail -n 30)"
fi
grep -q '^FAIL: ' "$scratch/said" && fail "scenarios failed in the guest (above)"
finish
