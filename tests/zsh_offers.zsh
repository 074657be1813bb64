# Drives zsh's own completion system in an interactive zsh on a pseudo-
# terminal: types a command line, presses Tab, and prints the matches the
# completion added, one a line.
# Usage: zsh -f zsh_offers.zsh FUNCTION-DIR 'COMMAND LINE'
dir=$1
line=$2
zmodload zsh/zpty || exit 2
zpty -b shell zsh -f -i || exit 2
# Each compadd's matches are gathered as well as added; Tab then prints
# them between markers.
zpty -w shell "PS1='' PROMPT_EOL_MARK=''
fpath=(${(q)dir} \$fpath)
autoload -Uz compinit && compinit -u -D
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
