#!/usr/bin/env bash
# Stages an install with DESTDIR and checks the tree, and that bash, zsh and
# fish each find the completion where it was installed and complete with it.
# Usage: install.sh BUILD-DIR
set -u
build=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"

# zsh reads vendor completions only under /usr, site-functions elsewhere.
declare -A zsh_dir=([/usr]=share/zsh/vendor-completions [/usr/local]=share/zsh/site-functions
    [/opt/korvu]=share/zsh/site-functions)
zsh_fpath=$(zsh -fc 'print -l $fpath')
for prefix in /usr /usr/local /opt/korvu; do
    root=$scratch/root$prefix
    DESTDIR=$scratch/root cmake --install "$build" --prefix "$prefix" >/dev/null ||
        fail "cmake --install --prefix $prefix"
    for f in bin/korvu-scene share/man/man1/korvu-scene.1 share/doc/korvu-scene/copyright \
        share/bash-completion/completions/korvu-scene share/fish/vendor_completions.d/korvu-scene.fish \
        "${zsh_dir[$prefix]}/_korvu-scene"; do
        [[ -f $root/$f ]] || fail "$prefix: $f missing"
    done
    [[ -x $root/bin/korvu-scene ]] || fail "$prefix: bin/korvu-scene not executable"
done
# Where this machine's zsh looks without being told.
for prefix in /usr /usr/local; do
    grep -qxF "$prefix/${zsh_dir[$prefix]}" <<<"$zsh_fpath" ||
        fail "zsh does not look in $prefix/${zsh_dir[$prefix]}: its fpath is $zsh_fpath"
done

# What each shell's completion offers for a command line typed up to the
# Tab, one candidate a line, each from the staged tree.
offers_bash()
{
    XDG_DATA_DIRS=$scratch/root/usr/share bash --norc --noprofile -c '
        source /usr/share/bash-completion/bash_completion || exit 2
        __load_completion korvu-scene || { echo "no completion loaded" >&2; exit 3; }
        spec=$(complete -p korvu-scene) || exit 3
        [[ $spec =~ -F\ ([^ ]+) ]] || exit 3
        read -ra COMP_WORDS <<<"$1"
        [[ $1 == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE=$1
        COMP_POINT=${#COMP_LINE}
        "${BASH_REMATCH[1]}" korvu-scene "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' bash "$1"
}

# zsh's completion system, driven for real on a terminal.
offers_zsh()
{
    timeout 30 zsh -f "$here/complete.zsh" "$scratch/root/usr/${zsh_dir[/usr]}" "$1"
}

# fish completes the commands on its PATH; no user configuration is read.
offers_fish()
{
    HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home XDG_DATA_DIRS=$scratch/root/usr/share \
        PATH=$scratch/root/usr/bin:$PATH timeout 30 fish -c 'complete -C $argv[1]' "$1"
}

# A directory whose one file a file name fallback would offer for "k".
cd "$scratch/root/usr/bin" || exit 1
for shell in bash zsh fish; do
    offers()
    {
        "offers_$shell" "$@" | cut -f1
    }
    same "$shell: korvu-scene <Tab>" "$(seq 1 20)" "$(offers 'korvu-scene ')"
    same "$shell: korvu-scene 1<Tab>" "$(printf '%s\n' 1 1{0..9})" "$(offers 'korvu-scene 1')"
    same "$shell: korvu-scene 2<Tab>" "$(printf '%s\n' 2 20)" "$(offers 'korvu-scene 2')"
    same "$shell: korvu-scene 7<Tab>" 7 "$(offers 'korvu-scene 7')"
    for line in 'korvu-scene x' 'korvu-scene k' 'korvu-scene /' 'korvu-scene 3 ' \
        'korvu-scene 3 1' 'korvu-scene 3 k' 'korvu-scene 3 /'; do
        same "$shell: $line<Tab>" "" "$(offers "$line")"
    done
done
same "fish: description" "1	Scene" "$(offers_fish 'korvu-scene 1' | head -n 1)"

finish
