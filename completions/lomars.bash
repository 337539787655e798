# bash completion for lomars: the flags, and file names everywhere else.
#
# File names are left to readline (`-o default`), which quotes spaces and other special characters
# itself; the function only offers the flags, and stops offering them after `--`, where every word is
# a path even when it starts with a dash.
_lomars() {
  local cur=${COMP_WORDS[COMP_CWORD]} i
  COMPREPLY=()
  for ((i = 1; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == -- ]] && return 0
  done
  if [[ $cur == -* ]]; then
    local IFS=$'\n'
    COMPREPLY=($(compgen -W $'--help\n--verbose\n--version\n-h\n-v\n--' -- "$cur"))
  fi
  return 0
}
complete -o default -F _lomars lomars
