#!/usr/bin/env bash
# The man page and the shell completions written at build time cover the command line the
# program parses: every option --help shows is in the man page, and bash completes commands,
# options, their values and file names.
#   completion.sh BUILD_DIR RETRACE
set -euo pipefail
build=$(realpath "$1")
retrace=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Every command and every long option of --help, in the man page (roff: \- for each hyphen).
man_text=$(sed 's/\\-/-/g' "$build/packaging/retrace.1")
commands=$("$retrace" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF {print $1}')
[ -n "$commands" ] || fail "no commands in --help"
for command in "" $commands; do
  # shellcheck disable=SC2086
  options=$("$retrace" $command --help | grep -oE '(^|[ ,])--[a-z][a-z-]*' | tr -d ' ,' | sort -u)
  [ -n "$options" ] || fail "no options in retrace $command --help"
  section=$man_text
  if [ -n "$command" ]; then
    grep -q "^\.SS \"retrace $command\"" <<<"$man_text" || fail "man page: no section for $command"
    section=$(sed -n "/^\.SS \"retrace $command\"/,/^\.S[SH] /p" <<<"$man_text")
  fi
  for option in $options; do
    grep -qF -- "$option" <<<"$section" || fail "man page: retrace $command $option is missing"
  done
done

# bash: what COMP_WORDS completes to, in a folder with a few files.
# shellcheck source=/dev/null
source "$build/packaging/retrace.bash"
cd "$work"
mkdir frames
touch intro.img record.mp4
complete_words() {  # WORDS...: completes the last word
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _retrace
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
# words (| between them) | completions
cases=(
  "retrace|rec|record record.mp4"
  "retrace|pl|play"
  "retrace|--ter|--terminal"
  "retrace|in|info intro.img"
  "retrace|record|--fr|--frames"
  "retrace|record|-o|fr|frames"
  "retrace|record|--output|rec|record.mp4"
  "retrace|record|--frames||"
  "retrace|info|--colour||always auto never"
  "retrace|record|--size|e|exact"
  "retrace|info|in|intro.img"
  "retrace|--terminal|re|record record.mp4"
  "retrace|intro.img|--in|--integer-scale"
)
for case in "${cases[@]}"; do
  IFS='|' read -r -a words <<<"${case%|*}"
  [[ $case == *"||"* ]] && words+=("")
  want=${case##*|}
  got=$(complete_words "${words[@]}")
  [ "$got" = "$want" ] || fail "bash: '${words[*]}' completes to '$got', want '$want'"
done
complete -p retrace | grep -q -- "-F _retrace" || fail "bash: no completion registered for retrace"

# Every option that --help says takes a PATH completes file names, in each shell.
path_options=()  # "COMMAND OPTION", COMMAND empty for retrace itself
for command in "" $commands; do
  # shellcheck disable=SC2086
  for option in $("$retrace" $command --help | grep -oE -- '--[a-z][a-z-]* PATH' | cut -d' ' -f1); do
    path_options+=("$command $option")
  done
done
[ "${#path_options[@]}" -ge 8 ] || fail "--help names only ${#path_options[@]} options that take a PATH"
for pair in "${path_options[@]}"; do
  read -r -a words <<<"retrace $pair"
  got=$(complete_words "${words[@]}" in)
  [ "$got" = intro.img ] || fail "bash: '${words[*]} in' completes to '$got'"
done

# zsh and fish read their completions without an error, where they are installed.
if command -v zsh >/dev/null; then
  zsh -n "$build/packaging/_retrace" || fail "zsh: the completion does not parse"
  for pair in "${path_options[@]}"; do
    option=${pair#* }
    grep -E -- "[{',]$option[]},[]" "$build/packaging/_retrace" | grep -q ":_files' " ||
      fail "zsh: $pair completes no file names"
  done
fi
if command -v fish >/dev/null; then
  fish --no-config -c "source '$build/packaging/retrace.fish'; complete -C 'retrace rec'" >fish.out ||
    fail "fish: the completion does not load"
  grep -q "^record" fish.out || fail "fish: 'retrace rec' completes to $(cat fish.out)"
  for pair in "${path_options[@]}"; do
    got=$(fish --no-config -c "source '$build/packaging/retrace.fish'; complete -C 'retrace $pair in'")
    [ "$got" = intro.img ] || fail "fish: 'retrace $pair in' completes to '$got'"
  done
fi
echo "completion: ok"
