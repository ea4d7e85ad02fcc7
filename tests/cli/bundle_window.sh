#!/usr/bin/env bash
# A bundle in a window: the stand-alone player, which links no SDL, loads the system's SDL on
# a real X server, opens its window under the bundle's name with the picture, and Esc ends
# the show with the end screen in the terminal.
set -euo pipefail
retrace=$(realpath "$1")
# shellcheck source=play_fixture.bash
source "$(dirname "$0")/play_fixture.bash"
need xdotool import convert
test_work=$(mktemp -d)
make_test_image "$test_work/test.img"
"$retrace" bundle "$test_work/test.img" -o "$test_work/myintro"
start_xvfb
export DISPLAY=$test_display

window() { xdotool search --name '^myintro$' 2>/dev/null | head -1 || true; }
has_window() { [ -n "$(window)" ]; }
pixel() { window_pixel "$wid" "$1" "$2"; }  # X Y of window $wid: "r,g,b"
shows_picture() { [ "$(pixel 160 200)" = "255,0,0" ] && [ "$(pixel 480 200)" = "0,0,255" ]; }

start_tmux "DISPLAY=$DISPLAY '$test_work/myintro'"
wait_for 30 has_window || fail "no window opened; pane: $(pane)"
wid=$(window)
wait_for 10 shows_picture || fail "the window does not show the picture: left $(pixel 160 200), right $(pixel 480 200)"
for _ in 1 2 3; do
  wid=$(window)
  xdotool windowfocus --sync "$wid" key Escape 2>/dev/null && break
  sleep 0.5
done
wait_for 15 pane_has "EXIT=" || fail "Esc did not end the show; pane: $(pane)"
pane_has "EXIT=0" || fail "exit status: $(pane)"
pane_has "RETRACE END" || fail "no end screen: $(pane)"
echo "bundle window: ok"
