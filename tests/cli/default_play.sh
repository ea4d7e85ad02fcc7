#!/usr/bin/env bash
# `retrace FILE` is `retrace play FILE`, while every command name keeps its meaning; --version
# names the version and the commit the binary was built from.
set -euo pipefail
retrace=$(realpath "$1")
# shellcheck source=play_fixture.bash
source "$(dirname "$0")/play_fixture.bash"
test_work=$(mktemp -d)
cd "$test_work"

# Files whose names are commands, and a file that holds no image: playing any of them fails
# while reading it, which shows that it was taken as the file to play. With no display and no
# terminal, a file that did play would fail later with "no terminal", never with these.
head -c 100 /dev/urandom >record
cp record info
cp record junk.img

# args | exit status | text the one line on standard error holds
cases=(
  "junk.img|1|junk.img:"
  "./record|1|./record:"
  "-- record|1|record:"
  "--terminal -- info|1|info:"
  "missing.img|1|missing.img:"
  "junk.img info junk.img|1|cannot go together"
  "junk.img extra|2|not expected"
  "record|2|--output is required"
  "info|2|FILE is required"
)
for case in "${cases[@]}"; do
  IFS='|' read -r args want_status want_text <<<"$case"
  status=0
  # shellcheck disable=SC2086
  env -u DISPLAY -u WAYLAND_DISPLAY setsid "$retrace" $args </dev/null >out 2>err || status=$?
  [ "$status" = "$want_status" ] || fail "retrace $args: exit $status, want $want_status ($(cat err))"
  grep -qF -- "$want_text" err || fail "retrace $args: '$(cat err)' does not say '$want_text'"
  [ "$(wc -l <err)" -le 2 ] || fail "retrace $args: more than the error on standard error: $(cat err)"
done

# A real image plays: with no display and no terminal it gets as far as looking for one (the
# terminal test plays `retrace --terminal IMAGE` to the end).
make_test_image test.img
status=0
env -u DISPLAY -u WAYLAND_DISPLAY setsid "$retrace" test.img </dev/null >out 2>err || status=$?
[ "$status" = 1 ] && grep -q "no terminal to play in" err || fail "retrace IMAGE: exit $status, $(cat err)"

# --version: the version, and the commit when built from a git checkout.
version=$("$retrace" --version | head -1)
[[ $version =~ ^retrace\ [0-9]+\.[0-9]+\.[0-9]+\ \(commit\ ([0-9a-f]{12}(-dirty)?|unknown)\)$ ]] ||
  fail "--version: '$version'"
# and the licence, in one line.
[ "$("$retrace" --version | sed -n 2p)" = "License GPL-2.0-or-later: free to share and change; there is NO WARRANTY." ] ||
  fail "--version does not say the licence: $("$retrace" --version)"
if head=$(git -C "$RETRACE_SOURCE" rev-parse --short=12 HEAD 2>/dev/null); then
  [[ $version == *"(commit $head"* ]] || fail "--version: '$version', the checkout is at $head"
fi
echo "default play: ok"
