#!/usr/bin/env bash
# play SRC --watch in the terminal (tmux): a save that packs starts the show again with it, in
# the same terminal session; a broken save keeps the show running with the error, wrapped at
# words, over the top rows (the band is at the bottom); the fix clears it.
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

start_tmux "env -u DISPLAY -u WAYLAND_DISPLAY '$retrace' play --watch '$src'"
wait_for 15 shows_colour "255;0;0" || fail "no picture in the terminal"
# Everything the show writes from here on: it never leaves the alternate screen until it ends.
tmux -L "$test_tmux" pipe-pane -o "cat > '$test_work/output'"
left_session() { grep -qF $'\e[?1049l' "$test_work/output"; }

# A save that packs: colour 1 becomes green, and the show starts again with it.
cp "$src/intro.toml" "$test_work/good.toml"
printf '\n[[patch]]\nfield = "picturePalette"\nat = 3\nbytes = "003f00"\n' >> "$src/intro.toml"
wait_for 15 shows_colour "0;255;0" || fail "the save did not reach the show: $(pane | tail -2)"

# A broken save: the last good show goes on, the whole error on the top rows.
printf 'HELLO {cylce 1 2 3}{restart}\n' > "$src/script.txt"
wait_for 15 pane_has "script.txt:1:8: unknown tag {cylce}" || fail "no error shown: $(pane | head -3)"
pane | head -1 | grep -q "script.txt:1:8: unknown tag" || fail "the error is not on the top row: $(pane | head -3)"
[ "$(pane | head -4 | tr -d '\n' | tr -s ' ' | grep -o 'pause, byte values such as {0x41}, and {# comments}')" ] ||
  fail "the error is not whole, wrapped at words: $(pane | head -4)"
shows_colour "0;255;0" || fail "the last good show did not go on"
# A shorter error in its place leaves nothing of the longer one on its rows (the longer one took
# the margins beside the picture too).
printf 'HELLO {x\n' > "$src/script.txt"
wait_for 15 pane_has 'this tag has no closing "}"' || fail "the second error not shown: $(pane | head -3)"
if pane_has "known are"; then fail "the longer error's end is left: $(pane | head -3)"; fi

# The fix: the error goes, the show is back.
printf 'HELLO{restart}\n' > "$src/script.txt"
wait_for 15 bash -c "! tmux -L '$test_tmux' capture-pane -p | grep -q 'unknown tag'" || fail "the error stayed after the fix"
wait_for 15 shows_colour "0;255;0" || fail "no show after the fix: $(pane | tail -2)"

if left_session; then fail "a reload left the terminal session"; fi

tmux -L "$test_tmux" send-keys -- -
wait_for 15 pane_has "EXIT=0" || fail "'-' did not end the show: $(pane | tail -3)"
wait_for 5 left_session || fail "the show's output was not captured: the session check saw nothing"
echo "watch: ok"
