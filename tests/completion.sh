#!/usr/bin/env bash
# The bash completion of sorina-tr offers what the program itself lists.
#   tests/completion.sh SORINA_TR COMPLETION_FILE
set -uo pipefail
tr="$1"
# compopt only works inside a real completion; here it has nothing to do.
compopt() { :; }
# shellcheck source=/dev/null
source "$2"
complete_line() {  # words...: COMPREPLY for the last word
  COMP_WORDS=("$tr" "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _sorina_tr "$tr" "${!#}" "${COMP_WORDS[COMP_CWORD-1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}
failed=0
expect() {  # want, words...
  local want="$1" got
  shift
  got="$(complete_line "$@")"
  if [ "$got" != "$want" ]; then
    echo "FAILED: sorina-tr $* <Tab>: '$got', expected '$want'"
    failed=1
  fi
}
expect "--to-japanese --to-sorina " --to-
expect "--strict " --str
expect "auto " -f au
expect "shift-jis shift_jis sjis " --from s
expect "iso-2022-jp iso2022jp " -t iso
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" && touch in.txt && expect "in.txt " --to-sorina i
[ "$failed" -eq 0 ] && echo passed
exit "$failed"
