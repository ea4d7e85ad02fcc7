#!/usr/bin/env bash
# Bad command-line input: each case fails with one line of error naming the fault, a non-zero
# exit, and leaves no output file (whole or partial) behind.
set -euo pipefail
retrace=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=record_fixture.bash
source "$here/record_fixture.bash"
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

in="$work/in"
out="$work/out"
mkdir "$in" "$out"
make_record_image "$in/good.img"
"$retrace" unpack "$in/good.img" "$in/src" >/dev/null
"$retrace" bundle "$in/good.img" -o "$in/bundle" >/dev/null

# Inputs.
mkdir "$in/folder"
: >"$in/empty"
head -c 159096 "$in/good.img" >"$in/short.img"
{ cat "$in/good.img"; printf '\0'; } >"$in/long.img"
cp "$in/good.img" "$in/unreadable.img"
chmod 000 "$in/unreadable.img"
bundle_size=$(stat -c %s "$in/bundle")
head -c $((bundle_size - 1000)) "$in/bundle" >"$in/truncated-bundle"

# Source folders, each the unpacked image with one fault.
src_with() {  # NAME: a copy of the good source folder
  cp -r "$in/src" "$in/$1"
}
src_with small-picture
convert "$in/src/picture.png" -crop 319x200+0+0 +repage "PNG8:$in/small-picture/picture.png" 2>/dev/null ||
  fail "convert"
src_with grey-font
convert "$in/src/font.png" -colorspace Gray -define png:color-type=0 -define png:bit-depth=16 \
  "$in/grey-font/font.png" 2>/dev/null || fail "convert"
src_with true-colour-picture
convert -size 320x200 gradient:red-blue \( -size 200x320 gradient:lime-black -rotate 90 \) -compose plus -composite \
  -define png:color-type=2 "$in/true-colour-picture/picture.png" 2>/dev/null ||
  fail "convert"
src_with corrupt-picture
head -c 200 "$in/src/picture.png" >"$in/corrupt-picture/picture.png"
src_with garbage-picture
head -c 5000 /dev/urandom >"$in/garbage-picture/picture.png"
src_with unknown-key
printf '\nspeling = 3\n' >>"$in/unknown-key/intro.toml"
src_with unknown-section-key
sed -i 's/^\[scroll\]$/[scroll]\nsped = 2/' "$in/unknown-section-key/intro.toml"
src_with wrong-type
sed -i 's/^speed = .*/speed = "fast"/' "$in/wrong-type/intro.toml"
src_with bad-toml
printf '\n[scroll\n' >>"$in/bad-toml/intro.toml"
src_with unknown-tag
printf '{sideways 3}' >>"$in/unknown-tag/script.txt"

# expect_error PATTERN ARGS...: fails (non-zero) with one line holding PATTERN.
expect_error() {
  local pattern=$1 status=0
  shift
  "$retrace" "$@" >/dev/null 2>"$work/err" </dev/null || status=$?
  [ "$status" -ne 0 ] || fail "accepted: $*"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "not one line for $*: $(cat "$work/err")"
  grep -q -- "$pattern" "$work/err" || fail "message for $*: $(cat "$work/err")"
}

img="$out/a.img"
rec=(--format raw --frames 3)
# Every command finds its image the same way: a whole image, or one carried in any file (an
# image with a byte after it is carried at offset 0, and taken).
expect_error "missing.img: cannot open: No such file or directory" record "$in/missing.img" -o "$out/a.rgb" "${rec[@]}"
# A folder is taken as an intro's sources.
expect_error "folder: no intro.toml in this folder" record "$in/folder" -o "$out/a.rgb" "${rec[@]}"
expect_error "empty: no content image in this file (0 bytes)" record "$in/empty" -o "$out/a.rgb" "${rec[@]}"
expect_error "short.img: the content image at offset 0 is cut short: its last 1 byte is missing" \
  record "$in/short.img" -o "$out/a.rgb" "${rec[@]}"
if [ "$(id -u)" -ne 0 ]; then
  expect_error "unreadable.img: cannot open: Permission denied" record "$in/unreadable.img" -o "$out/a.rgb" "${rec[@]}"
fi
expect_error "missing.img: cannot open: No such file or directory" extract "$in/missing.img" -o "$img"
expect_error "folder: no intro.toml in this folder" extract "$in/folder" -o "$img"
expect_error "empty: no content image in this file (0 bytes)" extract "$in/empty" -o "$img"
expect_error "short.img: the content image at offset 0 is cut short: its last 1 byte is missing" extract "$in/short.img" -o "$img"
expect_error "truncated-bundle: the content image at offset [0-9]* is cut short" extract "$in/truncated-bundle" -o "$img"
expect_error "truncated-bundle: the content image at offset [0-9]* is cut short" bundle "$in/truncated-bundle" -o "$out/b"
expect_error "truncated-bundle: the content image at offset [0-9]* is cut short" play "$in/truncated-bundle"
expect_error "empty: no content image" play "$in/empty"
expect_error "folder: no intro.toml in this folder" play "$in/folder"
# Source folders.
expect_error "picture.png: must be 320x200 pixels, found 319x200" pack "$in/small-picture" -o "$img"
expect_error "font.png: pixel 0,0 is #[0-9a-f]*, a colour .*/grey-font/palette.gpl does not hold" pack "$in/grey-font" -o "$img"
expect_error "picture.png: holds more than 256 colours (pixel [0-9]*,[0-9]*): save it as a palette PNG" \
  pack "$in/true-colour-picture" -o "$img"
expect_error "picture.png: not a readable PNG (Read Error)" pack "$in/corrupt-picture" -o "$img"
expect_error "picture.png: not a readable PNG (Not a PNG file)" pack "$in/garbage-picture" -o "$img"
expect_error "intro.toml:[0-9]*:[0-9]*: .*speling" pack "$in/unknown-key" -o "$img"
expect_error "intro.toml:[0-9]*:[0-9]*: .*sped" pack "$in/unknown-section-key" -o "$img"
expect_error "intro.toml:[0-9]*:[0-9]*: .*speed must be" pack "$in/wrong-type" -o "$img"
expect_error "intro.toml:[0-9]*:[0-9]*: " pack "$in/bad-toml" -o "$img"
expect_error "script.txt:[0-9]*:[0-9]*: .*sideways" pack "$in/unknown-tag" -o "$img"
expect_error "no intro.toml in this folder" pack "$in/folder" -o "$img"
[ -z "$(ls -A "$out")" ] || fail "files left: $(ls -A "$out")"

# Output paths in a missing folder.
expect_error "missing/a.img: cannot create" pack "$in/src" -o "$out/missing/a.img"
expect_error "missing/a.img: cannot create" extract "$in/bundle" -o "$out/missing/a.img"
expect_error "missing/b: cannot create" bundle "$in/good.img" -o "$out/missing/b"
expect_error "missing/a.rgb: cannot create" record "$in/good.img" -o "$out/missing/a.rgb" "${rec[@]}"
[ -z "$(ls -A "$out")" ] || fail "files left: $(ls -A "$out")"
echo "bad input: all cases passed"
