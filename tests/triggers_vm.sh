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
# kills the guest after S seconds instead; KORVU_VM_KVM=1 runs it under
# KVM where /dev/kvm can be opened (tests/vm/guest.sh says why not always).
# Usage: triggers_vm.sh BUILD-DIR TRIGGERS PEDAL MIDI RECORD READER
set -u
build=$1 triggers=$2
programs=("$3" "$4" "$5" "$6")
here=$(dirname "$0")
# shellcheck source=lib.sh
source "$here/lib.sh"
# shellcheck source=vm/guest.sh
source "$here/vm/guest.sh"

guest_needs
packed "$build"
guest_root "${KORVU_VM_CACHE:-$build/tests/vm-guest}"
guest_stage "$deb"
if [[ ! -x $guest/usr/bin/korvu-scene-triggers ]]; then
    echo "NOTE: ${deb##*/} holds no korvu-scene-triggers: the build's is put in /usr/bin"
    install -m 755 "$triggers" "$guest/usr/bin/korvu-scene-triggers"
fi
for p in "${programs[@]}"; do
    install -m 755 "$p" "$guest/usr/local/bin/"
done
install -D -m 755 "$here/vm/scenarios.sh" "$guest/usr/local/lib/korvu-vm/scenarios.sh"
mkdir -p "$guest/etc/korvu-vm"
echo "${KORVU_VM_ONLY-}" >"$guest/etc/korvu-vm/only"

# The service as the package's unit runs it, where the package has none
# yet: its own user, in the groups that own the input devices and the
# sequencer.
if [[ ! -e $guest/lib/systemd/system/korvu-scene-triggers.service ]]; then
    echo "NOTE: ${deb##*/} holds no system unit: the test's own is used"
    chroot "$guest" useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
        --groups input,audio korvu-scene-triggers
    cat >"$guest/etc/systemd/system/korvu-scene-triggers.service" <<'END'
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
guest_enable korvu-scene-triggers
mkdir -p "$guest/etc/korvu-scene"
cat >"$guest/etc/korvu-scene/triggers.conf" <<'END'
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
# What korvu would receive, and a pedal plugged in before the service
# starts; then the scenarios.
guest_unit korvu-vm-record <<'END'
[Unit]
Before=korvu-scene-triggers.service
[Service]
ExecStartPre=/bin/mkdir -p /run/vm
ExecStart=/bin/sh -c 'exec vm-record >/run/vm/scenes'
Environment=PATH=/usr/local/bin:/usr/bin:/bin
[Install]
WantedBy=multi-user.target
END
guest_unit korvu-vm-pedal <<'END'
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
guest_unit korvu-vm-scenarios <<'END'
[Unit]
After=korvu-scene-triggers.service korvu-vm-record.service korvu-vm-pedal.service
[Service]
Type=oneshot
ExecStart=/usr/local/lib/korvu-vm/scenarios.sh
[Install]
WantedBy=multi-user.target
END
guest_boot "${KORVU_VM_LIMIT:-600}"
cat "$scratch/said"
echo "the guest ran $guest_seconds s"
grep -q '^FAIL: ' "$scratch/said" && fail "scenarios failed in the guest (above)"
finish
