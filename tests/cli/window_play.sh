#!/usr/bin/env bash
# The window player on a real X server: the window opens with the picture, Esc ends the show
# and the end screen reaches the terminal; Ctrl+C ends it at once; with standard output
# redirected, the exit text goes there byte for byte; only Esc and the keypad's minus and
# plus end the show.
set -euo pipefail
retrace=$(realpath "$1")
# shellcheck source=play_fixture.bash
source "$(dirname "$0")/play_fixture.bash"
need xdotool import convert
test_work=$(mktemp -d)
make_test_image "$test_work/test.img"
start_xvfb
export DISPLAY=$test_display

window() { xdotool search --name '^retrace: test\.img$' 2>/dev/null | head -1 || true; }
# SDL may replace the window it opened first (to give it the renderer's flags): look it up again
# each time rather than keep an id.
has_window() { wid=$(window); [ -n "$wid" ]; }
player_ended() { ! kill -0 "$player" 2>/dev/null; }
pixel() { window_pixel "$wid" "$1" "$2"; }  # X Y of window $wid: "r,g,b"
# Focuses the window and types keys; a window that is still being mapped may refuse the focus.
keys_to_window() {
  local i
  for i in 1 2 3; do
    wid=$(window)
    [ -n "$wid" ] && xdotool windowfocus --sync "$wid" key "$@" 2>/dev/null && return 0
    sleep 0.5
  done
  fail "cannot type into the window"
}
shows_picture() { has_window && [ "$(pixel 160 200)" = "255,0,0" ] && [ "$(pixel 480 200)" = "0,0,255" ]; }
window_size() {
  has_window && read -r w h < <(xdotool getwindowgeometry "$wid" 2>/dev/null | awk '/Geometry/ { sub("x", " ", $2); print $2 }')
}

# Play, see the picture, press Esc, see the end screen under the shell's prompt.
start_tmux "env -u COLORTERM DISPLAY=$DISPLAY '$retrace' play '$test_work/test.img'"
wait_for 30 has_window || fail "no window opened; pane: $(pane)"
wait_for 10 window_size || fail "cannot read the window's size"
[ "$w" = 640 ] && [ "$h" = 480 ] || fail "window size ${w}x${h}, expected 640x480"
wait_for 10 shows_picture || fail "the window does not show the picture: left $(pixel 160 200), right $(pixel 480 200)"
[ "$(pixel 320 450)" = "0,0,0" ] || fail "the scroll band is not black: $(pixel 320 450)"
keys_to_window Escape
wait_for 15 pane_has "EXIT=" || fail "Esc did not end the show; pane: $(pane)"
[ -z "$(window)" ] || fail "the window stayed open"
pane_has "EXIT=0" || fail "exit status: $(pane)"
# Rows 0..2 of the end screen, the image's ESC as a glyph, then the prompt's row.
mapfile -t lines < <(pane)
[ "${lines[0]}" = "RETRACE END" ] || fail "end screen row 0: '${lines[0]}'"
[ "${lines[1]}" = "←[2J" ] || fail "end screen row 1: '${lines[1]}'"
[ "${lines[2]}" = "bye←" ] || fail "end screen row 2: '${lines[2]}'"
[ "${lines[3]}" = "EXIT=0" ] || fail "the prompt does not follow the end screen: '${lines[3]}'"
pane -e | head -1 | grep -q $'\e\\[93m.*\e\\[44mRETRACE END\\|\e\\[44m.*\e\\[93mRETRACE END' ||
  fail "end screen colours: $(pane -e | head -1 | od -c | head -3)"
tmux -L "$test_tmux" kill-server

# Ctrl+C in the terminal ends the show at once: no outro, no end screen, status 130.
start_tmux "DISPLAY=$DISPLAY '$retrace' play '$test_work/test.img'"
wait_for 30 has_window || fail "no window opened for the Ctrl+C run"
tmux -L "$test_tmux" send-keys C-c
wait_for 3 pane_has "EXIT=" || fail "Ctrl+C did not end the program"
pane_has "EXIT=130" || fail "Ctrl+C exit status: $(pane)"
! pane_has "RETRACE END" || fail "an interrupted show printed the end screen"
[ -z "$(window)" ] || fail "the window stayed open after Ctrl+C"
tmux -L "$test_tmux" kill-server

# Standard output redirected: it gets the exit text as DOS writes it, nothing else.
"$retrace" play "$test_work/test.img" >"$test_work/out" 2>"$test_work/err" &
player=$!
wait_for 30 has_window || { kill "$player" 2>/dev/null || true; fail "no window opened for the redirected run: $(cat "$test_work/err")"; }
wid=$(window)
# The main keyboard's minus is not the show's key; the keypad's minus is.
keys_to_window minus a Return
sleep 1
! player_ended || fail "a key other than Esc, keypad minus or keypad plus ended the show"
xdotool key KP_Subtract
wait_for 15 player_ended || { kill "$player" 2>/dev/null || true; fail "keypad minus did not end the show"; }
wait "$player" || fail "redirected run failed: $(cat "$test_work/err")"
[ "$(od -An -tx1 "$test_work/out" | tr -d ' \n')" = "0d0a0d0a6279651b0d0a" ] ||
  fail "standard output: $(od -An -tx1 "$test_work/out")"
# A session's keys saved and replayed: --save-keys writes the keys with their frames, including
# those the show ignores; play --record writes the recording from them when the show ends, and
# record --keys-file makes the same recording from the saved file.
# F12 and Ctrl+F5 write the frame on screen as retrace shot writes it, and do not reach the show.
mkdir "$test_work/shots"
"$retrace" play "$test_work/test.img" --save-keys "$test_work/keys.txt" --record "$test_work/session.rgb" \
  --shots "$test_work/shots" >/dev/null 2>"$test_work/err" &
player=$!
wait_for 30 has_window || { kill "$player" 2>/dev/null || true; fail "no window opened for the saved session: $(cat "$test_work/err")"; }
keys_to_window a
sleep 0.5
xdotool key F12
sleep 0.5
xdotool key ctrl+F5
sleep 0.5
xdotool key Escape
wait_for 30 player_ended || { kill "$player" 2>/dev/null || true; fail "Esc did not end the saved session"; }
wait "$player" || fail "saved session failed: $(cat "$test_work/err")"
# The press and the release of a key come after one frame or after two.
grep -Eq '^(a@[0-9]+|\+a@[0-9]+,-a@[0-9]+),.*esc@[0-9]+' "$test_work/keys.txt" ||
  fail "saved keys: $(cat "$test_work/keys.txt")"
! grep -Eiq 'f12|f5|sc:58|sc:3f' "$test_work/keys.txt" || fail "the screenshot keys reached the show: $(cat "$test_work/keys.txt")"
mapfile -t shots < <(cd "$test_work/shots" && ls)
[ "${#shots[@]}" -eq 2 ] || fail "screenshots: ${shots[*]}"
for shot in "${shots[@]}"; do
  [[ $shot =~ ^test-([0-9]{6})\.png$ ]] || fail "screenshot name $shot"
  "$retrace" shot "$test_work/test.img" --keys-file "$test_work/keys.txt" --frame $((10#${BASH_REMATCH[1]})) \
    -o "$test_work/shot-cli.png"
  cmp -s "$test_work/shots/$shot" "$test_work/shot-cli.png" || fail "screenshot $shot differs from retrace shot"
done
esc=$(grep -Eo 'esc@[0-9]+' "$test_work/keys.txt" | head -1 | cut -d@ -f2)
"$retrace" record "$test_work/test.img" --keys-file "$test_work/keys.txt" --hold 2 -o "$test_work/replay.rgb" >/dev/null
cmp -s "$test_work/session.rgb" "$test_work/replay.rgb" || fail "play --record differs from record --keys-file"
# The recording runs past the Esc (the outro) and holds the end screen for 2 s.
[ "$(stat -c %s "$test_work/replay.rgb")" -ge $(((esc + 1 + 140) * 768000)) ] ||
  fail "replay of $(cat "$test_work/keys.txt"): $(stat -c %s "$test_work/replay.rgb") bytes"
echo "window play: ok"
