# bash completion for comVesko: the command words, then each command's options.
_comVesko() {
  local cur prev words cword
  _init_completion || return
  local common="--account --password-stdin --json --wait --help"
  if [[ $cword -eq 1 ]]; then
    COMPREPLY=($(compgen -W "send resume log stats balance replies --help --version" -- "$cur"))
    return
  fi
  case $prev in
    --text-file | --numbers | --export)
      _filedir
      return
      ;;
    --outcome)
      COMPREPLY=($(compgen -W "成功 失败 未知" -- "$cur"))
      return
      ;;
    --period)
      COMPREPLY=($(compgen -W "今天 最近7天 本月 上月 自定义" -- "$cur"))
      return
      ;;
    --group)
      COMPREPLY=($(compgen -W "按日 按周 按月" -- "$cur"))
      return
      ;;
    --account | --text | --to | --at | --from | --since | --wait)
      return
      ;;
  esac
  local options
  case ${words[1]} in
    send) options="--text --text-file --to --numbers --at --dry-run --yes --send-repeats" ;;
    resume) options="--list --continue --drop --with-unknown --yes" ;;
    log) options="--from --to --outcome --export" ;;
    stats) options="--period --from --to --group --export" ;;
    replies) options="--since" ;;
    balance) options="" ;;
    *) return ;;
  esac
  COMPREPLY=($(compgen -W "$options $common" -- "$cur"))
}
complete -F _comVesko comVesko
