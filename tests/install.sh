#!/usr/bin/env bash
# Stages an install with DESTDIR and checks the tree, and that bash-completion
# finds and drives the completion where it was installed.
# Usage: install.sh BUILD-DIR
set -u
build=$1
source "$(dirname "$0")/lib.sh"

for prefix in /usr /opt/korvu; do
    root=$scratch/root$prefix
    DESTDIR=$scratch/root cmake --install "$build" --prefix "$prefix" >/dev/null ||
        fail "cmake --install --prefix $prefix"
    [[ -x $root/bin/korvu-scene ]] || fail "$prefix: bin/korvu-scene missing or not executable"
    [[ -f $root/share/man/man1/korvu-scene.1 ]] || fail "$prefix: share/man/man1/korvu-scene.1 missing"
    [[ -f $root/share/bash-completion/completions/korvu-scene ]] ||
        fail "$prefix: share/bash-completion/completions/korvu-scene missing"
    [[ -f $root/share/doc/korvu-scene/copyright ]] || fail "$prefix: copyright missing"
done

# What the completion offers for a command line, one word a line; the
# last word is the one being completed.
offers()
{
    XDG_DATA_DIRS=$scratch/root/usr/share bash --norc --noprofile -c '
        source /usr/share/bash-completion/bash_completion || exit 2
        __load_completion korvu-scene || { echo "no completion loaded" >&2; exit 3; }
        spec=$(complete -p korvu-scene) || exit 3
        [[ $spec =~ -F\ ([^ ]+) ]] || exit 3
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        "${BASH_REMATCH[1]}" korvu-scene "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' bash "$@"
}

all=$(seq 1 20)
same "korvu-scene <Tab>" "$all" "$(offers korvu-scene '')"
same "korvu-scene 1<Tab>" "$(printf '%s\n' 1 1{0..9})" "$(offers korvu-scene 1)"
same "korvu-scene 2<Tab>" "$(printf '%s\n' 2 20)" "$(offers korvu-scene 2)"
same "korvu-scene 7<Tab>" 7 "$(offers korvu-scene 7)"
same "korvu-scene 3<Tab>" 3 "$(offers korvu-scene 3)"
same "korvu-scene x<Tab>" "" "$(offers korvu-scene x)"
same "korvu-scene 3 <Tab>" "" "$(offers korvu-scene 3 '')"
same "korvu-scene 3 1<Tab>" "" "$(offers korvu-scene 3 1)"

finish
