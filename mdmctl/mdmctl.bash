# bash completion for mdmctl
_mdmctl() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local command=
  local i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      -*) ;;
      *) command=${COMP_WORDS[i]}; break ;;
    esac
  done
  if [[ -z $command ]]; then
    COMPREPLY=($(compgen -W 'play record send info devices shell --help --version' -- "$cur"))
    return
  fi
  case $command in
    play)
      case $prev in
        -o|--output)
          COMPREPLY=($(compgen -W "none $(aplay -L 2>/dev/null | grep -v '^[[:space:]]')" -- "$cur"))
          return ;;
        -V|--video)
          COMPREPLY=($(compgen -W 'window none file:' -- "$cur"))
          [[ $cur == file:* ]] && COMPREPLY=($(compgen -P file: -f -- "${cur#file:}"))
          return ;;
        --volume|--track|--from|--to) return ;;
      esac
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-o --output -V --video --volume --track --from --to --help' -- "$cur"))
      else
        COMPREPLY=($(compgen -f -- "$cur") $(compgen -W cd -- "$cur"))
      fi ;;
    record)
      case $prev in
        -i|--input)
          COMPREPLY=($(compgen -W "$(arecord -L 2>/dev/null | grep -v '^[[:space:]]')" -- "$cur"))
          return ;;
        --duration) return ;;
        --rate)
          COMPREPLY=($(compgen -W '8000 11025 16000 22050 24000 32000 44100 48000 88200 96000 192000' -- "$cur"))
          return ;;
        --channels)
          COMPREPLY=($(compgen -W '1 2' -- "$cur"))
          return ;;
        --bits)
          COMPREPLY=($(compgen -W '8 16 24 32' -- "$cur"))
          return ;;
      esac
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-i --input --duration --rate --channels --bits --help' -- "$cur"))
      else
        COMPREPLY=($(compgen -f -- "$cur"))
      fi ;;
    send)
      if [[ $prev == -f || $prev == --file ]]; then
        COMPREPLY=($(compgen -f -- "$cur"))
      elif [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-k --keep-going -f --file --help' -- "$cur"))
      fi ;;
    info)
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--json --help' -- "$cur"))
      else
        COMPREPLY=($(compgen -f -- "$cur") $(compgen -W cd -- "$cur"))
      fi ;;
    devices)
      [[ $cur == -* ]] && COMPREPLY=($(compgen -W '--json --help' -- "$cur")) ;;
  esac
}
complete -o filenames -F _mdmctl mdmctl
