# shellcheck shell=bash disable=SC2034,SC2154
# KDE Plasma 6 on Wayland, as Debian 13 runs it by default: KWin on a
# virtual output, its global shortcuts service inside it, as nobody. KWin
# takes no virtual keyboard: keys are pressed through its own fake input
# protocol, by a small client of the build's that a desktop file allows.
# KWin registers its own shortcuts, which it stores in kglobalshortcutsrc
# at once. All else is as on X11, whose file this one takes its ways from.
# Sourced by keys.sh, whose helpers it uses.
# shellcheck source=tests/keys/plasma.sh
source "$files/plasma.sh"
x11=0
fake_input=$build/tests/fake-input

requires()
{
    needs kwin-wayland kwin_wayland
    [[ $(kwin_wayland --version 2>/dev/null) == "kwin 6."* ]] ||
        skip "kwin_wayland here is not Plasma 6's KWin, whose global shortcuts this test drives (Debian 13: kwin-wayland)"
    needs dbus-daemon dbus-daemon
    needs dbus-bin dbus-send
    needs libglib2.0-bin gdbus
    needs libkf6service-bin kbuildsycoca6
    [[ -e /etc/xdg/menus/plasma-applications.menu ]] || lacks "Plasma's menu" plasma-workspace
    [[ -x $fake_input ]] ||
        skip "$fake_input is not built: it needs wayland-client and wayland-scanner (Debian: libwayland-dev)," \
            "and plasma-wayland-protocols"
    plasma=6
    writers=(dbus-send kwriteconfig6)
}

# KWin itself, with the service inside it, on the session bus.
start_service()
{
    "${session[@]}" XDG_SESSION_TYPE=wayland kwin_wayland --virtual --no-lockscreen --width 800 --height 600 \
        >>"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await service_up || { fail "KWin did not start its global shortcuts"; return 1; }
    await_display
}

start_desktop()
{
    local apps=$home/.local/share/applications
    # Where nobody reaches it, at the path its desktop file names.
    cp "$fake_input" "$scratch/fake-input"
    mkdir -p "$apps"
    printf '[Desktop Entry]\nType=Application\nName=fake-input\nExec=%s\nNoDisplay=true\n%s\n' \
        "$scratch/fake-input" "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input" >"$apps/fake-input.desktop"
    if [[ $1 == own ]]; then
        printf '[Desktop Entry]\nType=Application\nName=Own App\nExec=%s\n' "$own_command" >"$apps/own-app.desktop"
    fi
    chown -R nobody "$home/.local"
    XDG_MENU_PREFIX=plasma- "${session[@]}" kbuildsycoca6 >>"$out/desktop.log" 2>&1
    login || return
    await grep -q "^_k_friendly_name=KWin" "$(rc)" || { fail "KWin stored no shortcuts"; return 1; }
    if [[ $1 == own ]]; then
        register own-app.desktop _launch "Own App" "Own App" $((0x10000000 + 0x01000030)) ||
            { fail "the user's own Meta+F1 could not be set"; return 1; }
        await grep -q "^_launch=Meta+F1\b" "$(rc)" || { fail "KWin did not store the user's Meta+F1"; return 1; }
    fi
    # A user who has logged in before: KWin stores its shortcuts anew at
    # the second login, an empty key as none.
    end_process "$desktop_pid"
    start_service
}

# Linux's key codes: Super, Shift, and F1 to F10.
press_keys()
{
    local codes=()
    case $1 in
    super) codes=(125) ;;
    super-shift) codes=(125 42) ;;
    esac
    codes+=($((58 + ${2#F})))
    "${session[@]}" WAYLAND_DISPLAY="$WAYLAND_DISPLAY" "$scratch/fake-input" "${codes[@]}"
}

# KWin's own store changes as it runs (its windows, its outputs): only
# what korvu-scene-keys may change.
settings()
{
    local file
    settle "$(rc)"
    cd "$home" || return
    find .config/kglobalshortcutsrc .local 2>/dev/null | sort
    find .config/kglobalshortcutsrc .local -type f 2>/dev/null | sort | while read -r file; do
        echo "== $file"
        cat "$file"
    done
    cd - >/dev/null || return
}
