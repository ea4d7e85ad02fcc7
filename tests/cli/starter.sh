#!/usr/bin/env bash
# retrace new writes a starter that keeps every limit, packs and shows its text; demo/ packs,
# from the files a fresh clone holds, into the built-in intro byte for byte.
set -euo pipefail
retrace="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$retrace" new mine > new.out || fail "new failed"
for f in intro.toml palette.gpl picture.png font.png script.txt endscreen.txt; do
  [ -f "mine/$f" ] || fail "new wrote no $f"
done
"$retrace" check mine > check.out || fail "the starter breaks a limit: $(cat check.out)"
"$retrace" pack mine -o mine.bin 2> pack.err || fail "the starter does not pack: $(cat pack.err)"
[ ! -s pack.err ] || fail "pack warned about the starter: $(cat pack.err)"
"$retrace" info mine | grep -q "WELCOME TO YOUR NEW INTRO" || fail "info shows no starter script"
grep -q "^row = 180 .*usual 180" mine/intro.toml || fail "intro.toml does not give the usual values"

# An editor's save leaves the show as it was: ImageMagick merges the starter's duplicate blacks
# and reorders the rest of picture.png's palette, or writes the font as RGB, and palette.gpl
# keeps the positions the script's cycles name.
frames() { "$retrace" record "$1" --frames 700 --format raw -o - | md5sum; }
cp -r mine edited
convert edited/picture.png edited/picture.png
convert edited/font.png PNG24:edited/font.png
! cmp -s mine/picture.png edited/picture.png || fail "convert left picture.png as it was"
[ "$(frames edited)" = "$(frames mine)" ] || fail "an ImageMagick save of the PNGs changed the show's frames"
convert edited/picture.png -fill '#ff00ff' -draw 'point 3,4' edited/picture.png
if "$retrace" check edited 2> err.out; then fail "a colour the palette lacks was taken"; fi
grep -q "edited/picture.png: pixel 3,4 is #ff00ff, a colour edited/palette.gpl does not hold" err.out ||
  fail "the colour the palette lacks: $(cat err.out)"
"$retrace" check edited --quantize > check.out || fail "--quantize: $(cat check.out)"
grep -q "^warning: edited/picture.png: 1 colour not in edited/palette.gpl took the nearest" check.out ||
  fail "--quantize did not warn: $(cat check.out)"

# --from a line the show never reads (after its first {restart}) is refused before the show.
if "$retrace" play mine --from script.txt:99 2> err.out; then fail "--from an unread line played"; fi
grep -q "^retrace: --from script.txt:99: the show never reads line 99 of script.txt" err.out || fail "--from: $(cat err.out)"

if "$retrace" new mine 2> err.out; then fail "new wrote into a folder of sources"; fi
grep -q "mine: the folder is not empty" err.out || fail "new error: $(cat err.out)"

# demo/ as a fresh clone has it: its committed files only.
[ -n "${RETRACE_SOURCE:-}" ] || { echo "starter: ok (RETRACE_SOURCE not set: demo not checked)"; exit 0; }
mkdir demo
cp "$RETRACE_SOURCE"/demo/*.toml "$RETRACE_SOURCE"/demo/*.txt "$RETRACE_SOURCE"/demo/*.png demo/
"$retrace" pack demo -o demo.bin 2> pack.err || fail "demo does not pack: $(cat pack.err)"
[ ! -s pack.err ] || fail "pack warned about the demo: $(cat pack.err)"
"$retrace" extract "$retrace" -o builtin.bin > /dev/null
cmp -s demo.bin builtin.bin || fail "demo/ packs into other bytes than the built-in intro"
echo "starter: ok"
