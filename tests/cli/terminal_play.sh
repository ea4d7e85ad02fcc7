#!/usr/bin/env bash
# The terminal player in tmux: the picture as 24-bit half blocks, '-' (keypad minus) ends the
# show, the end screen follows on the main screen, and the terminal is restored after a normal
# end and after Ctrl+C.
set -euo pipefail
retrace=$(realpath "$1")
# shellcheck source=play_fixture.bash
source "$(dirname "$0")/play_fixture.bash"
test_work=$(mktemp -d)
make_test_image "$test_work/test.img"

pane_state() { tmux -L "$test_tmux" display-message -p '#{alternate_on} #{cursor_flag}'; }
shows_picture() {
  local top
  top=$(pane -e | sed -n 8p)  # a row inside the picture
  [[ $top == *$'\e[38;2;255;0;0m'*▀* && $top == *$'\e[38;2;0;0;255m'*▀* ]]
}
# The command runs between two snapshots of the terminal's modes.
wrap() { echo "before=\$(stty -g); $1; status=\$?; [ \"\$(stty -g)\" = \"\$before\" ] && echo TTY=same; (exit \$status)"; }

start_tmux "$(wrap "env -u DISPLAY -u WAYLAND_DISPLAY -u COLORTERM '$retrace' play '$test_work/test.img'")"
wait_for 15 shows_picture || fail "no picture in the terminal: $(pane -e | sed -n 8p | head -c 300 | od -c | head)"
[ "$(pane_state)" = "1 0" ] || fail "while playing: alternate screen and hidden cursor expected, got $(pane_state)"
# 100x30 cells: an 80x30 picture (80x60 square pixels, 4:3), 10 columns in.
picture_row() { [ "$(pane | sed -n "$1p")" = "$(printf "%${2}s" "")$(printf '▀%.0s' $(seq "$3"))" ]; }
picture_row 1 10 80 && picture_row 30 10 80 || fail "picture layout at 100x30: '$(pane | sed -n 1p)'"
# A smaller terminal: the picture follows, 53x20 cells, 3 columns in.
tmux -L "$test_tmux" resize-window -x 60 -y 20
wait_for 5 picture_row 1 3 53 || fail "picture layout at 60x20: '$(pane | sed -n 1p)'"
picture_row 20 3 53 || fail "picture layout at 60x20, last row: '$(pane | sed -n 20p)'"
tmux -L "$test_tmux" resize-window -x 100 -y 30
tmux -L "$test_tmux" send-keys -- -
wait_for 15 pane_has "EXIT=" || fail "'-' did not end the show: $(pane)"
mapfile -t lines < <(pane)
[ "${lines[0]}" = "RETRACE END" ] || fail "end screen row 0: '${lines[0]}'"
[ "${lines[2]}" = "bye←" ] || fail "end screen row 2: '${lines[2]}'"
[ "${lines[3]}" = "TTY=same" ] || fail "terminal modes not restored: '${lines[3]}'"
[ "${lines[4]}" = "EXIT=0" ] || fail "exit: '${lines[4]}'"
[ "$(pane_state)" = "0 1" ] || fail "after the show: main screen and visible cursor expected, got $(pane_state)"
tmux -L "$test_tmux" kill-server

# --terminal plays in the terminal even with a display named, also without the word play;
# Ctrl+C ends it at once.
start_tmux "$(wrap "DISPLAY=:999 '$retrace' --terminal '$test_work/test.img'")"
wait_for 15 shows_picture || fail "--terminal: no picture in the terminal"
tmux -L "$test_tmux" send-keys C-c
wait_for 3 pane_has "EXIT=" || fail "Ctrl+C did not end the program"
pane_has "EXIT=130" || fail "Ctrl+C exit status: $(pane)"
pane_has "TTY=same" || fail "terminal modes not restored after Ctrl+C"
! pane_has "RETRACE END" || fail "an interrupted show printed the end screen"
[ "$(pane_state)" = "0 1" ] || fail "after Ctrl+C: main screen and visible cursor expected, got $(pane_state)"
tmux -L "$test_tmux" kill-server

# No display and no terminal: a clear error, not a hang.
if env -u DISPLAY -u WAYLAND_DISPLAY setsid "$retrace" play "$test_work/test.img" </dev/null >/dev/null 2>"$test_work/err"; then
  fail "played with no display and no terminal"
fi
grep -q "no terminal" "$test_work/err" || fail "message: $(cat "$test_work/err")"
echo "terminal play: ok"
