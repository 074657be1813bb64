#!/usr/bin/env bash
# Checks a hotkey recipe exactly as README prints it, with the desktop's own
# tools: sway's and i3's configuration checks, and GNOME's settings schema
# through gsettings. Exits 77, which ctest reports as skipped, where the
# desktop is not installed.
# Usage: recipes.sh sway|i3|gnome README MANUAL
set -u
desktop=$1
readme=$2
manual=$3
source "$(dirname "$0")/lib.sh"
missing=" (scripts/install-deps recipes installs it)"

# The first fenced block after the heading "### TITLE".
recipe()
{
    awk -v title="### $1" '$0 == title {found = 1; next}
        found && /^```/ {if (inside) exit; inside = 1; next}
        inside {print}' "$readme"
}

# The lines each binding should run, scene 3's with its notification.
bindings=$'korvu-scene 1\nkorvu-scene 2\nkorvu-scene 3 || notify-send korvu-scene "scene 3 not sent"'

case $desktop in
sway | i3)
    command -v "$desktop" >/dev/null || skip "$desktop is not installed$missing"
    block=$(recipe "$desktop")
    [[ -n $block ]] || { fail "README has no $desktop recipe"; finish; }
    # As in the default configuration, which the recipe goes into.
    printf '# i3 config file (v4)\nset $mod Mod4\n%s\n' "$block" >"$scratch/config"
    if [[ $desktop == i3 ]]; then
        out=$(i3 -C -c "$scratch/config" 2>&1) || fail "i3 -C: $out"
        [[ $out != *ERROR* ]] || fail "i3 -C: $out"
    else
        # sway will not run as root; its check needs no display but a
        # headless back end.
        as=()
        ((EUID == 0)) && as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
        chmod 755 "$scratch" && chmod 644 "$scratch/config"
        mkdir -m 700 "$scratch/run" && ((EUID == 0)) && chown nobody "$scratch/run"
        out=$(XDG_RUNTIME_DIR=$scratch/run WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
            WLR_RENDERER=pixman timeout 60 "${as[@]}" sway -C -c "$scratch/config" 2>&1) ||
            fail "sway -C: $out"
        [[ $out != *"sway/config.c"* ]] || fail "sway -C: $out"
    fi
    exec_=exec
    [[ $desktop == i3 ]] && exec_="exec --no-startup-id"
    same "$desktop: what the keys run" "$bindings" \
        "$(sed -E "s/^bindsym \\\$mod\+F[1-3] $exec_ //" <<<"$block")"
    # The manual's line for this desktop is the README's.
    while read -r line; do
        grep -qxF "${line#.Dl }" <<<"$block" || fail "the manual's [$line] is not in README's $desktop recipe"
    done < <(grep -E "^\.Dl bindsym .*\b$exec_ korvu-scene" "$manual")
    ;;
gnome)
    schema=org.gnome.settings-daemon.plugins.media-keys
    gsettings list-keys "$schema" >/dev/null 2>&1 || skip "GNOME's schema $schema is not installed$missing"
    block=$(recipe GNOME)
    [[ -n $block ]] || { fail "README has no GNOME recipe"; finish; }
    # A settings store of the test's own, with a shortcut the user made before.
    export GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME=$scratch/config
    base=/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings
    gsettings set "$schema" custom-keybindings "['$base/custom0/']"
    # Pasted twice: the second time must change nothing.
    for paste in 1 2; do
        sh -eu -c "$block" || fail "the GNOME recipe fails (paste $paste)"
    done
    same "custom shortcuts" "['$base/custom0/', '$base/korvu-scene-1/', '$base/korvu-scene-2/', '$base/korvu-scene-3/']" \
        "$(gsettings get "$schema" custom-keybindings)"
    n=0
    while IFS= read -r command; do
        n=$((n + 1))
        key=$schema.custom-keybinding:$base/korvu-scene-$n/
        same "scene $n binding" "'<Super>F$n'" "$(gsettings get "$key" binding)"
        # GNOME splits the command as a shell would, but runs no shell.
        want=$command
        [[ $command == *"||"* ]] && want="sh -c '$command'"
        got=$(gsettings get "$key" command)
        eval "got=$got"
        same "scene $n command" "$want" "$got"
    done <<<"$bindings"
    ;;
*)
    fail "no desktop '$desktop'"
    ;;
esac

finish
