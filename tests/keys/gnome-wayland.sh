# shellcheck shell=bash disable=SC2034,SC2154
# GNOME Shell on Wayland, as Debian runs it by default: gnome-shell
# headless, with a virtual monitor and no Xwayland, and gsd-media-keys
# grabbing its keys through it; the keys are pressed through mutter's
# remote desktop input, which the test's own client asks for on the
# user's bus. The users and checks are those of GNOME Flashback's test,
# whose file this sources; here a window manager shortcut left on a key
# would take it, as mutter grabs its own first. Sourced by keys.sh, whose
# helpers it uses.
# shellcheck source=gnome.sh
source "$(dirname "${BASH_SOURCE[0]}")/gnome.sh"
x11=0
# Debian's own, with GLib's introspection: a Python of one's own may lack it.
python=/usr/bin/python3

requires()
{
    gnome_requires
    needs gnome-shell gnome-shell
    needs util-linux unshare
    "$python" -c 'import gi; gi.require_version("Gio", "2.0")' 2>/dev/null || lacks "$python's gi" python3-gi
}

start_desktop()
{
    start_user_bus "$1" || return
    # The shell needs a system bus: one of the test's own, empty.
    "${session[@]}" dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$out/system-bus" \
        4>"$out/system-bus.pid" || { fail "no bus for the system's place"; return 1; }
    export DBUS_SYSTEM_BUS_ADDRESS XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
    DBUS_SYSTEM_BUS_ADDRESS=$(head -n 1 "$out/system-bus")
    # The shell notes the welcome it gave a first login a while after it
    # starts, which would come between the settings read before and after:
    # this user has logged in before.
    as_user gsettings set org.gnome.shell welcome-dialog-last-shown-version \
        "'$(gnome-shell --version | awk '{print $NF}')'"
    # Where /run shows systemd, mutter asks logind for a seat, and ends
    # without one: it runs with an empty /run of its own.
    # shellcheck disable=SC2016 # for the inner shell
    unshare -m --propagation private sh -c 'mount -t tmpfs tmpfs /run && exec "$@"' sh \
        "${session[@]}" gnome-shell --headless --wayland --no-x11 --virtual-monitor 1280x800 \
        >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await users_owned org.gnome.Mutter.RemoteDesktop || { shell_hung || fail "gnome-shell did not start"; return 1; }
    await_display || return
    start_media_keys || { shell_hung; return 1; }
}

# GNOME Shell 43 now and then hangs as it starts, waiting on the child it
# forks to start ibus-daemon: that child runs JavaScript before its exec,
# and waits there for ever on a lock of GLib's that another thread of the
# shell held at the fork (seen in the child's stack). Where the shell is
# found so, says so, as the shell's own fault.
shell_hung()
{
    local child
    child=$(pgrep -P "$desktop_pid" -x gnome-shell | head -n 1)
    [[ -n $child ]] || return 1
    fail "$desktop ($variant): GNOME Shell hung as it started, waiting on a child it forked (process $child) that never ran the program it was for: a fault of the shell's own, whose log follows"
}

# Presses a key through a remote desktop session of mutter's, which lives
# as long as the connection that made it.
press_keys()
{
    local held=()
    case $1 in
    super) held=(super) ;;
    super-shift) held=(super shift) ;;
    esac
    "${session[@]}" "$python" -c '
import sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib

# Linux input event codes.
codes = {"super": 125, "shift": 42, "F11": 87, "F12": 88}
codes.update({"F%d" % n: 58 + n for n in range(1, 11)})
bus = Gio.bus_get_sync(Gio.BusType.SESSION)


def call(path, interface, method, args=None, reply=None):
    return bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, interface, method, args,
                         GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 5000, None)


session = call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop", "CreateSession",
               reply="(o)")[0]
interface = "org.gnome.Mutter.RemoteDesktop.Session"
call(session, interface, "Start")


def key(name, down):
    call(session, interface, "NotifyKeyboardKeycode", GLib.Variant("(ub)", (codes[name], down)))


*held, pressed = sys.argv[1:]
for name in held:
    key(name, True)
key(pressed, True)
key(pressed, False)
for name in reversed(held):
    key(name, False)
call(session, interface, "Stop")
' "${held[@]}" "$2"
}

stop_desktop_too()
{
    [[ -z ${media_keys_pid-} ]] || end_process "$media_keys_pid"
    kill "$(cat "$out/bus.pid")" "$(cat "$out/system-bus.pid")" 2>/dev/null
    unset DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS XDG_SESSION_TYPE
}
