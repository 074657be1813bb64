# shellcheck shell=bash disable=SC2034,SC2154
# KDE Plasma: its global shortcuts service, kglobalaccel, on a session bus
# of its own, as Plasma's user unit starts it, binds the keys of the
# desktop files README's block writes. Plasma 6's takes them up at once,
# once kbuildsycoca6 has indexed them, and is started before the block;
# Plasma 5's reads them as it starts, at the next login, and is started
# after it. Either way they must still work at the login after, when the
# service has stored them. Sourced by recipes.sh, whose helpers it uses.
# (Its variables are set and read by recipes.sh, which sources it.)
title="KDE Plasma"
x11=1
unit=/usr/lib/systemd/user/plasma-kglobalaccel.service

requires()
{
    needs dbus-daemon dbus-daemon
    needs dbus-bin dbus-send
    daemon=$(sed -n 's/^ExecStart=//p' "$unit" 2>/dev/null)
    case ${daemon##*/} in
    kglobalacceld)
        plasma=6
        needs libkf6service-bin kbuildsycoca6
        # Without the menu Plasma's session names, no desktop file is
        # indexed as an application.
        [[ -e /etc/xdg/menus/plasma-applications.menu ]] || lacks "Plasma's menu" plasma-workspace
        ;;
    kglobalaccel5) plasma=5 ;;
    *) lacks "Plasma's global shortcuts service" plasma-workspace ;;
    esac
}

# Starts the service as a login does, and waits until it owns its name.
# Plasma's session names its menu for all that runs in it, the terminal
# where the block is pasted too.
login()
{
    start_session_bus || return
    export XDG_MENU_PREFIX=plasma- XDG_RUNTIME_DIR=$run
    # shellcheck disable=SC2086 # the unit's command line, as systemd splits it
    $daemon >>"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await owned org.kde.kglobalaccel || { fail "$daemon did not start"; return 1; }
}

start_desktop()
{
    if ((plasma == 6)); then
        login && paste_twice
    else
        paste_twice && login
    fi
}

# At the next login the keys are still there: Super+F2, pressed until it
# answers, sends scene 2 and no other.
check_desktop()
{
    local before
    stop_desktop
    login || return
    before=$(arrived | wc -l)
    press_until_answered F2
    same "$desktop ($1): scenes for Super+F2 at the next login" 2 \
        "$(arrived | tail -n +$((before + 1)) | sort -u)"
}

stop_desktop_too()
{
    stop_session_bus
    unset XDG_MENU_PREFIX XDG_RUNTIME_DIR
}
