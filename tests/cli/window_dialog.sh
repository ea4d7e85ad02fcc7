#!/usr/bin/env bash
# Started from a desktop (play --dialog, with no terminal), a file that cannot play says why in a
# dialog the user sees, as well as in the usual line; Return closes it and the exit is 1.
set -euo pipefail
retrace=$(realpath "$1")
# shellcheck source=play_fixture.bash
source "$(dirname "$0")/play_fixture.bash"
need xdotool xwininfo setsid
test_work=$(mktemp -d)
start_xvfb
export DISPLAY=$test_display
head -c 1000 /dev/urandom >"$test_work/noise.exe"

setsid "$retrace" play --dialog -- "$test_work/noise.exe" </dev/null >"$test_work/out" 2>"$test_work/err" &
player=$!
# SDL names its dialog in _NET_WM_NAME alone, which xdotool's search does not read.
dialog() { wid=$(xwininfo -root -tree 2>/dev/null | awk '/^ *0x[0-9a-f]+ "retrace":/ { print $1; exit }'); [ -n "$wid" ]; }
wait_for 30 dialog || fail "no dialog: $(cat "$test_work/err")"
for _ in 1 2 3 4 5; do
  xdotool windowfocus --sync "$wid" key Return 2>/dev/null || true
  wait_for 2 bash -c "! kill -0 $player 2>/dev/null" && break
done
status=0
wait "$player" || status=$?
[ "$status" -eq 1 ] || fail "exit status $status"
grep -q "^retrace: .*noise.exe" "$test_work/err" || fail "no line on standard error: $(cat "$test_work/err")"
echo "dialog: ok"
