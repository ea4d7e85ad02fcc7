#!/usr/bin/env bash
# The README's lists of recording formats and window keys are the program's own, word for word:
# each block between "<!-- WHAT -->" and "<!-- end -->" is what the program prints.
#   readme_lists.sh RETRACE   (RETRACE_SOURCE: the source folder)
set -euo pipefail
retrace=$1
readme="$RETRACE_SOURCE/README.md"
fail() { echo "FAIL: $*" >&2; exit 1; }

block() {  # MARKER: the README's block, its 4-space indent taken off
  awk -v start="<!-- $1 -->" '$0 == start { on = 1; next } on && $0 == "<!-- end -->" { exit } on' "$readme" |
    sed 's/^    //'
}
check() {  # MARKER EXPECTED
  local got
  got=$(block "$1")
  [ -n "$got" ] || fail "README: no block '<!-- $1 -->'"
  diff <(printf '%s\n' "$2") <(printf '%s\n' "$got") >&2 || fail "README: the block '$1' differs from the program's (< program, > README)"
}

check "record --formats" "$("$retrace" record --formats)"
check "play --help: window keys" "$("$retrace" play --help | sed -n '/^Keys in the window that the show never sees:$/,$p' | tail -n +2)"
echo "ok"
