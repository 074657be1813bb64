# fish completion for korvu-scene: its one argument is a scene number, 1 to 20.

# No file names at any position, and nothing after the one argument.
complete -c korvu-scene -f
complete -c korvu-scene -n 'test (count (commandline -opc)) -eq 1' -a '(seq 1 20)' -d Scene
