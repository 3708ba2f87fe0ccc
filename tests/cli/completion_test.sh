#!/usr/bin/env bash
# The bash completion completes commands, options (from the built command's
# own help), option values and font families, both on its own and under the
# bash-completion package's helpers, as an interactive shell loads it.
# Usage: completion_test.sh SOURCE_DIR CALLIGO
set -euo pipefail

SOURCE=$1
CALLIGO=$2
failures=0

# Completes the last word of the command line given as arguments.
complete_line() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _calligo calligo "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}"
}

# expect CANDIDATE WORDS...: completing WORDS offers CANDIDATE.
expect() {
  local candidate=$1
  shift
  local offered
  offered=$(complete_line "$@")
  if ! grep -qxF -- "$candidate" <<<"$offered"; then
    echo "FAIL ($mode): completing '$*' does not offer '$candidate'; it offers:" >&2
    echo "$offered" | head -20 >&2
    failures=$((failures + 1))
  fi
}

run_checks() {
  expect render "$CALLIGO" ren
  expect --version "$CALLIGO" --v
  expect --outer-stroke "$CALLIGO" render 'Hi' --out
  expect --output "$CALLIGO" render --out
  expect --canvas "$CALLIGO" render --can
  expect --quality "$CALLIGO" render --qu
  expect center "$CALLIGO" render --align c
  expect southeast "$CALLIGO" render --gravity south
  expect webp "$CALLIGO" render --format w
  expect canvas "$CALLIGO" render --fit c
  expect 'DejaVu\ Sans\ Mono' "$CALLIGO" render --font DejaVu
  expect --block "$CALLIGO" decode --bl
}

source "$SOURCE/cli/completion/calligo.bash"
mode="on its own"
run_checks
if [[ -f /usr/share/bash-completion/bash_completion ]]; then
  # The package's helpers (_init_completion) take over reading the line.
  source /usr/share/bash-completion/bash_completion
  source "$SOURCE/cli/completion/calligo.bash"
  mode="with bash-completion"
  run_checks
fi
if ((failures > 0)); then exit 1; fi
echo "completion: every check passed"
