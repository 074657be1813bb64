# bash completion for korvu-scene: its one argument is a scene number, 1 to 20.
# shellcheck shell=bash

_korvu_scene()
{
    COMPREPLY=()
    ((COMP_CWORD == 1)) || return 0
    local scenes=({1..20})
    mapfile -t COMPREPLY < <(compgen -W "${scenes[*]}" -- "${COMP_WORDS[COMP_CWORD]}")
}
complete -o nosort -F _korvu_scene korvu-scene
