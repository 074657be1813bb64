# shellcheck shell=sh disable=SC2034
# sway: its configuration file, as sway finds it, takes a bindsym for each
# scene, and swaymsg reload applies it at once. A binding of the user's on
# the same key is commented out, marked, and put back by --remove.
desktop=sway
mark="# korvu-scene-keys"

named()
{
    session_names sway
}

running()
{
    [ -n "${SWAYSOCK-}" ] && [ -n "$(own_pids sway)" ]
}

# The file sway reads, in the order it looks; where there is none, the one
# it would read first, which then takes sway's own defaults by include.
config()
{
    for file in "${XDG_CONFIG_HOME:-$HOME/.config}/sway/config" "$HOME/.sway/config"; do
        [ -f "$file" ] && echo "$file" && return
    done
    echo "${XDG_CONFIG_HOME:-$HOME/.config}/sway/config"
}

ready()
{
    command -v swaymsg >/dev/null || { why="swaymsg is not installed"; return 1; }
    swaymsg -t get_version >/dev/null 2>&1 || { why="swaymsg cannot reach the running sway (SWAYSOCK is '${SWAYSOCK-}')"; return 1; }
    file=$(config)
    if [ -f "$file" ]; then
        if [ ! -r "$file" ] || [ ! -w "$file" ]; then
            why="$file cannot be read and written"
            return 1
        fi
    fi
}

bound()
{
    [ -f "$file" ] && sed -n "s/^$mark: scene \([0-9]*\)\$/\1/p" "$file"
}

# The key as sway names it.
sway_key()
{
    if shifted "$1"; then echo "Mod4+Shift+F$(fkey "$1")"; else echo "Mod4+F$(fkey "$1")"; fi
}

bind_scene()
{
    if [ ! -f "$file" ]; then
        mkdir -p "$(dirname "$file")" || return
        { echo "$mark: made; sway's own defaults first"; echo "include /etc/sway/config"; } >"$file" || return
    fi
    printf '%s: scene %s\nbindsym %s exec %s\n' "$mark" "$1" "$(sway_key "$1")" "$(key_command "$1")" >>"$file"
}

unbind_scene()
{
    awk -v mark="$mark: scene $1" '$0 == mark {skip = 1; next} skip {skip = 0; next} {print}' "$file" >"$file.new" &&
        mv "$file.new" "$file"
}

apply()
{
    if [ -f "$file" ] && ! grep -v "^$mark: made" "$file" | grep -qv '^include /etc/sway/config$'; then
        rm -f "$file"
    fi
    swaymsg reload >/dev/null
}
