# shellcheck shell=bash disable=SC2034,SC2154
# Cinnamon: its own keybinding manager, in cinnamon itself, run on Xvfb in
# place of a window manager with software rendering, binds the custom
# shortcuts that gsettings stores in dconf, on a session bus of the user's;
# it rereads them when their list changes. korvu-scene-keys refuses root,
# so as root the session runs as nobody. The user's own: a custom shortcut
# on Super+F1 and Super+F3 beside another key, and a window manager key of
# Cinnamon's on <Mod4>F2 beside another. Sourced by keys.sh, whose helpers
# it uses.
x11=1
as_nobody=1
# emptied: a user who took out every custom shortcut they had made, which
# leaves an empty list set.
variants=(emptied fresh own)
writers=(dconf)
schema=org.cinnamon.desktop.keybindings
custom=$schema.custom-keybinding:/org/cinnamon/desktop/keybindings/custom-keybindings

requires()
{
    needs cinnamon cinnamon
    needs libglib2.0-bin gsettings
    needs dconf-cli dconf
    # Without dconf, gsettings keeps what it is told to itself.
    [[ -e /usr/share/dbus-1/services/ca.desrt.dconf.service ]] || lacks "dconf's service" dconf-service
    needs dbus-daemon dbus-daemon
    gsettings list-keys "$schema" >/dev/null 2>&1 ||
        lacks "Cinnamon's schema $schema" cinnamon-desktop-data
}

# gsettings as the user, in the session.
user_gsettings()
{
    "${session[@]}" gsettings "$@"
}

start_desktop()
{
    "${session[@]}" dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$out/bus" 4>"$out/bus.pid" ||
        { fail "no session bus"; return 1; }
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$out/bus")
    export DBUS_SESSION_BUS_ADDRESS XDG_CURRENT_DESKTOP=X-Cinnamon GSETTINGS_BACKEND=dconf
    if [[ $1 == own ]]; then
        user_gsettings set "$custom/custom0/" name mine
        user_gsettings set "$custom/custom0/" command "$own_command"
        user_gsettings set "$custom/custom0/" binding "['<Alt>F12', '<Super>F1', '<Mod4>F3']"
        user_gsettings set "$schema" custom-list "['custom0']"
        user_gsettings set "$schema.wm" switch-to-workspace-2 "['<Mod4>F2', '<Control>F2']"
    fi
    [[ $1 == emptied ]] && user_gsettings set "$schema" custom-list "@as []"
    # A login says what kind of session it is; Debian 13's window manager
    # will not start without that ("Unsupported session type").
    "${session[@]}" XDG_SESSION_TYPE=x11 LIBGL_ALWAYS_SOFTWARE=1 cinnamon --replace >"$out/desktop-$1.log" 2>&1 &
    desktop_pid=$!
    # It says so once it has started, its keybindings included.
    await_for 60 grep -q "Cinnamon took .* to start" "$out/desktop-$1.log" ||
        { fail "cinnamon did not start"; return 1; }
    # Its applets load after; on two busy cores a key pressed meanwhile has
    # crashed it.
    settle "$out/desktop-$1.log"
    kill -0 "$desktop_pid" 2>/dev/null || { fail "cinnamon ended as it started"; return 1; }
    await_shortcuts "$1" || { fail "cinnamon never ran a custom shortcut"; return 1; }
}

# Cinnamon now and then misses a change of the custom list made soon after
# it says it has started (seen with three desktops' tests at once): the
# test waits for a shortcut of its own to answer, its list set anew for
# each try, then takes it out, leaving the user's settings as they were.
await_shortcuts()
{
    local i key with="['custom-probe'" probe=$custom/custom-probe/
    [[ $1 == own ]] && with="['custom0', 'custom-probe'"
    user_gsettings set "$probe" binding "['<Super>F12']"
    for ((i = 0; i < 20; i++)); do
        user_gsettings set "$probe" command "touch $out/ready.$i"
        if ((i % 2)); then
            user_gsettings set "$schema" custom-list "$with, '__dummy__']"
        else
            user_gsettings set "$schema" custom-list "$with]"
        fi
        await_rebound || break
        press super F12
        await_for 1 compgen -G "$out/ready.*" >/dev/null && break
    done
    for key in binding command; do
        user_gsettings reset "$probe" "$key"
    done
    case $1 in
    own) user_gsettings set "$schema" custom-list "['custom0']" ;;
    emptied) user_gsettings set "$schema" custom-list "@as []" ;;
    *) user_gsettings reset "$schema" custom-list ;;
    esac
    compgen -G "$out/ready.*" >/dev/null && rm -f "$out"/ready.*
}

# Cinnamon 5.6 takes a changed custom shortcut off at once but rebuilds the
# table its keys are looked up in only once it is idle: a key pressed
# between runs a handler already freed, and Cinnamon dies of a segfault
# (in muffin's invoke_handler, seen with two suites at once, the machine
# busy). Waits until it has been idle since the change, through the Eval
# its D-Bus offers; keys.sh calls it after each run of korvu-scene-keys.
#
# A call that times out finds Cinnamon hung: 5.6 now and then deadlocks,
# its main thread dropping a GObject reference while its dconf worker,
# passing on a change of the settings, takes one into its JavaScript
# engine (seen in its stacks), and it never answers again.
await_rebound()
{
    local mark=$out/idle.$RANDOM why
    why=$("${session[@]}" gdbus call --session --dest org.Cinnamon --object-path /org/Cinnamon \
        --method org.Cinnamon.Eval "imports.gi.GLib.idle_add(imports.gi.GLib.PRIORITY_LOW,
            () => { imports.gi.GLib.file_set_contents('$mark', ''); return false; })" 2>&1 >/dev/null) || {
        [[ $why == *"Timeout was reached"* ]] &&
            desktop_hung "Cinnamon hung: its Eval was not answered in gdbus's time ($why), as when its main thread and its dconf worker deadlock over a GObject reference: a fault of the desktop's own, whose log follows"
        fail "cinnamon did not answer its Eval: $why"
        return 1
    }
    await test -e "$mark" || { fail "cinnamon was never idle after a change of its shortcuts"; return 1; }
    rm -f "$mark"
}

# Where korvu-scene-keys may write.
settings()
{
    "${session[@]}" dconf dump /org/cinnamon/desktop/keybindings/
    echo /org/cinnamon/muffin/
    "${session[@]}" dconf dump /org/cinnamon/muffin/
    kept_files
}

# The custom list as Cinnamon reads it, and the user's keys, but the
# scenes', left as they were.
check_desktop()
{
    [[ $1 == fresh ]] && check_no_bus
    local list="['custom0', 'custom1', 'custom2', 'custom3']"
    if [[ $1 == own ]]; then
        list="['custom0', 'custom1', 'custom2', 'custom3', 'custom4']"
        same "$desktop ($1): the user's keys" "['<Alt>F12'] ['<Control>F2']" \
            "$(user_gsettings get "$custom/custom0/" binding) $(user_gsettings get "$schema.wm" switch-to-workspace-2)"
    fi
    same "$desktop ($1): custom shortcuts" "$list" "$(user_gsettings get "$schema" custom-list)"
}

stop_desktop_too()
{
    kill "$(cat "$out/bus.pid")" 2>/dev/null
    unset DBUS_SESSION_BUS_ADDRESS GSETTINGS_BACKEND
}

# Cinnamon's System Settings, its keyboard module's own code run on the
# user's settings, its dialogs and page stood in for: add NAME COMMAND
# adds a custom shortcut, as its button does, and prints the name it got;
# key NAME ACCEL gives shortcut NAME its first key; edit NAME LABEL
# COMMAND gives it another name and command; remove NAME takes it away.
system_settings_code=$(
    cat <<'END'
import gettext, sys
import gi
# As cinnamon-settings itself does before it loads a module: with GTK 4
# installed too, a module's first Gdk would otherwise be 4.0.
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gettext.install("cinnamon", "/usr/share/locale")
# Its own directory too: 6.4's modules import "from bin import util".
sys.path[:0] = ["/usr/share/cinnamon/cinnamon-settings", "/usr/share/cinnamon/cinnamon-settings/bin",
    "/usr/share/cinnamon/cinnamon-settings/modules"]
import cs_keyboard as kb
from gi.repository import Gio, Gtk

# What the performer types in the dialog: the last two arguments.
class Entry:
    def __init__(self, text):
        self.text = text
    def get_text(self):
        return self.text
    def set_text(self, text):
        pass

class Dialog:
    def __init__(self, edit_mode):
        self.name_entry, self.command_entry = Entry(sys.argv[-2]), Entry(sys.argv[-1])
    def show_all(self):
        pass
    def run(self):
        return Gtk.ResponseType.OK
    def destroy(self):
        pass

class Store(list):
    def refilter(self):
        pass

class Page:
    cat_store = Store()
    kb_store = Store()
    def __init__(self, selected=None):
        self.selected = selected
    def loadCustoms(self):
        pass
    @property
    def kb_tree(self):
        return self
    def get_selection(self):
        return self
    def get_selected(self):
        # A row's iter, which the module tests for truth.
        return Rows({"row": [None, self.selected]}), "row"

# The selected row's model, read as 5.6 reads it (model[iter][1]) and as
# 6.4 does (model.get_value(iter, 1)).
class Rows(dict):
    def get_value(self, row, column):
        return self[row][column]

def shortcut(name):
    settings = Gio.Settings.new_with_path(kb.CUSTOM_KEYS_SCHEMA, kb.CUSTOM_KEYS_BASENAME + "/" + name + "/")
    return kb.CustomKeyBinding(name, settings.get_string("name"), settings.get_string("command"),
                               settings.get_strv("binding"))

parent = Gio.Settings.new(kb.CUSTOM_KEYS_PARENT_SCHEMA)
kb.AddCustomDialog = Dialog
if sys.argv[1] == "add":
    before = parent.get_strv("custom-list")
    kb.Module.onAddCustomButtonClicked(Page(), None)
    # Its Settings adds or takes away a dummy entry at each change, so that
    # Cinnamon sees the list change: no shortcut of its own.
    print(" ".join(name for name in parent.get_strv("custom-list")
                   if name not in before and name != kb.DUMMY_CUSTOM_ENTRY))
elif sys.argv[1] == "key":
    shortcut(sys.argv[2]).setBinding(0, sys.argv[3])
elif sys.argv[1] == "edit":
    page = Page(shortcut(sys.argv[2]))
    kb.Module.onCustomKeyBindingEdited(page, page, None, None)
else:
    kb.Module.onRemoveCustomButtonClicked(Page(shortcut(sys.argv[2])), None)
Gio.Settings.sync()
END
)

# Usage: system_settings add NAME COMMAND | key NAME ACCEL | edit NAME LABEL COMMAND | remove NAME
system_settings()
{
    "${session[@]}" /usr/bin/python3 -c "$system_settings_code" "$@" || return
    rebound
}

# Waits, where the test can, for Cinnamon to have rebound its keys after
# a change of its list made outside keys_run, before a key is pressed.
rebound()
{
    ! declare -F await_rebound >/dev/null || await_rebound
}

# The name of scene N's custom shortcut, found by what it runs.
scene_entry()
{
    local name
    for name in $(user_gsettings get "$schema" custom-list | tr -d "[],'"); do
        [[ $(user_gsettings get "$custom/$name/" command) == *"/scene-key $1'" ]] && echo "$name"
    done
}

# The custom list's names, sorted, one a line: not the dummy entry that
# System Settings adds and takes away by turns (Cinnamon 6.4).
custom_names()
{
    user_gsettings get "$schema" custom-list | sed 's/^@as //' | tr -d "[]'" | tr ',' '\n' | tr -d ' ' |
        sed '/^$/d; /^__dummy__$/d' | sort
}

# While scenes are bound, the performer adds a custom shortcut in System
# Settings and gives it a key, changes a scene's key there, makes another
# scene's run a command of theirs and deletes a third's; --remove then
# says so, gives back what each scene took, and leaves the performer's
# shortcuts with them.
settings_meanwhile()
{
    local before added scene1 scene2 scene13 names=() want
    # From the performer's own settings, whatever the checks before left.
    said=$(keys_run --remove) || { fail "$desktop ($1): korvu-scene-keys --remove: status $?: $said"; return; }
    before=$(settings)
    said=$(keys_run 1-3 13) || { fail "$desktop ($1): korvu-scene-keys 1-3 13: status $?: $said"; return; }
    added=$(system_settings add added "touch $out/added") ||
        fail "$desktop ($1): System Settings could not add a shortcut while scenes were bound"
    # System Settings numbers it past every custom<N> of the list.
    want=custom4
    [[ $1 == own ]] && want=custom5
    same "$desktop ($1): the shortcut System Settings added" "$want" "$added"
    if [[ -n $added ]]; then
        system_settings key "$added" '<Super>F5' ||
            fail "$desktop ($1): System Settings could not give its shortcut a key"
        rm -f "$out/added"
        press_until F5 test -e "$out/added" ||
            fail "$desktop ($1): the shortcut added in System Settings never ran while scenes were bound"
    fi
    scene1=$(scene_entry 1)
    scene2=$(scene_entry 2)
    scene13=$(scene_entry 13)
    system_settings key "$scene2" '<Super>F6' || fail "$desktop ($1): System Settings could not change scene 2's key"
    system_settings edit "$scene13" edited "touch $out/edited" ||
        fail "$desktop ($1): System Settings could not change scene 13's command"
    system_settings remove "$scene1" || fail "$desktop ($1): System Settings could not delete scene 1's shortcut"

    said=$(keys_run --remove) || fail "$desktop ($1): --remove, scene 1's shortcut deleted: status $?: $said"
    said "Super+F1: scene 1's shortcut was gone from Cinnamon's custom shortcuts (deleted in System Settings?)"
    said "Super+F2: scene 2 taken off"
    said "Super+Shift+F1: scene 13's shortcut, $scene13, runs another command now (changed in System Settings?): it stays as it is"
    [[ $1 == own ]] && said "Super+F1: given back to your custom shortcut 'mine'"
    [[ $1 == own ]] && names+=(custom0)
    [[ -n $added ]] && names+=("$added")
    names+=("$scene13")
    same "$desktop ($1): the custom list after --remove" "$(printf '%s\n' "${names[@]}" | sort)" "$(custom_names)"
    if [[ -n $added ]]; then
        same "$desktop ($1): the added shortcut after --remove" "'added' 'touch $out/added' ['<Super>F5']" \
            "$(user_gsettings get "$custom/$added/" name) $(user_gsettings get "$custom/$added/" command) $(
                user_gsettings get "$custom/$added/" binding)"
        rm -f "$out/added"
        press_until F5 test -e "$out/added" || fail "$desktop ($1): the added shortcut never ran after --remove"
    fi
    if [[ $1 == own ]]; then
        rm -f "$out/own"
        press_until F1 test -e "$out/own" || fail "$desktop ($1): the user's own Super+F1 never fired after --remove"
    fi

    # Once the performer has taken their shortcuts away again, nothing of
    # the scenes' is left.
    [[ -n $added ]] && system_settings remove "$added"
    system_settings remove "$scene13"
    case $1 in
    own) user_gsettings set "$schema" custom-list "['custom0']" ;;
    emptied) user_gsettings set "$schema" custom-list "@as []" ;;
    *) user_gsettings reset "$schema" custom-list ;;
    esac
    rebound
    same "$desktop ($1): the settings, the performer's shortcut taken away" "$before" "$(settings)"
}

# A key the system locks (a dconf lock, here a database of the test's
# own) refuses the run in one line, naming it, and leaves no record.
locked_refused()
{
    local before lock=$out/locked.d key=/org/cinnamon/desktop/keybindings/wm/switch-to-workspace-2
    mkdir -p "$lock/locks"
    printf '[org/cinnamon/desktop/keybindings/wm]\nswitch-to-workspace-2=%s\n' "['<Mod4>F2', '<Control>F2']" \
        >"$lock/keys"
    echo "$key" >"$lock/locks/keys"
    dconf compile "$out/locked.db" "$lock" || { fail "dconf compile"; return; }
    printf 'user-db:user\nfile-db:%s\n' "$out/locked.db" >"$out/locked.profile"
    chmod 644 "$out/locked.db" "$out/locked.profile"
    before=$(settings)
    said=$("${session[@]}" DCONF_PROFILE="$out/locked.profile" "$keys" 1-3 2>&1) &&
        fail "$desktop: korvu-scene-keys bound a key the system locks: $said"
    same "$desktop: what a locked key's refusal said" \
        "korvu-scene-keys: $key: locked by the system's dconf settings (a lock under /etc/dconf): nothing changed" \
        "$(grep -v '^Super+' <<<"$said")"
    same "$desktop: the settings after a locked key's refusal" "$before" "$(settings)"
    said=$(keys_run --remove) || fail "$desktop: --remove after a refusal: status $?: $said"
    same "$desktop: the settings after --remove, after a refusal" "$before" "$(settings)"
}

# A scene bound by an earlier version, under a name of its own
# (custom-korvu-scene-1), which System Settings cannot number past: a new
# run names it custom<N>, and --remove takes it away.
renamed()
{
    local before theirs="" want=custom0 entry=$custom/custom-korvu-scene-1/
    said=$(keys_run --remove) || { fail "$desktop ($1): korvu-scene-keys --remove: status $?: $said"; return; }
    before=$(settings)
    [[ $1 == own ]] && theirs="'custom0', " want=custom1
    user_gsettings set "$entry" name 'korvu scene 1'
    user_gsettings set "$entry" command "$KORVU_KEYS_PREFIX/libexec/korvu-scene/scene-key 1"
    user_gsettings set "$entry" binding "['<Super>F1']"
    user_gsettings set "$schema" custom-list "[${theirs}'custom-korvu-scene-1']"
    said=$(keys_run 1) || fail "$desktop ($1): korvu-scene-keys 1, bound by an earlier version: status $?: $said"
    said "Super+F1: scene 1, as before"
    same "$desktop ($1): the custom list, scene 1 bound by an earlier version, after a run" "[$theirs'$want']" \
        "$(user_gsettings get "$schema" custom-list)"
    same "$desktop ($1): scene 1's shortcut, bound by an earlier version, after a run" "['<Super>F1'] " \
        "$(user_gsettings get "$custom/$want/" binding) $("${session[@]}" dconf list "${entry#*:}")"
    system_settings add added "touch $out/added" >/dev/null ||
        fail "$desktop ($1): System Settings could not add a shortcut once the run had renamed scene 1's"
    said=$(keys_run --remove) || fail "$desktop ($1): --remove, after a rename: status $?: $said"
    said "Super+F1: scene 1 taken off"
    system_settings remove "custom$((${want#custom} + 1))"
    [[ $1 == own ]] && user_gsettings set "$schema" custom-list "['custom0']"
    [[ $1 == emptied ]] && user_gsettings set "$schema" custom-list "@as []"
    [[ $1 == fresh ]] && user_gsettings reset "$schema" custom-list
    rebound
    same "$desktop ($1): the settings after --remove, after a rename" "$before" "$(settings)"
}

# A run cut short once Cinnamon has taken up its new list, at the change
# after the list's, then undone by the next: Cinnamon reads every shortcut
# again once all of them are back, and the user's own Super+F1 fires.
cut_once_read()
{
    local n what
    said=$(keys_run --remove) || { fail "$desktop: korvu-scene-keys --remove: status $?: $said"; return; }
    # An uncut run counts its changes.
    cut_run 100000 1 >/dev/null
    n=$(cat "$out/cut.count")
    keys_run --remove >/dev/null
    for (( ; n > 0; n--)); do
        cut_run "$n" 1 >/dev/null
        what=$(cat "$out/cut.count.what" 2>/dev/null)
        keys_run --remove >/dev/null
        [[ $what == "dconf write /org/cinnamon/desktop/keybindings/custom-list "* ]] && break
    done
    ((n > 0)) || { fail "$desktop: korvu-scene-keys 1 never changed the custom list"; return; }
    cut_run $((n + 1)) 1 >/dev/null
    rebound
    press_until_answered F1 || fail "$desktop: a run cut short after its list had changed never sent scene 1"
    said=$(keys_run --remove) || fail "$desktop: --remove after a run cut short: status $?: $said"
    said "korvu-scene-keys: an earlier run was cut short: what it began is undone"
    rm -f "$out/own"
    press_until F1 test -e "$out/own" ||
        fail "$desktop: the user's own Super+F1 never fired once a run cut short after its list had changed was undone"
}

# A state directory that cannot be made refuses the run in one line that
# names it, and nothing changes.
state_unwritable()
{
    local before state=$home/.local/state
    "${session[@]}" mkdir -p "$state" && "${session[@]}" chmod 555 "$state"
    before=$(settings)
    said=$(keys_run 1-3) && fail "$desktop: korvu-scene-keys ran with no state directory to be made: $said"
    same "$desktop: what a run said, its state directory unwritable" \
        "korvu-scene-keys: $state/korvu-scene-keys: Permission denied: nothing changed" "$said"
    same "$desktop: the settings after a run with its state directory unwritable" "$before" "$(settings)"
    "${session[@]}" chmod 755 "$state" && "${session[@]}" rm -r "$home/.local"
}

extra_checks()
{
    settings_meanwhile "$1"
    renamed "$1"
    # The driver cuts runs short from the user's own settings; from a
    # fresh user's, the list and the shortcuts are new, and go by reset.
    [[ $1 == fresh ]] && cut_short 1
    if [[ $1 == own ]]; then
        locked_refused
        state_unwritable
        cut_once_read
    fi
}
