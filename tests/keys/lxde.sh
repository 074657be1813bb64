# shellcheck shell=bash disable=SC2034,SC2154
# LXDE: openbox as LXDE's session starts it, with XDG_CURRENT_DESKTOP=LXDE,
# on lxde-rc.xml, which the first login copies from LXDE's own, whose
# Super+F1 to F4 go to desktops; the user's own binding is on Super+F1 in
# place of the first. A third user's lxde-rc.xml went missing after login:
# openbox then reads the stock rc.xml, which their new lxde-rc.xml must
# start as, and korvu-scene-keys knows LXDE by openbox's file alone, as in
# a terminal whose environment lacks XDG_CURRENT_DESKTOP. Sourced by
# keys.sh, whose helpers it uses.

# openbox's, its decoys and checks among them; what differs follows.
# shellcheck source=tests/keys/openbox.sh
source "$files/openbox.sh"
variants=(fresh own unmade)
lxde_stock=/etc/xdg/openbox/LXDE/rc.xml

requires()
{
    needs openbox-lxde-session openbox-lxde
    [[ -f $lxde_stock ]] || lacks "LXDE's openbox configuration" openbox-lxde-session
    needs x11-utils xprop
}

start_desktop()
{
    local file
    file=$(openbox_dir)/lxde-rc.xml
    mkdir -p "$(openbox_dir)"
    case $1 in
    fresh) cp "$lxde_stock" "$file" ;;
    own) own_file "$lxde_stock" "$file" ;;
    esac
    chown -R nobody "$home/.config"
    start_decoys
    # LXDE's session sets XDG_CONFIG_HOME, which openbox-lxde reads.
    "${session[@]}" XDG_CONFIG_HOME="$home/.config" openbox-lxde >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    await openbox_up || { fail "openbox did not start"; return 1; }
    [[ $1 == unmade ]] || export XDG_CURRENT_DESKTOP=LXDE
    await four_desktops || fail "$desktop: four desktops"
    await to_desktop 0 || fail "$desktop: the first desktop at the start"
}

# Asks for four desktops, and whether there are: LXDE's file has two, too
# few for its keys to be seen.
# shellcheck disable=SC2317 # called through await
four_desktops()
{
    xdotool set_num_desktops 4
    [[ $(xprop -root _NET_NUMBER_OF_DESKTOPS) == "_NET_NUMBER_OF_DESKTOPS(CARDINAL) = 4" ]]
}

settings()
{
    local dir
    dir=$(openbox_dir)
    ls -A "$dir"
    cat "$dir/lxde-rc.xml" 2>/dev/null || echo "(no lxde-rc.xml)"
    kept_files
}

# As openbox's, LXDE's desktops for the keys, or the stock ones where
# openbox read those.
check_desktop()
{
    local n file action=Desktop
    file=$(openbox_dir)/lxde-rc.xml
    [[ $1 == unmade ]] && action=GoToDesktop
    on_desktop 0 || fail "$desktop ($1): Super+F1 to F3 changed the desktop: $(xprop -root _NET_CURRENT_DESKTOP)"
    for n in 2 3; do
        said "Super+F$n: taken from the keybind W-F$n ($action) in $file; korvu-scene-keys --remove gives it back"
    done
    case $1 in
    own) said "Super+F1: taken from the keybind Super-F1 (Execute $own_command) in $file; korvu-scene-keys --remove gives it back" ;;
    unmade) said "LXDE: made $file, as a copy of $stock, which openbox read" ;&
    *) said "Super+F1: taken from the keybind W-F1 ($action) in $file; korvu-scene-keys --remove gives it back" ;;
    esac
    press super F4
    await on_desktop 3 || fail "$desktop ($1): Super+F4 no longer goes to desktop 4"
    await to_desktop 0 || fail "$desktop ($1): back to the first desktop"
}

user_file()
{
    echo "$(openbox_dir)/lxde-rc.xml"
}
