# bash completion for calligo. Options come from `calligo render --help` (and
# the other commands' help) of the calligo being completed, so the list is
# always that program's own; font families come from `calligo fonts`.

_calligo_options() {
  # Every -x and --name that starts a word of the help text.
  "$1" "$2" --help 2>/dev/null | grep -oE -- '(^|[ ,])--?[a-zA-Z][a-zA-Z-]*' | tr -d ' ,' | sort -u
}

_calligo_families() {
  "$1" fonts 2>/dev/null | sed -n '/^Installed families/,/^$/{/^  /s/^  //p}'
}

_calligo() {
  local cur prev cword
  local -a words
  if declare -F _init_completion >/dev/null 2>&1; then
    _init_completion -n =: || return
  else
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
  fi
  local program=${words[0]}
  COMPREPLY=()

  if ((cword == 1)); then
    mapfile -t COMPREPLY < <(compgen -W "render encode decode fonts help --help --version" -- "$cur")
    return
  fi

  local command=${words[1]}
  case $command in
    render)
      case $prev in
        --align)
          mapfile -t COMPREPLY < <(compgen -W "near center far justify distribute" -- "$cur"); return ;;
        --gravity)
          mapfile -t COMPREPLY < <(compgen -W "northwest north northeast west center east southwest south southeast" -- "$cur"); return ;;
        --format)
          mapfile -t COMPREPLY < <(compgen -W "png webp" -- "$cur"); return ;;
        --stretch)
          mapfile -t COMPREPLY < <(compgen -W "auto width height none" -- "$cur"); return ;;
        --wrap-at)
          mapfile -t COMPREPLY < <(compgen -W "words cells" -- "$cur"); return ;;
        --fit)
          mapfile -t COMPREPLY < <(compgen -W "scale: wrap: canvas" -- "$cur")
          compopt -o nospace 2>/dev/null
          return ;;
        --face | --background | --stroke | --outer-stroke | --shadow)
          mapfile -t COMPREPLY < <(compgen -W "none transparent black white red" -- "$cur"); return ;;
        --font)
          local IFS=$'\n'
          mapfile -t COMPREPLY < <(compgen -W "$(_calligo_families "$program")" -- "$cur")
          mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -f -- "$cur")
          local i
          for i in "${!COMPREPLY[@]}"; do COMPREPLY[i]=$(printf '%q' "${COMPREPLY[i]}"); done
          return ;;
        -o | --output | --raw | --dump-request | --request | --text-file | --host)
          mapfile -t COMPREPLY < <(compgen -f -- "$cur")
          compopt -o filenames 2>/dev/null
          return ;;
        --text | --prefix | --suffix | --size | --chars-per-line | --char-spacing | --line-spacing | \
          --margin | --blur | --limit-scale | --canvas | --quality | --timeout | --max-pixels)
          return ;;
      esac
      if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_calligo_options "$program" render)" -- "$cur")
      fi
      ;;
    encode | decode)
      if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_calligo_options "$program" "$command")" -- "$cur")
      else
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        compopt -o filenames 2>/dev/null
      fi
      ;;
  esac
}

complete -F _calligo calligo
