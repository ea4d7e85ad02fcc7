#!/usr/bin/env bash
# Bundles: retrace bundle writes the stand-alone player with an image appended, which plays its
# own image with no arguments and answers --help; bundling a bundle replaces its image; bad
# input leaves no file behind.
set -euo pipefail
retrace=$(realpath "$1")
# shellcheck source=play_fixture.bash
source "$(dirname "$0")/play_fixture.bash"
test_work=$(mktemp -d)
make_test_image "$test_work/test.img"

"$retrace" bundle "$test_work/test.img" -o "$test_work/show"
[ -x "$test_work/show" ] || fail "the bundle is not executable"
player="$(dirname "$retrace")/retrace-player"
[ "$(stat -c %s "$test_work/show")" -eq $(($(stat -c %s "$player") + 159097 + 16)) ] || fail "bundle size"
cmp -s -n "$(stat -c %s "$player")" "$player" "$test_work/show" || fail "the bundle does not start with the player"
"$test_work/show" --help >"$test_work/help" || fail "--help failed"
grep -q "Usage:" "$test_work/help" || fail "--help: $(head -3 "$test_work/help")"
grep -q "License GPL-2.0-or-later" "$test_work/help" || fail "--help does not say the licence"
"$test_work/show" --version | grep -q "^show (retrace-player [0-9.]*, commit " || fail "--version: $("$test_work/show" --version)"

# A bundle of a bundle carries the new image only.
cp "$test_work/test.img" "$test_work/other.img"
printf '\x3f\x3f\x00' | dd of="$test_work/other.img" bs=1 seek=94332 conv=notrunc status=none  # colour 1: yellow
"$retrace" bundle "$test_work/other.img" -o "$test_work/show2"
"$retrace" bundle "$test_work/show2" -o "$test_work/show3"
[ "$(stat -c %s "$test_work/show3")" -eq "$(stat -c %s "$test_work/show")" ] || fail "bundle of a bundle grew"
cmp -s "$test_work/show2" "$test_work/show3" || fail "a bundle of a bundle differs from a bundle of its image"

# Bad input: an error naming the file, and no output.
head -c 1000 /dev/zero >"$test_work/bad.img"
if "$retrace" bundle "$test_work/bad.img" -o "$test_work/none" 2>"$test_work/err"; then fail "bad image bundled"; fi
grep -q "bad.img" "$test_work/err" || fail "message: $(cat "$test_work/err")"
[ ! -e "$test_work/none" ] || fail "a bundle was written for a bad image"

# retrace finds the player beside itself (the build tree) or in libexec/retrace (installed);
# without it, bundle says so and writes nothing.
mkdir "$test_work/alone"
cp "$retrace" "$test_work/alone/retrace"
if "$test_work/alone/retrace" bundle "$test_work/test.img" -o "$test_work/none" 2>"$test_work/err"; then
  fail "bundled with no player"
fi
grep -q "the player to bundle is missing" "$test_work/err" || fail "no player: $(cat "$test_work/err")"
[ ! -e "$test_work/none" ] || fail "a bundle was written with no player"
build=$(dirname "$retrace")
if [ -f "$build/cmake_install.cmake" ] && command -v cmake >/dev/null; then
  cmake --install "$build" --prefix "$test_work/prefix" >/dev/null || fail "cmake --install failed"
  [ -x "$test_work/prefix/bin/retrace" ] || { mkdir -p "$test_work/prefix/bin"; cp "$retrace" "$test_work/prefix/bin/"; }
  "$test_work/prefix/bin/retrace" bundle "$test_work/test.img" -o "$test_work/installed" ||
    fail "an installed retrace cannot bundle"
  cmp -s "$test_work/installed" "$test_work/show" || fail "the installed retrace bundles another player"
fi

# Run with no arguments, the bundle plays its own image (in the terminal: no display here).
shows() {  # the left half's colour as 24-bit SGR
  [[ $(pane -e | sed -n 8p) == *$'\e[38;2;'"$1"'m'* ]]
}
start_tmux "env -u DISPLAY -u WAYLAND_DISPLAY '$test_work/show2'"
wait_for 15 shows "255;255;0" || fail "the bundle does not play its image: $(pane -e | sed -n 8p | head -c 200 | od -c | head -4)"
tmux -L "$test_tmux" send-keys Escape
wait_for 15 pane_has "EXIT=0" || fail "Esc did not end the bundle's show: $(pane)"
pane_has "RETRACE END" || fail "no end screen: $(pane)"
tmux -L "$test_tmux" kill-server

# play FILE takes a bundle too.
start_tmux "env -u DISPLAY -u WAYLAND_DISPLAY '$retrace' play '$test_work/show'"
wait_for 15 shows "255;0;0" || fail "play does not take a bundle: $(pane | head -3)"
tmux -L "$test_tmux" kill-server

# ... and any file that carries an image somewhere inside it.
{ head -c 1234 /dev/urandom; cat "$test_work/other.img"; head -c 99 /dev/urandom; } >"$test_work/carrier.bin"
start_tmux "env -u DISPLAY -u WAYLAND_DISPLAY '$retrace' play '$test_work/carrier.bin'"
wait_for 15 shows "255;255;0" || fail "play does not find the image inside a file: $(pane | head -3)"
echo "bundle play: ok"
