# shellcheck shell=sh disable=SC2034
# KDE Plasma: each scene is a desktop file with X-KDE-Shortcuts, which
# Plasma's global shortcuts service, kglobalaccel, binds. Plasma 6's reads
# it among the applications, at once once kbuildsycoca6 has indexed it;
# Plasma 5's reads its own directory, at the next login. A shortcut of
# another's on the key is taken off it through the running service, not in
# kglobalshortcutsrc: the service keeps that file itself and writes what it
# holds over an edit made behind it. What it held is recorded, and set
# again by --remove.
desktop="KDE Plasma"
plasma_mark="# korvu-scene-keys: scene"
plasma_changed=0
plasma_stored=""
plasma_unbound=""

named()
{
    session_names KDE
}

# Plasma's session always names itself.
running()
{
    return 1
}

plasma_data()
{
    echo "${XDG_DATA_HOME:-$HOME/.local/share}"
}

# Where its service finds the scenes' desktop files.
plasma_dir()
{
    if [ "$plasma_version" = 6 ]; then
        echo "$(plasma_data)/applications"
    else
        echo "$(plasma_data)/kglobalaccel"
    fi
}

plasma_file()
{
    echo "$(plasma_dir)/korvu-scene-keys-$1.desktop"
}

# What was displaced, a line each: the scene, then the action's four names
# as the service knows them and its keys before, split by tabs; and the
# directories made, as "dir" and the path.
plasma_state()
{
    echo "${XDG_STATE_HOME:-$HOME/.local/state}/korvu-scene-keys/plasma"
}

# Calls a method of the service. Usage: plasma_call METHOD ARG...
plasma_call()
{
    plasma_method=$1
    shift
    dbus-send --session --print-reply --dest=org.kde.kglobalaccel /kglobalaccel "org.kde.KGlobalAccel.$plasma_method" "$@"
}

ready()
{
    plasma_version=${KDE_SESSION_VERSION-}
    case $plasma_version in
    5 | 6) ;;
    "")
        why="KDE_SESSION_VERSION is not set, which tells Plasma 5 from 6: run it in a terminal of the session"
        return 1
        ;;
    *)
        why="KDE_SESSION_VERSION is '$plasma_version': only Plasma 5 and 6 are known"
        return 1
        ;;
    esac
    command -v dbus-send >/dev/null || { why="dbus-send is not installed (Debian: dbus-bin)"; return 1; }
    command -v "kwriteconfig$plasma_version" >/dev/null ||
        { why="kwriteconfig$plasma_version is not installed (Debian: libkf${plasma_version}config-bin)"; return 1; }
    if [ "$plasma_version" = 6 ]; then
        command -v kbuildsycoca6 >/dev/null ||
            { why="kbuildsycoca6 is not installed (Debian: libkf6service-bin)"; return 1; }
    fi
    # Never a bus of its own started by dbus-send.
    if [ -z "${DBUS_SESSION_BUS_ADDRESS-}" ]; then
        if [ -n "${XDG_RUNTIME_DIR-}" ] && [ -S "$XDG_RUNTIME_DIR/bus" ]; then
            export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
        else
            why="no session bus (DBUS_SESSION_BUS_ADDRESS is not set): run it in a terminal of the session"
            return 1
        fi
    fi
    if ! dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.kde.kglobalaccel 2>/dev/null | grep -q 'boolean true'; then
        why="kglobalaccel, its global shortcuts service, does not answer on the session bus"
        return 1
    fi
    for plasma_path in "$(plasma_dir)" "$(plasma_state)"; do
        if [ -e "$plasma_path" ] && { [ ! -r "$plasma_path" ] || [ ! -w "$plasma_path" ]; }; then
            why="$plasma_path cannot be read and written"
            return 1
        fi
    done
}

bound()
{
    for plasma_path in "$(plasma_dir)"/korvu-scene-keys-*.desktop; do
        [ -f "$plasma_path" ] && sed -n "s/^$plasma_mark \([0-9]*\)\$/\1/p" "$plasma_path"
    done
}

# Scene N's key as Qt codes it, modifiers added to the key.
plasma_code()
{
    plasma_n=$((0x10000000 + 0x01000030 + $(fkey "$1") - 1))
    if shifted "$1"; then plasma_n=$((plasma_n + 0x02000000)); fi
    echo "$plasma_n"
}

# The action holding a key: its component, its name, and their names as
# shown, a line each; nothing where none holds it.
plasma_holder()
{
    plasma_call action "int32:$1" | sed -n 's/^ *string "\(.*\)"$/\1/p'
}

# An action's keys, as codes on one line. Usage: plasma_keys ID
plasma_keys()
{
    plasma_call shortcut "array:string:$1" | awk '$1 == "int32" {printf "%s%s", sep, $2; sep = " "} END {print ""}'
}

# The service's store, as it was before this run changed what it holds.
plasma_rc()
{
    echo "${XDG_CONFIG_HOME:-$HOME/.config}/kglobalshortcutsrc"
}
plasma_changing()
{
    [ -n "$plasma_stored" ] || plasma_stored=$(cksum <"$(plasma_rc)" 2>/dev/null || echo none)
}

# Sets an action's keys. Usage: plasma_set ID CODE...
plasma_set()
{
    plasma_id=$1
    shift
    plasma_list=$(echo "$*" | tr ' ' ',')
    plasma_changing
    case $plasma_id in
    *.desktop,*)
        # An application's, which the service launches itself: set as
        # present (2) and not as loaded (4), else Plasma 6's grabs its key
        # again only at the next login.
        plasma_call setShortcut "array:string:$plasma_id" "array:int32:$plasma_list" uint32:6 >/dev/null
        ;;
    *) plasma_call setForeignShortcut "array:string:$plasma_id" "array:int32:$plasma_list" >/dev/null ;;
    esac
}

# CODES, a line of them, without CODE. Usage: plasma_without CODES CODE
plasma_without()
{
    echo "$1" | tr ' ' '\n' | grep -vx "$2" | tr '\n' ' ' | sed 's/ $//'
}

# Makes DIR, recording each directory it makes. Usage: plasma_mkdir DIR
plasma_mkdir()
{
    plasma_made=""
    plasma_path=$1
    while [ ! -d "$plasma_path" ]; do
        plasma_made="$plasma_path
$plasma_made"
        plasma_path=$(dirname "$plasma_path")
    done
    [ -n "$plasma_made" ] || return 0
    mkdir -p "$1" || return
    # The state's own directories first, where those are made too.
    plasma_state_made=""
    plasma_path=$(dirname "$(plasma_state)")
    while [ ! -d "$plasma_path" ]; do
        plasma_state_made="$plasma_path
$plasma_state_made"
        plasma_path=$(dirname "$plasma_path")
    done
    state_dir >/dev/null || return
    printf '%s' "$plasma_state_made$plasma_made" | sed '/^$/d; s/^/dir	/' >>"$(plasma_state)"
}

bind_scene()
{
    plasma_code=$(plasma_code "$1")
    plasma_tries=0
    while plasma_holder=$(plasma_holder "$plasma_code") && [ -n "$plasma_holder" ]; do
        case $plasma_holder in
        korvu-scene-keys-*) break ;;
        esac
        # dbus-send splits an array at commas, and has no way to quote one.
        if [ "$(echo "$plasma_holder" | wc -l)" -ne 4 ] || echo "$plasma_holder" | grep -q '[,	]'; then
            # shellcheck disable=SC2154 # the command's name, set by it
            echo "$me: $(key_name "$1") is held by a shortcut whose names dbus-send cannot pass: $(echo "$plasma_holder" | tr '\n' ' ')" >&2
            return 1
        fi
        plasma_id=$(echo "$plasma_holder" | tr '\n' ',' | sed 's/,$//')
        plasma_before=$(plasma_keys "$plasma_id")
        plasma_mkdir "$(dirname "$(plasma_state)")" || return
        printf '%s\t%s\t%s\n' "$1" "$(echo "$plasma_id" | tr ',' '\t')" "$plasma_before" >>"$(plasma_state)" || return
        plasma_set "$plasma_id" "$(plasma_without "$plasma_before" "$plasma_code")" || return
        displaced "$1" "$(echo "$plasma_holder" | sed -n 3p)'s shortcut '$(echo "$plasma_holder" | sed -n 4p)'"
        plasma_tries=$((plasma_tries + 1))
        [ "$plasma_tries" -lt 8 ] || return 1
    done
    plasma_mkdir "$(plasma_dir)" || return
    plasma_shortcut=Meta+F$(fkey "$1")
    if shifted "$1"; then plasma_shortcut=Meta+Shift+F$(fkey "$1"); fi
    {
        echo "[Desktop Entry]"
        echo "$plasma_mark $1"
        echo "Type=Application"
        echo "Name=korvu-scene $1"
        echo "Exec=$(key_command "$1")"
        [ "$plasma_version" = 5 ] || echo "NoDisplay=true"
        echo "X-KDE-Shortcuts=$plasma_shortcut"
    } >"$(plasma_file "$1")" || return
    plasma_changed=1
}

unbind_scene()
{
    rm -f "$(plasma_file "$1")" || return
    # Off the key in the running service before the key goes back.
    plasma_unbound="$plasma_unbound $1"
    plasma_was=$plasma_stored
    plasma_changing
    plasma_call unregister "string:korvu-scene-keys-$1.desktop" string:_launch 2>/dev/null | grep -q 'boolean true' ||
        plasma_stored=$plasma_was
    plasma_changed=1
    [ -f "$(plasma_state)" ] || return 0
    plasma_code=$(plasma_code "$1")
    while IFS='	' read -r plasma_scene plasma_c plasma_a plasma_cf plasma_af plasma_before; do
        [ "$plasma_scene" = "$1" ] || continue
        plasma_id="$plasma_c,$plasma_a,$plasma_cf,$plasma_af"
        # Plasma 6's service forgets an application's action left with no
        # key once it ends: registered again, as System Settings does.
        plasma_call doRegister "array:string:$plasma_id" >/dev/null || return
        # As it was where it kept its other keys since; else the key added.
        plasma_now=$(plasma_keys "$plasma_id")
        if [ "$plasma_now" = "$(plasma_without "$plasma_before" "$plasma_code")" ]; then
            plasma_set "$plasma_id" "$plasma_before" || return
        else
            plasma_set "$plasma_id" "$plasma_now $plasma_code" || return
        fi
        given_back "$1" "$plasma_cf's shortcut '$plasma_af'"
    done <"$(plasma_state)"
    awk -F '\t' -v scene="$1" '$1 != scene' "$(plasma_state)" >"$(plasma_state).new" &&
        mv "$(plasma_state).new" "$(plasma_state)"
}

apply()
{
    # The service stores what it holds half a second after a change, and
    # not at all if it ends before: its store is awaited, for 5 seconds.
    plasma_tries=0
    while [ -n "$plasma_stored" ] && [ "$(cksum <"$(plasma_rc)" 2>/dev/null || echo none)" = "$plasma_stored" ] &&
        [ "$plasma_tries" -lt 25 ]; do
        sleep 0.2
        plasma_tries=$((plasma_tries + 1))
    done
    # Plasma 6's service drops an action unregistered, but not what it
    # stored of it: that goes as KConfig reads it, which the service, no
    # longer holding it, will not write again.
    for plasma_scene in $plasma_unbound; do
        if [ "$plasma_version" = 6 ]; then
            if grep -qxF "[services][korvu-scene-keys-$plasma_scene.desktop]" "$(plasma_rc)" 2>/dev/null; then
                kwriteconfig6 --file "$(plasma_rc)" --group services --group "korvu-scene-keys-$plasma_scene.desktop" \
                    --key _launch --delete
            fi
        elif grep -qxF "[korvu-scene-keys-$plasma_scene.desktop]" "$(plasma_rc)" 2>/dev/null; then
            for plasma_key in _launch _k_friendly_name; do
                kwriteconfig5 --file "$(plasma_rc)" --group "korvu-scene-keys-$plasma_scene.desktop" \
                    --key "$plasma_key" --delete
            done
        fi
    done
    if [ "$plasma_version" = 6 ]; then
        kbuildsycoca6 >/dev/null 2>&1 || { echo "$me: kbuildsycoca6 failed: the keys apply at the next login" >&2; return 1; }
        # The service takes up a new index only now and then (KWin's, once
        # it has started again, not at all): each scene not yet its own is
        # registered with it, as System Settings registers an application.
        for plasma_scene in $(bound); do
            plasma_code=$(plasma_code "$plasma_scene")
            [ -z "$(plasma_holder "$plasma_code")" ] || continue
            plasma_id="korvu-scene-keys-$plasma_scene.desktop,_launch,korvu-scene $plasma_scene,korvu-scene $plasma_scene"
            if ! plasma_call doRegister "array:string:$plasma_id" >/dev/null ||
                ! plasma_set "$plasma_id" "$plasma_code"; then
                echo "$me: the service did not take $(key_name "$plasma_scene")" >&2
                return 1
            fi
        done
    elif [ "$plasma_changed" = 1 ] && [ -n "$(bound)" ]; then
        echo "$desktop 5: the scenes' keys apply at the next login"
    fi
    # With nothing of its own left, the directories it made go too.
    [ -z "$(bound)" ] && [ -f "$(plasma_state)" ] || return 0
    ! grep -qv '^dir	' "$(plasma_state)" || return 0
    plasma_dirs=$(sed -n 's/^dir	//p' "$(plasma_state)" | awk '{print length, $0}' | sort -rn | cut -d ' ' -f 2-)
    rm -f "$(plasma_state)"
    echo "$plasma_dirs" | while read -r plasma_path; do
        rmdir "$plasma_path" 2>/dev/null
    done
    rmdir "$(dirname "$(plasma_state)")" 2>/dev/null
    return 0
}
