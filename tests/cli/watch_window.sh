#!/usr/bin/env bash
# play SRC --watch in a window on a real X server: a save that packs starts the show again in
# the same window, paused (F2) or not; a broken save shows its error over the picture, away
# from the band (at the bottom here, so the top), in the title and, whole, on standard error
# while the show goes on; the fix clears it, still in the same window.
set -euo pipefail
retrace=$(realpath "$1")
# shellcheck source=play_fixture.bash
source "$(dirname "$0")/play_fixture.bash"
need xdotool import convert
test_work=$(mktemp -d)
make_test_image "$test_work/test.img"
"$retrace" unpack "$test_work/test.img" "$test_work/src"
src="$test_work/src"
start_xvfb
export DISPLAY=$test_display

window() { xdotool search --name "^retrace: src$1\$" 2>/dev/null | head -1 || true; }
has_window() { wid=$(window "${1:-}"); [ -n "$wid" ]; }
pixel() { window_pixel "$wid" "$1" "$2"; }  # X Y of window $wid: "r,g,b"
pixel_is() { [ "$(pixel "$1" "$2")" = "$3" ]; }

start_tmux "env -u COLORTERM DISPLAY=$DISPLAY '$retrace' play --watch '$src'"
wait_for 30 has_window || fail "no window opened; pane: $(pane)"
wait_for 15 pixel_is 160 200 "255,0,0" || fail "no picture: $(pixel 160 200)"
# The picture's last rows, bottom right: blue (colour 2).
wait_for 5 pixel_is 637 477 "0,0,255" || fail "picture's bottom: $(pixel 637 477)"
first=$wid
same_window() { [ "$(xdotool search --name '^retrace: src' 2>/dev/null || true)" = "$first" ]; }

# A save that packs: colour 1 becomes green, and the show starts again with it, in its window.
printf '\n[[patch]]\nfield = "picturePalette"\nat = 3\nbytes = "003f00"\n' >> "$src/intro.toml"
wait_for 15 pixel_is 160 200 "0,255,0" || fail "the save did not reach the show: $(pixel 160 200); pane: $(pane | tail -3)"
same_window || fail "the reload opened another window: $(xdotool search --name '^retrace: src' getwindowname %@ 2>&1)"

# Paused (F2), a save that packs still reaches the show: colour 1 becomes yellow, and it runs.
xdotool windowfocus --sync "$wid" key F2
wait_for 5 has_window " \\(paused\\)" || fail "F2: the title does not say paused"
sed -i 's/003f00/3f3f00/' "$src/intro.toml"
wait_for 15 pixel_is 160 200 "255,255,0" || fail "the save did not reach the paused show: $(pixel 160 200)"
wait_for 5 has_window || fail "the show stayed paused after the reload"
same_window || fail "the reload opened another window"

printf 'HELLO {cylce 1 2 3}{restart}\n' > "$src/script.txt"
wait_for 15 has_window ": broken save" || fail "the title does not say the save is broken; pane: $(pane | tail -3)"
wait_for 5 pixel_is 637 2 "128,0,0" || fail "no error bar over the top of the picture: $(pixel 637 2)"
pixel_is 637 477 "0,0,255" || fail "the error bar covers the band's rows: $(pixel 637 477)"
pixel_is 160 200 "255,255,0" || fail "the last good show did not go on"
pane_has "retrace: $src/script.txt:1:8: unknown tag {cylce}: known are restart" ||
  fail "the error is not on standard error: $(pane | tail -3)"

printf 'HELLO{restart}\n' > "$src/script.txt"
wait_for 15 has_window || fail "the title still says the save is broken: $(xdotool getwindowname "$first" 2>&1); pane: $(pane | tail -3)"
wait_for 5 pixel_is 637 2 "0,0,255" || fail "the error bar stayed after the fix: $(pixel 637 2)"
wait_for 5 pixel_is 160 200 "255,255,0" || fail "no show after the fix: $(pixel 160 200)"
same_window || fail "the fix opened another window"

xdotool windowfocus --sync "$wid" key Escape
wait_for 15 pane_has "EXIT=0" || fail "Esc did not end the show: $(pane | tail -3)"
echo "watch window: ok"
