#!/usr/bin/env bash
# The window's inspector on a real X server: F1 shows a panel beside the picture and leaves the
# picture as it was; F2 pauses (the frame on screen stays), F3 steps one frame, F4 starts the
# show again; Tab hides the panel. None of these keys reaches the show: it goes on, and the
# session's keys hold none of them.
set -euo pipefail
retrace=$(realpath "$1")
# shellcheck source=play_fixture.bash
source "$(dirname "$0")/play_fixture.bash"
need xdotool import convert compare
test_work=$(mktemp -d)
make_test_image "$test_work/test.img"
mkdir "$test_work/shots"
start_xvfb 1280x800
export DISPLAY=$test_display

window() { xdotool search --name "^retrace: test.img${1:-}\$" 2>/dev/null | head -1 || true; }
has_window() { wid=$(window "${1:-}"); [ -n "$wid" ]; }
press() { xdotool windowfocus --sync "$wid" key "$1"; }
width() { xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p'; }
width_is() { [ "$(width)" = "$1" ]; }
grab() { window_shot "$wid" "$test_work/$1.png"; }
pixel() { window_pixel "$wid" "$1" "$2"; }  # X Y of window $wid: "r,g,b"
pixel_is() { [ "$(pixel "$1" "$2")" = "$3" ]; }
shots() { find "$test_work/shots" -name 'test-*.png' | sort; }
shot_count_is() { [ "$(shots | wc -l)" -eq "$1" ]; }
# The frame of the newest screenshot, after pressing F12 and waiting for a new file.
shoot() {
  local before
  before=$(shots | wc -l)
  rm -f "$test_work/shots"/*.png
  press F12
  wait_for 5 shot_count_is 1 || fail "F12 wrote no screenshot (had $before)"
  shots | sed 's/.*test-0*\([0-9][0-9]*\)\.png/\1/'
}
still_running() { ! pane_has "EXIT="; }

start_tmux "env -u COLORTERM DISPLAY=$DISPLAY '$retrace' play --save-keys '$test_work/keys.txt' --shots '$test_work/shots' '$test_work/test.img'"
wait_for 30 has_window || fail "no window opened; pane: $(pane)"
wait_for 15 pixel_is 160 200 "255,0,0" || fail "no picture: $(pixel 160 200)"

# Paused: the frame on screen stays.
press F2
wait_for 5 has_window " \\(paused\\)" || fail "F2: the title does not say paused"
# A frame the PC had finished when F2 came still shows; then the frame on screen stays.
paused_at=$(shoot)
settled() { sleep 0.3; local now; now=$(shoot); [ "$now" = "$paused_at" ] || { paused_at=$now; false; }; }
wait_for 5 settled || fail "the frame went on while paused (now $paused_at)"
sleep 0.5
[ "$(shoot)" = "$paused_at" ] || fail "the frame went on while paused (was $paused_at)"

# The inspector beside the picture; the picture's pixels as they were, and screenshots without it.
grab before
cp "$(shots)" "$test_work/shot-before.png"
press F1
wait_for 5 width_is 960 || fail "F1: the window is $(width) wide, not 960"
wait_for 5 pixel_is 950 300 "16,16,24" || fail "no inspector panel: $(pixel 950 300)"
grab after
convert "$test_work/after.png" -crop 640x480+0+0 +repage "$test_work/after-picture.png"
[ "$(compare -metric AE "$test_work/before.png" "$test_work/after-picture.png" null: 2>&1)" = "0" ] ||
  fail "the picture changed under the inspector"
[ "$(shoot)" = "$paused_at" ] || fail "the frame went on while paused, with the inspector shown"
cmp -s "$(shots)" "$test_work/shot-before.png" || fail "the screenshot differs with the inspector shown"

# F3: one frame on.
press F3
stepped_once() { stepped=$(shoot); [ "$stepped" -eq $((paused_at + 1)) ]; }
wait_for 10 stepped_once || fail "F3 went from frame $paused_at to $stepped"
sleep 0.5
[ "$(shoot)" = "$stepped" ] || fail "the frame went on after one step"

# F2 again: the show goes on; Tab hides the panel.
press F2
wait_for 5 has_window || fail "F2: the title still says paused"
goes_on() { running=$(shoot); [ "$running" -gt $((stepped + 5)) ]; }
wait_for 10 goes_on || fail "the show did not go on after F2 (frame $running)"
press Tab
wait_for 5 width_is 640 || fail "Tab: the window is $(width) wide, not 640"

# F6: fast forward (8 frames for one), and again back to the show's own speed. F7: slow motion
# (a quarter of it): 40 frames then take 2.3 s, where they take 0.6 s at the show's speed (a
# busy machine only makes them slower), and again back.
press F6
wait_for 5 has_window " \\(fast forward\\)" || fail "F6: the title does not say fast forward"
press F6
wait_for 5 has_window || fail "F6 again: the title still says fast forward"
press F7
wait_for 5 has_window " \\(slow motion\\)" || fail "F7: the title does not say slow motion"
from=$(shoot)
started=$(date +%s%N)
slow_on() { running=$(shoot); [ "$running" -ge $((from + 40)) ]; }
wait_for 15 slow_on || fail "F7: the show stopped at frame $running"
took=$((($(date +%s%N) - started) / 1000000))
[ "$took" -ge 1500 ] || fail "F7: 40 frames in $took ms, not slow motion"
press F7
wait_for 5 has_window || fail "F7 again: the title still says slow motion"

# F4: the show starts again from its first frame, in the same window. Past frame 300 first, so
# that a shot soon after the restart tells the new run from the old.
far_on() { running=$(shoot); [ "$running" -ge 300 ]; }
wait_for 30 far_on || fail "the show did not reach frame 300 (frame $running)"
press F4
started_again() { restarted=$(shoot); [ "$restarted" -lt "$running" ]; }
wait_for 10 started_again || fail "F4 did not start the show again (frame $restarted after $running)"
[ "$(xdotool search --name '^retrace: ')" = "$wid" ] || fail "F4 opened another window"

still_running || fail "an inspector key ended the show: $(pane | tail -3)"
press Escape
wait_for 15 pane_has "EXIT=0" || fail "Esc did not end the show: $(pane | tail -3)"
grep -q "esc@" "$test_work/keys.txt" || fail "the key log lacks Esc: $(cat "$test_work/keys.txt")"
if grep -Eiq "f[1-7]|tab|f12" "$test_work/keys.txt"; then fail "inspector keys reached the show: $(cat "$test_work/keys.txt")"; fi
echo "window inspector: ok"
