# shellcheck shell=bash
# The virtual machine that the triggers-vm test and bench/triggers run
# korvu-scene-triggers in: Debian 12 with its own kernel under QEMU, the
# package installed as a performer installs it, uinput and the ALSA
# sequencer loaded at boot. It has no network device, so nothing sent
# there leaves it; it says what it did on its second serial port.
# Sourced after tests/lib.sh, whose fail, finish, skip and scratch it uses.
# In order: guest_needs, guest_root CACHE, guest_stage DEB (then the
# caller writes what it runs into $guest), guest_boot LIMIT.

# What the guest has beyond a minimal Debian: a kernel and udev, systemd
# to boot it, and what the package needs.
guest_packages=systemd-sysv,udev,kmod,linux-image-amd64,libasound2,libudev1,liblo7,libstdc++6

# How the guest's processor runs: emulated in software (TCG), which boots
# it in some 15 s, unless KORVU_VM_KVM=1 asks for KVM, taken where
# /dev/kvm can be opened. KVM is not the default: on some machines, the
# one this was written on among them, it stops this kernel as it boots.
guest_accel=tcg guest_cpu=max
if [[ ${KORVU_VM_KVM-} == 1 ]]; then
    if [[ -r /dev/kvm && -w /dev/kvm ]]; then
        guest_accel=kvm guest_cpu=host
    else
        echo "NOTE: KORVU_VM_KVM=1, but /dev/kvm cannot be opened here: the guest runs under TCG"
    fi
fi

# Skips where no guest can be had.
guest_needs()
{
    [[ $(uname -m) == x86_64 ]] || skip "the guest is Debian's amd64 system, and this machine is $(uname -m)"
    ((EUID == 0)) || skip "not root: making the guest's root (debootstrap, chroot) needs root, as CI runs it"
    needs qemu-system-x86 qemu-system-x86_64
    needs debootstrap debootstrap
    needs e2fsprogs mkfs.ext4
}

# Makes the guest's root in CACHE/root, once, by debootstrap from the
# archive this machine's apt sources name, and makes it again where it was
# made with other packages. Sets guest_cache, kernel and initrd.
# Usage: guest_root CACHE
guest_root()
{
    local mirror new started
    guest_cache=$1
    if [[ $(cat "$guest_cache/root/.korvu-vm" 2>/dev/null) != "$guest_packages" ]]; then
        # shellcheck disable=SC2016 # $(SITE) is apt-get's own field
        mirror=$(apt-get indextargets 'Label: Debian' --format '$(SITE)' 2>/dev/null | head -n 1)
        [[ -n $mirror ]] || skip "this machine's apt sources name no Debian archive to make the guest from"
        # Only what was made here goes: the directory may be one of the
        # caller's own.
        rm -rf "$guest_cache/root"
        mkdir -p "$guest_cache"
        echo "making the guest's root with debootstrap, from $mirror"
        started=$SECONDS
        # debootstrap is a shell script that a build tree's path, with a
        # blank or a quote in it, could trip: it makes the root where no
        # such path is.
        new=$(mktemp -d /var/tmp/korvu-vm-root.XXXXXX)
        made+=("$new")
        if ! debootstrap --variant=minbase --include="$guest_packages" bookworm "$new" "$mirror" \
            >"$guest_cache/debootstrap.log" 2>&1; then
            tail -n 20 "$guest_cache/debootstrap.log" >&2
            fail "debootstrap bookworm failed"
            finish
        fi
        # Nothing there reads the documentation.
        rm -rf "$new"/usr/share/{doc,man,info,locale}
        echo "$guest_packages" >"$new/.korvu-vm"
        chmod 755 "$new"
        mv "$new" "$guest_cache/root"
        echo "made in $((SECONDS - started)) s"
    fi
    kernel=$(echo "$guest_cache"/root/boot/vmlinuz-*)
    initrd=$(echo "$guest_cache"/root/boot/initrd.img-*)
    [[ -f $kernel && -f $initrd ]] || { fail "the guest has no kernel and initrd in /boot"; finish; }
}

# Copies the root to $guest, in the scratch directory, and installs the
# package DEB there with dpkg, in a chroot, before its first boot.
# Usage: guest_stage DEB
guest_stage()
{
    # shellcheck disable=SC2154 # lib.sh's
    guest=$scratch/root
    guest_started=$SECONDS
    cp -a "$guest_cache/root" "$guest"
    rm "$guest/.korvu-vm"
    cp "$1" "$guest/tmp/korvu-scene.deb"
    chroot "$guest" dpkg -i /tmp/korvu-scene.deb >"$scratch/dpkg.log" 2>&1 ||
        { cat "$scratch/dpkg.log" >&2; fail "dpkg -i ${1##*/} in the guest"; finish; }
    rm "$guest/tmp/korvu-scene.deb"
    # What uinput and a controller need, loaded before the service starts.
    printf '%s\n' uinput snd-seq >"$guest/etc/modules-load.d/korvu-vm.conf"
    # As an installed system has them: a name, and one for loopback, which
    # the send resolves.
    echo korvu-vm >"$guest/etc/hostname"
    printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$guest/etc/hosts"
}

# Writes the system unit NAME.service of the guest from standard input,
# and enables it. Usage: guest_unit NAME <TEXT
guest_unit()
{
    cat >"$guest/etc/systemd/system/$1.service"
    guest_enable "$1"
}

# Enables the system unit NAME.service. Usage: guest_enable NAME
guest_enable()
{
    ln -s "../$1.service" "$guest/etc/systemd/system/multi-user.target.wants/$1.service"
}

# Writes the staged root into a disk image, and boots it, for at most
# LIMIT seconds; what the guest said on its second serial port is in
# $scratch/said after. Fails where it did not end by itself, or never said
# "finished". Usage: guest_boot LIMIT
guest_boot()
{
    local limit=$1 image=$scratch/root.img size started status
    size=$(du -sm "$guest" | cut -f1)
    mkfs.ext4 -q -F -L root -d "$guest" "$image" "$((size + 256))M" >/dev/null ||
        { fail "mkfs.ext4 could not make the guest's disk"; finish; }
    rm -rf "$guest"
    echo "guest disk made in $((SECONDS - guest_started)) s"

    started=$SECONDS
    timeout -s KILL "$limit" qemu-system-x86_64 -machine "q35,accel=$guest_accel" -cpu "$guest_cpu" \
        -smp 2 -m 1024 -nic none \
        -display none -no-reboot -kernel "$kernel" -initrd "$initrd" \
        -append "root=/dev/vda rw console=ttyS0 quiet panic=-1" \
        -drive "file=$image,format=raw,if=virtio,cache=unsafe" \
        -serial "file:$scratch/console" -serial "file:$scratch/results" >"$scratch/qemu" 2>&1
    status=$?
    rm -f "$image"
    tr -d '\r' <"$scratch/results" >"$scratch/said"
    # shellcheck disable=SC2034 # the caller's to say
    guest_seconds=$((SECONDS - started))
    if ((status == 137)); then
        fail "the guest had not finished within $limit s, and was killed"
    elif ((status != 0)); then
        fail "qemu-system-x86_64 ended with status $status: $(cat "$scratch/qemu")"
    fi
    if ! grep -qx finished "$scratch/said"; then
        fail "the guest did not finish; its console ended: $(tr -d '\r' <"$scratch/console" | tail -n 30)"
    fi
}
