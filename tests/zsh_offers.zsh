# Drives zsh's own completion system in an interactive zsh on a pseudo-
# terminal: types a command line, presses Tab, and prints the matches the
# completion added, one a line. compinit keeps what it found on the fpath
# in DUMP, as a user's zsh keeps it in ~/.zcompdump, and reads it from
# there the next time, where it would look through every function again.
# Usage: zsh -f zsh_offers.zsh FUNCTION-DIR DUMP 'COMMAND LINE'
dir=$1
dump=$2
line=$3
zmodload zsh/zpty || exit 2
zpty -b shell zsh -f -i || exit 2
# Each compadd's matches are gathered as well as added; Tab then prints
# them between markers.
zpty -w shell "PS1='' PROMPT_EOL_MARK=''
fpath=(${(q)dir} \$fpath)
autoload -Uz compinit && compinit -u -d ${(q)dump}
typeset -ga seen
compadd() { local -a m; builtin compadd -O m \"\$@\"; seen+=(\$m); builtin compadd \"\$@\"; }
report() { seen=(); zle complete-word; print -rn -- \$'\\n<<'\${(pj:\\n:)seen}\$'>>\\n'; }
zle -N report; bindkey '^I' report"
zpty -w -n shell "$line"$'\t'
zpty -r -m shell out $'*<<*>>\r\n' || exit 3
zpty -d shell
out=${out//$'\r'/}
out=${out##*<<}
print -rn -- "${out%>>*}"
