#!/usr/bin/env bash
# The terminal player in tmux: the picture as 24-bit half blocks, '-' (keypad minus) ends the
# show, the end screen follows on the main screen, and the terminal is restored after a normal
# end, after Ctrl+C and across Ctrl+Z and fg; the colours follow TERM, COLORTERM and the locale.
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

start_tmux "$(wrap "env -u DISPLAY -u WAYLAND_DISPLAY '$retrace' play '$test_work/test.img'")"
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

# Ctrl+Z stops the show and gives the terminal back as it was; fg takes the show up again,
# drawn whole, in raw mode (Esc ends it at once), and the terminal is as it was at the end.
cat >"$test_work/jobs.sh" <<JOBS
set -m
before=\$(stty -g)
env -u DISPLAY -u WAYLAND_DISPLAY '$retrace' play '$test_work/test.img'
echo "STOPPED=\$?"
[ "\$(stty -g)" = "\$before" ] && echo TTY=same-while-stopped
read -r
fg
status=\$?
[ "\$(stty -g)" = "\$before" ] && echo TTY=same
(exit \$status)
JOBS
start_tmux "bash '$test_work/jobs.sh'"
wait_for 15 shows_picture || fail "Ctrl+Z: no picture in the terminal"
tmux -L "$test_tmux" send-keys C-z
wait_for 5 pane_has "STOPPED=148" || fail "Ctrl+Z did not stop the show: $(pane)"
pane_has "TTY=same-while-stopped" || fail "the stopped show left the terminal's modes changed: $(pane)"
[ "$(pane_state)" = "0 1" ] || fail "stopped: main screen and visible cursor expected, got $(pane_state)"
tmux -L "$test_tmux" send-keys Enter
wait_for 5 shows_picture || fail "fg: the picture is not drawn again"
[ "$(pane_state)" = "1 0" ] || fail "after fg: alternate screen and hidden cursor expected, got $(pane_state)"
! pane_has "STOPPED=" || fail "after fg: the shell's lines are left on the show's screen"
tmux -L "$test_tmux" send-keys Escape
wait_for 15 pane_has "EXIT=" || fail "Esc after fg did not end the show: $(pane)"
pane_has "EXIT=0" && pane_has "TTY=same" || fail "after fg and Esc: $(pane)"
tmux -L "$test_tmux" kill-server

# The colours the terminal says it has, in the stream the show writes: 24-bit, xterm's 256,
# the 16, and spaces in their colour without a UTF-8 locale; a terminal that cannot place its
# cursor is refused with the reason.
stream_of() {  # ENVIRONMENT...: the show's bytes for a second, with that environment
  start_tmux "env -u DISPLAY -u WAYLAND_DISPLAY $* '$retrace' play '$test_work/test.img'"
  tmux -L "$test_tmux" pipe-pane -o "cat >'$test_work/stream'"
  wait_for 15 pane_has "▀" || wait_for 5 [ -s "$test_work/stream" ] || true
  sleep 0.5
  tmux -L "$test_tmux" send-keys Escape
  wait_for 15 pane_has "EXIT=" || fail "$*: the show did not end: $(pane)"
  tmux -L "$test_tmux" kill-server
}
has() { grep -qaF -- "$1" "$test_work/stream"; }
stream_of COLORTERM=truecolor TERM=xterm
has $'\e[38;2;255;0;0' && ! has $'\e[38;5;' || fail "true colour: $(head -c 300 "$test_work/stream" | od -c | head -5)"
stream_of COLORTERM= TERM=xterm-256color
has $'38;5;196' && ! has $'38;2;' || fail "256 colours: $(head -c 300 "$test_work/stream" | od -c | head -5)"
stream_of COLORTERM= TERM=vt100
has $'\e[31;' && ! has $'38;5;' && ! has $'38;2;' || fail "16 colours: $(head -c 300 "$test_work/stream" | od -c | head -5)"
stream_of LC_ALL=C
! has "▀" && has $'48;2;255;0;0m ' || fail "no UTF-8: $(head -c 300 "$test_work/stream" | od -c | head -5)"
start_tmux "env -u DISPLAY -u WAYLAND_DISPLAY TERM=dumb '$retrace' play '$test_work/test.img' 2>'$test_work/err'"
wait_for 10 pane_has "EXIT=" || fail "TERM=dumb: no end"
pane_has "EXIT=1" && grep -q "the terminal (TERM=dumb) cannot place its cursor" "$test_work/err" ||
  fail "TERM=dumb: $(pane) $(cat "$test_work/err")"
tmux -L "$test_tmux" kill-server

# A terminal narrower than the end screen: its rows are cut at the right, not wrapped, and a
# note says so.
"$retrace" new "$test_work/wide" >/dev/null
{ printf '=%.0s' $(seq 80); printf '\nWIDE END\n'; } >"$test_work/wide/endscreen.txt"
"$retrace" pack "$test_work/wide" -o "$test_work/wide.img"
start_tmux "env -u DISPLAY -u WAYLAND_DISPLAY '$retrace' play '$test_work/wide.img' 2>'$test_work/err'"
tmux -L "$test_tmux" resize-window -x 60 -y 30
wait_for 15 pane_has "▀" || fail "60 columns: no picture: $(pane)"
tmux -L "$test_tmux" send-keys Escape
wait_for 30 pane_has "EXIT=" || fail "60 columns: the built-in intro did not end: $(pane)"
pane_has "WIDE END" && [ "$(pane | grep -c '^=\{60\}$')" -eq 1 ] ||
  fail "60 columns: the end screen wraps: $(pane)"
grep -q "note: the end screen is 80 columns wide and this terminal 60: its rows are cut at the right" "$test_work/err" ||
  fail "60 columns: $(cat "$test_work/err")"
tmux -L "$test_tmux" kill-server

# No display and no terminal: a clear error, not a hang.
if env -u DISPLAY -u WAYLAND_DISPLAY setsid "$retrace" play "$test_work/test.img" </dev/null >/dev/null 2>"$test_work/err"; then
  fail "played with no display and no terminal"
fi
grep -q "no terminal" "$test_work/err" || fail "message: $(cat "$test_work/err")"
# With a display named but --terminal asked for, the message is about the terminal alone.
if DISPLAY=:99 setsid "$retrace" --terminal "$test_work/test.img" </dev/null >/dev/null 2>"$test_work/err"; then
  fail "--terminal played with no terminal"
fi
[ "$(cat "$test_work/err")" = "retrace: --terminal: there is no terminal to play in" ] || fail "message: $(cat "$test_work/err")"
echo "terminal play: ok"
