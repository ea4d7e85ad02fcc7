#!/usr/bin/env bash
# play SRC --watch in the terminal (tmux): a save that packs starts the show again with it, in
# the same terminal session; a broken save keeps the show running with the error on the last
# row; the fix clears it.
set -euo pipefail
retrace=$(realpath "$1")
# shellcheck source=play_fixture.bash
source "$(dirname "$0")/play_fixture.bash"
test_work=$(mktemp -d)
make_test_image "$test_work/test.img"
"$retrace" unpack "$test_work/test.img" "$test_work/src"
src="$test_work/src"

# Row 8 of the pane lies inside the picture: red on the left (colour 1), blue on the right.
shows_colour() { [[ $(pane -e | sed -n 8p) == *$'\e[38;2;'"$1"'m'* ]]; }

start_tmux "env -u DISPLAY -u WAYLAND_DISPLAY -u COLORTERM '$retrace' play --watch '$src'"
wait_for 15 shows_colour "255;0;0" || fail "no picture in the terminal"
# Everything the show writes from here on: it never leaves the alternate screen until it ends.
tmux -L "$test_tmux" pipe-pane -o "cat > '$test_work/output'"
left_session() { grep -qF $'\e[?1049l' "$test_work/output"; }

# A save that packs: colour 1 becomes green, and the show starts again with it.
cp "$src/intro.toml" "$test_work/good.toml"
printf '\n[[patch]]\nfield = "picturePalette"\nat = 3\nbytes = "003f00"\n' >> "$src/intro.toml"
wait_for 15 shows_colour "0;255;0" || fail "the save did not reach the show: $(pane | tail -2)"

# A broken save: the last good show goes on, the error on the last row.
printf 'HELLO {cylce 1 2 3}{restart}\n' > "$src/script.txt"
wait_for 15 pane_has "script.txt:1:8: unknown tag {cylce}" || fail "no error shown: $(pane | tail -2)"
shows_colour "0;255;0" || fail "the last good show did not go on"
# A shorter error in its place leaves nothing of the longer one on the row (the longer one was
# cut at the pane's width with an ellipsis, in the margin beside the picture).
printf 'HELLO {x\n' > "$src/script.txt"
wait_for 15 pane_has 'this tag has no closing "}"' || fail "the second error not shown: $(pane | tail -2)"
last_row=$(pane | tail -1)
[[ $last_row != *"…"* && $last_row != *"known are"* ]] || fail "the longer error's end is left: $last_row"

# The fix: the error goes, the show is back.
printf 'HELLO{restart}\n' > "$src/script.txt"
wait_for 15 bash -c "! tmux -L '$test_tmux' capture-pane -p | grep -q 'unknown tag'" || fail "the error stayed after the fix"
wait_for 15 shows_colour "0;255;0" || fail "no show after the fix: $(pane | tail -2)"

if left_session; then fail "a reload left the terminal session"; fi

tmux -L "$test_tmux" send-keys -- -
wait_for 15 pane_has "EXIT=0" || fail "'-' did not end the show: $(pane | tail -3)"
wait_for 5 left_session || fail "the show's output was not captured: the session check saw nothing"
echo "watch: ok"
