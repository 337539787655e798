# fish completion for lomars: the flags; fish offers file names for every other word, and no flags
# after `--`.
complete -c lomars -s h -l help -d 'Print this usage information'
complete -c lomars -s v -l verbose -d 'Show additional command output'
complete -c lomars -l version -d 'Print the tool version'
