# shellcheck shell=sh disable=SC2034
# KDE Plasma: each scene is a desktop file with X-KDE-Shortcuts, which
# Plasma's global shortcuts service, kglobalaccel, binds. Plasma 6's reads
# it among the applications, a second after kbuildsycoca6 has indexed it;
# Plasma 5's reads its own directory, at the next login. A shortcut of
# another's on the key is taken off it through the running service, not in
# kglobalshortcutsrc: the service keeps that file itself and writes what it
# holds over an edit made behind it. What it held is recorded, and set
# again by --remove, which the record drives: the scenes bound and the
# shortcuts they took, whatever System Settings has done to the scenes'
# since. Every change of the service is journaled first with the dbus-send
# that undoes it, and its file's with the kwriteconfig.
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

# The record, under state_dir, a line each split by tabs: "scene" and a
# scene bound; a scene, then the action's four names as the service knows
# them and its keys before, for a shortcut it took; "dir" and a directory
# made for the desktop files.
plasma_state()
{
    echo "${XDG_STATE_HOME:-$HOME/.local/state}/korvu-scene-keys/plasma"
}

# Adds standard input to the record.
plasma_record()
{
    state_dir >/dev/null || return
    append_file "$(plasma_state)"
}

# Calls a method of the service. Usage: plasma_call METHOD ARG...
plasma_call()
{
    plasma_method=$1
    shift
    dbus-send --session --print-reply --dest=org.kde.kglobalaccel /kglobalaccel "org.kde.KGlobalAccel.$plasma_method" "$@" \
        </dev/null
}

# Journals the call of a method of the service that undoes a change, to be
# made with the session's bus wherever it is then. Usage: plasma_undo METHOD ARG...
plasma_undo()
{
    plasma_method=$1
    shift
    journal_undo dbus-send --session --print-reply=literal --dest=org.kde.kglobalaccel /kglobalaccel \
        "org.kde.KGlobalAccel.$plasma_method" "$@"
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
    for plasma_tool in kwriteconfig kreadconfig; do
        command -v "$plasma_tool$plasma_version" >/dev/null ||
            { why="$plasma_tool$plasma_version is not installed (Debian: libkf${plasma_version}config-bin)"; return 1; }
    done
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

# The scenes of the record, and those whose desktop files are found by what
# they run or by their mark, which the menu editor or KConfig, writing a
# file again, leave out.
bound()
{
    [ ! -f "$(plasma_state)" ] || awk -F '\t' '$1 == "scene" {print $2} $1 ~ /^[0-9]+$/ {print $1}' "$(plasma_state)"
    for plasma_path in "$(plasma_dir)"/korvu-scene-keys-*.desktop; do
        [ -f "$plasma_path" ] || continue
        plasma_scene=${plasma_path##*/korvu-scene-keys-}
        plasma_scene=${plasma_scene%.desktop}
        case $plasma_scene in
        "" | *[!0-9]*) continue ;;
        esac
        if grep -qxF "$plasma_mark $plasma_scene" "$plasma_path" ||
            grep -qx "Exec=/.*/scene-key $plasma_scene" "$plasma_path"; then
            echo "$plasma_scene"
        fi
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
# shown, a line each; nothing where none holds it. A call that fails, fails:
# what it would say is never taken for nothing.
plasma_holder()
{
    plasma_reply=$(plasma_call action "int32:$1") || return
    echo "$plasma_reply" | sed -n 's/^ *string "\(.*\)"$/\1/p'
}

# An action's keys, or its default keys, as codes on one line.
# Usage: plasma_keys ID [default]
plasma_keys()
{
    if [ "${2-}" = default ]; then plasma_method=defaultShortcut; else plasma_method=shortcut; fi
    plasma_reply=$(plasma_call "$plasma_method" "array:string:$1") || return
    echo "$plasma_reply" | awk '$1 == "int32" {printf "%s%s", sep, $2; sep = " "} END {print ""}'
}

# The actions of a component, their four names a line each; fails where
# the service cannot tell. Usage: plasma_actions COMPONENT
plasma_actions()
{
    plasma_all=$(plasma_call allActionsForComponent "array:string:$1" 2>/dev/null) || return
    echo "$plasma_all" | sed -n 's/^ *string "\(.*\)"$/\1/p'
}

# Whether the service holds an action, as it may not once an application's
# has had no key at its end; where it cannot tell, it does.
# Usage: plasma_has ID
plasma_has()
{
    plasma_rest=${1#*,}
    plasma_names=$(plasma_actions "${1%%,*}") || return 0
    echo "$plasma_names" | awk -v action="${plasma_rest%%,*}" 'NR % 4 == 2 && $0 == action {found = 1} END {exit !found}'
}

# Whether the service holds an action, as it has told. Usage: plasma_holds ID
plasma_holds()
{
    plasma_rest=${1#*,}
    plasma_names=$(plasma_actions "${1%%,*}") || return
    echo "$plasma_names" | awk -v action="${plasma_rest%%,*}" 'NR % 4 == 2 && $0 == action {found = 1} END {exit !found}'
}

# The scenes bound whose desktop files the service has not taken up.
plasma_pending()
{
    for plasma_scene in $(bound | sort -nu); do
        [ ! -f "$(plasma_file "$plasma_scene")" ] || plasma_holds "$(plasma_scene_id "$plasma_scene")" ||
            echo "$plasma_scene"
    done
}

# The service's store, as it was before this run changed what it holds.
plasma_rc()
{
    echo "${XDG_CONFIG_HOME:-$HOME/.config}/kglobalshortcutsrc"
}
plasma_changing()
{
    [ -n "$plasma_stored" ] || plasma_stored=$(cksum 2>/dev/null <"$(plasma_rc)" || echo none)
}

# The method and the last arguments that set an action's keys, CODES split
# by blanks: for an application's, which the service launches itself, set
# as present (2) and not as loaded (4), else Plasma 6's grabs its key again
# only at the next login. Usage: plasma_setter ID CODES
plasma_setter()
{
    plasma_list=$(echo "$2" | tr ' ' ',')
    case $1 in
    *.desktop,*) set -- setShortcut "array:string:$1" "array:int32:$plasma_list" uint32:6 ;;
    *) set -- setForeignShortcut "array:string:$1" "array:int32:$plasma_list" ;;
    esac
    plasma_how=$1 plasma_a1=$2 plasma_a2=$3 plasma_a3=${4-}
}

# Sets an action's keys, the keys it has journaled first to be set again.
# Usage: plasma_set ID CODES
plasma_set()
{
    plasma_keys=$(plasma_keys "$1") || return
    plasma_setter "$1" "$plasma_keys"
    if [ -n "$plasma_a3" ]; then
        plasma_undo "$plasma_how" "$plasma_a1" "$plasma_a2" "$plasma_a3" || return
    else
        plasma_undo "$plasma_how" "$plasma_a1" "$plasma_a2" || return
    fi
    # And the action itself, where the service has forgotten it since.
    plasma_undo doRegister "array:string:$1" || return
    plasma_changing
    plasma_setter "$1" "$2"
    if [ -n "$plasma_a3" ]; then
        plasma_call "$plasma_how" "$plasma_a1" "$plasma_a2" "$plasma_a3" >/dev/null
    else
        plasma_call "$plasma_how" "$plasma_a1" "$plasma_a2" >/dev/null
    fi
}

# Registers an action with the service, as System Settings does, where it
# holds none: its taking away journaled first. Usage: plasma_register ID
plasma_register()
{
    ! plasma_has "$1" || return 0
    plasma_rest=${1#*,}
    plasma_undo unregister "string:${1%%,*}" "string:${plasma_rest%%,*}" || return
    plasma_changing
    plasma_call doRegister "array:string:$1" >/dev/null
}

# CODES, a line of them, without CODE. Usage: plasma_without CODES CODE
plasma_without()
{
    echo "$1" | tr ' ' '\n' | grep -vx "$2" | tr '\n' ' ' | sed 's/ $//'
}

# Whether the record has taken, for scene N, the action ID.
# Usage: plasma_took N ID
plasma_took()
{
    [ -f "$(plasma_state)" ] &&
        awk -F '\t' -v scene="$1" -v id="$2" '$1 == scene && $2 "," $3 "," $4 "," $5 == id {found = 1}
            END {exit !found}' "$(plasma_state)"
}

bind_scene()
{
    plasma_code=$(plasma_code "$1")
    # The state's directory first, so that what is made for the desktop
    # files is theirs alone.
    state_dir >/dev/null || return
    plasma_tries=0
    while plasma_holder=$(plasma_holder "$plasma_code") || return; [ -n "$plasma_holder" ]; do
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
        plasma_before=$(plasma_keys "$plasma_id") || return
        # Once for a scene and a shortcut: what it held before the first.
        if ! plasma_took "$1" "$plasma_id"; then
            printf '%s\t%s\t%s\n' "$1" "$(echo "$plasma_id" | tr ',' '\t')" "$plasma_before" | plasma_record || return
        fi
        plasma_set "$plasma_id" "$(plasma_without "$plasma_before" "$plasma_code")" || return
        displaced "$1" "$(echo "$plasma_holder" | sed -n 3p)'s shortcut '$(echo "$plasma_holder" | sed -n 4p)'"
        plasma_tries=$((plasma_tries + 1))
        [ "$plasma_tries" -lt 8 ] || return 1
    done
    plasma_made=$(make_dirs "$(plasma_dir)") || return
    {
        printf 'scene\t%s\n' "$1"
        [ -z "$plasma_made" ] || printf '%s\n' "$plasma_made" | sed 's/^/dir	/'
    } | plasma_record || return
    plasma_write "$1"
}

# Writes scene N's desktop file.
plasma_write()
{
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
    } | replace_file "$(plasma_file "$1")" || return
    plasma_changed=1
}

# Scene N's action, as the service names it.
plasma_scene_id()
{
    echo "korvu-scene-keys-$1.desktop,_launch,korvu-scene $1,korvu-scene $1"
}

# Gives scene N's key back to the action ID, which held KEYS before: those
# keys, where it has kept the others since, else the key added to what it
# has; not where another holds the key now. Usage: plasma_give_back N ID KEYS
plasma_give_back()
{
    plasma_code=$(plasma_code "$1")
    plasma_rest=${2#*,*,}
    plasma_what="${plasma_rest%%,*}'s shortcut '${plasma_rest#*,}'"
    plasma_holder=$(plasma_holder "$plasma_code") || return
    plasma_holder=$(echo "$plasma_holder" | tr '\n' ',' | sed 's/,$//')
    if [ -n "$plasma_holder" ] && [ "$plasma_holder" != "$2" ]; then
        plasma_rest=${plasma_holder#*,*,}
        echo "$(key_name "$1"): not given back to $plasma_what: ${plasma_rest%%,*}'s shortcut '${plasma_rest#*,}' holds it now"
        return 0
    fi
    # Plasma 6's service forgets an application's action left with no
    # key once it ends: registered again, as System Settings does.
    plasma_register "$2" || return
    plasma_now=$(plasma_keys "$2") || return
    if [ "$plasma_now" = "$(plasma_without "$3" "$plasma_code")" ]; then
        plasma_new=$3
    elif echo " $plasma_now " | grep -q " $plasma_code "; then
        plasma_new=$plasma_now
    else
        plasma_new=$(echo "$plasma_now $plasma_code" | sed 's/^ //')
    fi
    if [ "$plasma_new" != "$plasma_now" ]; then
        plasma_set "$2" "$plasma_new" || return
    fi
    given_back "$1" "$plasma_what"
}

unbind_scene()
{
    plasma_code=$(plasma_code "$1")
    plasma_file=$(plasma_file "$1")
    plasma_component=korvu-scene-keys-$1.desktop
    if plasma_names=$(plasma_actions "$plasma_component"); then
        plasma_id=$(echo "$plasma_names" | sed -n 1,4p | tr '\n' ',' | sed 's/,$//')
    else
        plasma_id=$(plasma_scene_id "$1")
    fi
    # Off the key in the running service before the key goes back: its
    # keys, its default ones too, journaled to be set again.
    if [ -n "$plasma_id" ]; then
        plasma_now=$(plasma_keys "$plasma_id") || return
        case " $(plasma_without "$plasma_now" 0) " in
        " $plasma_code " | "  ") ;;
        *) echo "$(key_name "$1"): scene $1's shortcut had been changed in System Settings: it goes all the same" ;;
        esac
        [ -n "$(plasma_without "$plasma_now" 0)" ] ||
            echo "$(key_name "$1"): scene $1's shortcut had been deleted in System Settings"
        plasma_setter "$plasma_id" "$plasma_now"
        if [ -n "$plasma_a3" ]; then
            plasma_undo "$plasma_how" "$plasma_a1" "$plasma_a2" "$plasma_a3" || return
        else
            plasma_undo "$plasma_how" "$plasma_a1" "$plasma_a2" || return
        fi
        plasma_default=$(plasma_keys "$plasma_id" default)
        if [ -n "$plasma_default" ]; then
            plasma_undo setShortcut "array:string:$plasma_id" "array:int32:$(echo "$plasma_default" | tr ' ' ',')" uint32:1 ||
                return
        fi
        plasma_undo doRegister "array:string:$plasma_id" || return
        plasma_changing
        plasma_call unregister "string:$plasma_component" string:_launch >/dev/null || return
        plasma_unbound="$plasma_unbound $1"
    elif [ ! -e "$plasma_file" ] || [ "$plasma_version" = 6 ]; then
        # Plasma 5's takes up a scene only at the next login.
        echo "$(key_name "$1"): scene $1's shortcut had been removed in System Settings"
    fi
    remove_file "$plasma_file" || return
    plasma_changed=1
    [ -f "$(plasma_state)" ] || return 0
    # Each shortcut it took, once, by the record.
    plasma_given=""
    while IFS='	' read -r plasma_scene plasma_c plasma_a plasma_cf plasma_af plasma_before; do
        [ "$plasma_scene" = "$1" ] || continue
        plasma_id="$plasma_c,$plasma_a,$plasma_cf,$plasma_af"
        case $plasma_given in
        *"|$plasma_id|"*) continue ;;
        esac
        plasma_given="$plasma_given|$plasma_id|"
        plasma_give_back "$1" "$plasma_id" "$plasma_before" || return
    done <"$(plasma_state)"
    awk -F '\t' -v scene="$1" '$1 != scene && !($1 == "scene" && $2 == scene)' "$(plasma_state)" |
        replace_file "$(plasma_state)"
}

# Whether the service's store has KEY in the group GROUP (as KConfig
# writes nested groups: [a][b]). Usage: plasma_stored_key GROUP KEY
plasma_stored_key()
{
    awk -v group="$1" -v key="$2" '/^\[/ {in_group = ($0 == group)} in_group && index($0, key "=") == 1 {found = 1}
        END {exit !found}' "$(plasma_rc)" 2>/dev/null
}

# Deletes KEY of the service's store in the group, as KConfig reads it: the
# value journaled first, to be written again. Usage: plasma_delete_key KEY GROUP...
plasma_delete_key()
{
    plasma_key=$1
    shift
    plasma_header=""
    for plasma_group; do
        plasma_header="${plasma_header}[$plasma_group]"
        set -- "$@" --group "$plasma_group"
        shift
    done
    plasma_stored_key "$plasma_header" "$plasma_key" || return 0
    plasma_value=$("kreadconfig$plasma_version" --file "$(plasma_rc)" "$@" --key "$plasma_key") || return
    journal_undo "kwriteconfig$plasma_version" --file "$(plasma_rc)" "$@" --key "$plasma_key" "$plasma_value" || return
    "kwriteconfig$plasma_version" --file "$(plasma_rc)" "$@" --key "$plasma_key" --delete
}

apply()
{
    # A scene asked again whose desktop file or shortcut the performer has
    # deleted since is bound again; one changed stays as it is.
    for plasma_scene in $(bound | sort -nu); do
        if [ ! -f "$(plasma_file "$plasma_scene")" ]; then
            plasma_write "$plasma_scene" || return
            echo "$(key_name "$plasma_scene"): scene $plasma_scene's desktop file had been removed: it is written again"
            continue
        fi
        plasma_id=$(plasma_scene_id "$plasma_scene")
        plasma_code=$(plasma_code "$plasma_scene")
        if plasma_names=$(plasma_actions "korvu-scene-keys-$plasma_scene.desktop") && [ -n "$plasma_names" ] &&
            [ -z "$(plasma_without "$(plasma_keys "$plasma_id")" 0)" ] && [ -z "$(plasma_holder "$plasma_code")" ]; then
            plasma_set "$plasma_id" "$plasma_code" || return
            echo "$(key_name "$plasma_scene"): scene $plasma_scene's shortcut had been deleted in System Settings: it is set again"
        fi
    done
    # The service stores what it holds half a second after a change, and
    # not at all if it ends before: its store is awaited, for 5 seconds.
    plasma_tries=0
    while [ -n "$plasma_stored" ] && [ "$(cksum 2>/dev/null <"$(plasma_rc)" || echo none)" = "$plasma_stored" ] &&
        [ "$plasma_tries" -lt 25 ]; do
        sleep 0.2
        plasma_tries=$((plasma_tries + 1))
    done
    # Plasma 6's service drops an action unregistered, but not what it
    # stored of it: that goes as KConfig reads it, which the service, no
    # longer holding it, will not write again.
    for plasma_scene in $plasma_unbound; do
        if [ "$plasma_version" = 6 ]; then
            plasma_delete_key _launch services "korvu-scene-keys-$plasma_scene.desktop" || return
        else
            for plasma_key in _launch _k_friendly_name; do
                plasma_delete_key "$plasma_key" "korvu-scene-keys-$plasma_scene.desktop" || return
            done
        fi
    done
    if [ "$plasma_version" = 6 ]; then
        # Each scene that the service takes up from the index, with its key,
        # is taken off it first when undone: the key it took may go back to
        # another's shortcut.
        for plasma_scene in $(plasma_pending); do
            plasma_undo unregister "string:korvu-scene-keys-$plasma_scene.desktop" string:_launch || return
        done
        kbuildsycoca6 >/dev/null 2>&1 || { echo "$me: kbuildsycoca6 failed: the keys apply at the next login" >&2; return 1; }
        # The service takes the new index up a second or so later, giving
        # each scene the key its desktop file names as its default. A scene
        # it has held before in this session, registered here before then,
        # would have no default, and its key would be stored as one the
        # performer gave it, a [services] entry that stays: so that is
        # awaited, for 5 seconds.
        plasma_tries=0
        while [ -n "$(plasma_pending)" ] && [ "$plasma_tries" -lt 20 ]; do
            sleep 0.25
            plasma_tries=$((plasma_tries + 1))
        done
        # Each scene it has not taken up is registered with it, as System
        # Settings registers an application.
        for plasma_scene in $(bound | sort -nu); do
            [ -f "$(plasma_file "$plasma_scene")" ] || continue
            plasma_code=$(plasma_code "$plasma_scene")
            [ -z "$(plasma_holder "$plasma_code")" ] || continue
            plasma_id=$(plasma_scene_id "$plasma_scene")
            # One the performer has given another key in System Settings
            # stays as it is: its key, free now, is not the scene's to take
            # back.
            if plasma_has "$plasma_id"; then
                plasma_now=$(plasma_keys "$plasma_id") || return
                case " $(plasma_without "$plasma_now" 0) " in
                "  " | *" $plasma_code "*) ;;
                *) continue ;;
                esac
            fi
            if ! plasma_has "$plasma_id"; then
                # Undone, the service's store keeps what it stored of it
                # (above), once it has stored it, half a second on.
                if ! plasma_stored_key "[services][korvu-scene-keys-$plasma_scene.desktop]" _launch; then
                    journal_undo kwriteconfig6 --file "$(plasma_rc)" --group services \
                        --group "korvu-scene-keys-$plasma_scene.desktop" --key _launch --delete || return
                    journal_undo sleep 1 || return
                fi
            fi
            plasma_register "$plasma_id" && plasma_set "$plasma_id" "$plasma_code" && continue
            plasma_status=$?
            [ "$plasma_status" -ne 3 ] || return 3
            echo "$me: the service did not take $(key_name "$plasma_scene")" >&2
            return 1
        done
    elif [ "$plasma_changed" = 1 ] && [ -n "$(bound)" ]; then
        echo "$desktop 5: the scenes' keys apply at the next login"
    fi
    # With nothing of its own left, the directories it made go too, and the
    # record.
    [ -z "$(bound)" ] && [ -f "$(plasma_state)" ] || return 0
    sed -n 's/^dir	//p' "$(plasma_state)" | awk '{print length, $0}' | sort -rn | cut -d ' ' -f 2- |
        while IFS= read -r plasma_path; do
            remove_dir "$plasma_path" || exit
        done || return
    remove_file "$(plasma_state)"
}
