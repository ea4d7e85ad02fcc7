#!/usr/bin/env bash
# Bundles that people can send: a bundle needs only the C library to start, says what it is,
# and plays in the terminal in a bare root that holds nothing but itself and the C library,
# where /proc, /dev and SDL are all missing; `retrace bundle --info` and `retrace info` say
# what it carries.
set -euo pipefail
retrace=$(realpath "$1")
# shellcheck source=play_fixture.bash
source "$(dirname "$0")/play_fixture.bash"
test_work=$(mktemp -d)
make_test_image "$test_work/test.img"
"$retrace" bundle "$test_work/test.img" -o "$test_work/show"

# What it carries, from retrace; and from the bundle itself, what it is and how the show ends.
"$retrace" bundle --info "$test_work/show" >"$test_work/info"
player_size=$(($(stat -c %s "$test_work/show") - 159097 - 16))
grep -q "bundle of .* bytes: a player of $player_size bytes, a content image of 159097 bytes" "$test_work/info" ||
  fail "bundle --info: $(head -2 "$test_work/info")"
grep -q "rows 180..195" "$test_work/info" || fail "bundle --info does not describe the image: $(cat "$test_work/info")"
"$retrace" info --colour never "$test_work/show" | head -1 | grep -q "bundle of" || fail "info does not name a bundle"
if "$retrace" bundle --info "$test_work/test.img" 2>"$test_work/err"; then fail "bundle --info took a bare image"; fi
grep -q "test.img: not a bundle" "$test_work/err" || fail "bundle --info on an image: $(cat "$test_work/err")"
"$test_work/show" --help >"$test_work/help"
grep -q "Esc ends the show" "$test_work/help" || fail "--help does not say how to end the show: $(cat "$test_work/help")"
if "$test_work/show" --frobnicate 2>"$test_work/err"; then fail "an unknown option was taken"; fi
grep -q "unknown option '--frobnicate'" "$test_work/err" || fail "unknown option: $(cat "$test_work/err")"

# Only the C library family at start.
ldd "$test_work/show" >"$test_work/ldd"
if grep -q "libasan\|libubsan" "$test_work/ldd"; then skip "a sanitizer build's player needs the sanitizer runtimes"; fi
others=$(grep -v -E '^\s*(linux-vdso\.so\.1|lib(c|m|dl|pthread|rt)\.so\.[0-9]+|/lib64/ld-linux-x86-64\.so\.2|/lib/ld-linux[^ ]*)\s' "$test_work/ldd" || true)
[ -z "$others" ] || fail "the bundle needs more than the C library: $others"

# A bare root: the bundle and the C library's files, copied from this machine. DISPLAY names a
# display, but there is no SDL to open it with: the show falls back to the terminal.
[ "$(id -u)" -eq 0 ] || skip "making a root to chroot into needs root"
need chroot
chroot / true 2>/dev/null || skip "chroot is not permitted here"
root="$test_work/root"
mkdir -p "$root"
cp "$test_work/show" "$root/show"
for lib in $(awk '/=>/ { print $3 } /^[ \t]*\// { print $1 }' "$test_work/ldd"); do
  mkdir -p "$root$(dirname "$lib")"
  cp -L "$lib" "$root$lib"
done
chroot "$root" /show --help >/dev/null 2>"$test_work/err" || fail "the bundle does not start in a bare root: $(cat "$test_work/err")"
[ "$(find "$root" -type f | wc -l)" -eq "$(($(grep -c '/' "$test_work/ldd") + 1))" ] || fail "the root holds more than it should"
start_tmux "env -i DISPLAY=:99 TERM=xterm-256color COLORTERM=truecolor LC_ALL=C.UTF-8 '$(command -v chroot)' '$root' /show"
shows() { [[ $(pane -e | sed -n 8p) == *$'\e[38;2;255;0;0m'* ]]; }
wait_for 15 shows || fail "the bundle does not play in the bare root: $(pane | head -5)"
tmux -L "$test_tmux" send-keys Escape
wait_for 15 pane_has "EXIT=0" || fail "Esc did not end the show in the bare root: $(pane)"
pane_has "RETRACE END" || fail "no end screen in the bare root: $(pane)"
pane_has "cannot open a window (SDL 2 is not installed" || fail "no word of the missing SDL: $(pane)"
pane_has "install the Debian package libsdl2-2.0-0" || fail "the missing SDL's package is not named: $(pane)"
echo "bundle standalone: ok"
