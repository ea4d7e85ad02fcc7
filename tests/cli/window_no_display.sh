#!/usr/bin/env bash
# DISPLAY names a display that does not answer: the show does not play in a window no one sees
# (SDL's offscreen fallback); with no terminal either, one line says so and the exit is 1, with
# nothing of the libraries' own complaints.
set -euo pipefail
retrace=$(realpath "$1")
# shellcheck source=play_fixture.bash
source "$(dirname "$0")/play_fixture.bash"
need setsid timeout
test_work=$(mktemp -d)
make_test_image "$test_work/test.img"
n=90
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done

status=0
env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR DISPLAY=":$n" timeout 60 setsid "$retrace" play "$test_work/test.img" \
  </dev/null >"$test_work/out" 2>"$test_work/err" || status=$?
[ "$status" -eq 1 ] || fail "exit status $status (124: it played in no window): $(cat "$test_work/err")"
grep -q "^retrace: cannot open a window (the X display :$n does not answer) and there is no terminal to play in$" \
  "$test_work/err" || fail "no clear line: $(cat "$test_work/err")"
[ "$(wc -l <"$test_work/err")" -eq 1 ] || fail "more than our one line (the libraries' noise): $(cat "$test_work/err")"

# Without SDL 2 the line names the package to install.
status=0
env -u WAYLAND_DISPLAY DISPLAY=":$n" RETRACE_HIDE_LIBRARIES=sdl timeout 60 setsid "$retrace" play "$test_work/test.img" \
  </dev/null >"$test_work/out" 2>"$test_work/err" || status=$?
[ "$status" -eq 1 ] || fail "without SDL: exit status $status"
grep -q "^retrace: cannot open a window (SDL 2 is not installed (.*): install the Debian package libsdl2-2.0-0)" \
  "$test_work/err" || fail "without SDL: $(cat "$test_work/err")"
echo "no display: ok"
