#!/usr/bin/env bash
# Checks, in the shell itself, that the completion installed for SHELL
# (bash, zsh or fish) offers the scene numbers, in order, and nothing else,
# read from where a staged install under /usr put it; and fish's from under
# /usr/local too, as README has fish find it there, with XDG_DATA_DIRS
# unset. Exits 77, which ctest reports as skipped, where the shell is not
# installed.
# SCENES is the tool's highest scene.
# Usage: completion.sh SHELL BUILD-DIR SCENES README
set -u
shell=$1
build=$2
scenes=$3
readme=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"

DESTDIR=$scratch/root cmake --install "$build" --prefix /usr >/dev/null ||
    { fail "cmake --install --prefix /usr"; finish; }
share=$scratch/root/usr/share

# What the shell's completion offers for a command line typed up to the
# Tab, one candidate a line.
case $shell in
bash)
    framework=$(pkg-config --variable=datadir bash-completion 2>/dev/null)/bash-completion/bash_completion
    [[ -f $framework ]] || framework=/usr/share/bash-completion/bash_completion
    [[ -f $framework ]] || lacks bash-completion bash-completion
    # shellcheck disable=SC2317 # called through check_offers
    offers()
    {
        XDG_DATA_DIRS=$share bash --norc --noprofile -c '
            source "$2" || exit 2
            command=${1%% *}
            __load_completion "$command" || { echo "no completion loaded" >&2; exit 3; }
            spec=$(complete -p "$command") || exit 3
            [[ $spec =~ -F\ ([^ ]+) ]] || exit 3
            read -ra COMP_WORDS <<<"$1"
            [[ $1 == *" " ]] && COMP_WORDS+=("")
            COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
            COMP_LINE=$1
            COMP_POINT=${#COMP_LINE}
            "${BASH_REMATCH[1]}" "$command" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
            printf "%s\n" "${COMPREPLY[@]}"' bash "$1" "$framework"
    }
    # bash sorts what it shows as text, 1 10 11 ... 2 20 3, unless told not to.
    # shellcheck disable=SC2016 # expanded by that bash
    spec=$(XDG_DATA_DIRS=$share bash --norc --noprofile -c 'source "$1" && __load_completion korvu-scene &&
        complete -p korvu-scene' bash "$framework")
    [[ $spec == *"-o nosort"* ]] || fail "bash: the scenes are shown sorted as text: $spec"
    ;;
zsh)
    needs zsh zsh
    # zsh's own completion system, driven for real on a terminal, with the
    # function directory upstream zsh reads under /usr on its fpath.
    # shellcheck disable=SC2317 # called through check_offers
    offers()
    {
        limit zsh -f "$here/zsh_offers.zsh" "$share/zsh/site-functions" "$scratch/zcompdump" "$1"
    }
    ;;
fish)
    needs fish fish
    # fish completes the commands on its PATH; no user configuration is read.
    # shellcheck disable=SC2317 # called through check_offers
    offers()
    {
        # shellcheck disable=SC2016 # fish expands $argv
        HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home XDG_DATA_DIRS=$share \
            PATH=$scratch/root/usr/bin:$PATH limit fish -c 'complete -C $argv[1]' "$1"
    }
    same "fish: description" "1	Scene" "$(offers 'korvu-scene 1' | head -n 1)"
    # Installed under /usr/local, found there as README says, where no
    # XDG_DATA_DIRS names it: README's line, its /usr/local the staged one.
    line=$(grep -F 'fish_complete_path /usr/local/' "$readme")
    [[ -n $line ]] || { fail "fish: README says nothing of fish_complete_path under /usr/local"; finish; }
    local_root=$scratch/local
    DESTDIR=$local_root cmake --install "$build" --prefix /usr/local >/dev/null ||
        { fail "cmake --install --prefix /usr/local"; finish; }
    # shellcheck disable=SC2016 # fish expands $argv
    from_local()
    {
        limit env -u XDG_DATA_DIRS HOME="$scratch/local-home" XDG_CONFIG_HOME="$scratch/local-home/.config" \
            PATH="$local_root/usr/local/bin:$PATH" fish -c 'complete -C $argv[1]' "$1" | cut -f1
    }
    mkdir -p "$scratch/local-home"
    ones=$(seq 1 "$scenes" | grep '^1')
    # Without it, fish does not find the completion: the check can fail.
    [[ $(from_local 'korvu-scene 1') != "$ones" ]] ||
        fail "fish finds the completion under /usr/local without README's line: the check below proves nothing"
    HOME=$scratch/local-home sh -c "${line//\/usr\/local\//$local_root/usr/local/}" ||
        fail "fish: README's line: $line"
    same "fish, under /usr/local, after README's line" "$ones" "$(from_local 'korvu-scene 1')"
    ;;
*)
    fail "no shell '$shell'"
    finish
    ;;
esac

# A directory whose files a file name fallback would offer for "k".
cd "$scratch/root/usr/bin" || exit 1
check_offers "$shell" offers "$scenes"

# korvu-scene-keys: the scenes at every place, --remove first alone.
keys_offers()
{
    offers "$1" | cut -f1 | sort
}
# fish offers options only once a dash is typed, as for every command.
first=$(seq 1 "$scenes")
[[ $shell == fish ]] || first+=$'\n--remove'
same "$shell: korvu-scene-keys <Tab>" "$(sort <<<"$first")" "$(keys_offers 'korvu-scene-keys ')"
same "$shell: korvu-scene-keys 3 1<Tab>" "$(seq 1 "$scenes" | grep '^1' | sort)" \
    "$(keys_offers 'korvu-scene-keys 3 1')"
same "$shell: korvu-scene-keys 3 -<Tab>" "" "$(keys_offers 'korvu-scene-keys 3 -')"
same "$shell: korvu-scene-keys --r<Tab>" "--remove" "$(keys_offers 'korvu-scene-keys --r')"
for line in 'korvu-scene-keys --remove ' 'korvu-scene-keys k' 'korvu-scene-keys /'; do
    same "$shell: $line<Tab>" "" "$(keys_offers "$line")"
done

# korvu-scene-triggers, where this build made it: a verb, then learn's
# scene, then the options each once, and a file after --config. The
# directory holds korvu-scene, korvu-scene-keys and korvu-scene-triggers.
if [[ -e $build/korvu-scene-triggers ]]; then
    files="korvu-scene korvu-scene-keys korvu-scene-triggers"
    # What fish offers without a dash typed, where the others offer options.
    dash() { [[ $shell == fish ]] || echo "$*"; }
    # The command line typed up to the Tab, and what it offers, blank-separated.
    while IFS='|' read -r line want; do
        # zsh's file completion adds each file once for each way it looks.
        same "$shell: $line<Tab>" "$(tr ' ' '\n' <<<"$want" | grep . | sort)" "$(keys_offers "$line" | uniq)"
    done <<END
korvu-scene-triggers |check learn list run status
korvu-scene-triggers l|learn list
korvu-scene-triggers learn |$(seq -s ' ' 1 "$scenes")
korvu-scene-triggers learn 1|$(seq 1 "$scenes" | grep '^1' | paste -sd ' ')
korvu-scene-triggers learn 3 |$(dash --config --replace)
korvu-scene-triggers learn 3 --|--config --replace
korvu-scene-triggers learn 3 --replace --|--config
korvu-scene-triggers learn 3 --config x --|--replace
korvu-scene-triggers run |$(dash --config)
korvu-scene-triggers status --c|--config
korvu-scene-triggers check --config |$files
korvu-scene-triggers learn 3 --config korvu-scene-t|korvu-scene-triggers
korvu-scene-triggers run --config x --|
korvu-scene-triggers run k|
korvu-scene-triggers list |
korvu-scene-triggers list --|
korvu-scene-triggers play |
END
fi

finish
