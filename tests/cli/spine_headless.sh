#!/usr/bin/env bash
# Headless runs from the command line: image size checks, raw and PNG frames, determinism.
set -euo pipefail
retrace=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A file that holds no image is refused with the exact reason and a non-zero exit.
head -c 159096 /dev/zero >"$work/short.img"
if "$retrace" record "$work/short.img" -o "$work/x.rgb" --frames 1 2>"$work/err"; then fail "short image accepted"; fi
grep -q "short.img: no content image in this file (159096 bytes)" "$work/err" || fail "message: $(cat "$work/err")"
[ ! -e "$work/x.rgb" ] || fail "output written for a bad image"
if "$retrace" record "$work/missing.img" -o "$work/x.rgb" --frames 1 2>"$work/err"; then fail "missing file accepted"; fi
grep -q "missing.img" "$work/err" || fail "message: $(cat "$work/err")"

# An all-zero image of the right size runs (nothing in it can hang or crash the player).
head -c 159097 /dev/zero >"$work/zero.img"
"$retrace" record "$work/zero.img" -o "$work/zero.rgb" --frames 30 >/dev/null
[ "$(stat -c %s "$work/zero.rgb")" -eq $((30 * 640 * 400 * 3)) ] || fail "raw size"

# The same input gives the same bytes.
"$retrace" record "$work/zero.img" -o "$work/zero2.rgb" --frames 30 >/dev/null
cmp -s "$work/zero.rgb" "$work/zero2.rgb" || fail "raw output differs between runs"

# A PNG folder holds one file a frame, numbered from 0.
"$retrace" record "$work/zero.img" -o "$work/png/" --frames 3 >/dev/null
[ -f "$work/png/frame-000000.png" ] && [ -f "$work/png/frame-000002.png" ] && [ ! -e "$work/png/frame-000003.png" ] \
  || fail "png frames: $(ls "$work/png")"

# Keys that never end the show, and no frame count: refused (without options, a recording
# ends with an automatic Esc after one pass of the script).
if "$retrace" record "$work/zero.img" -o "$work/y.rgb" --keys space@3 2>"$work/err"; then fail "endless record accepted"; fi
[ ! -e "$work/y.rgb" ] || fail "output written for an endless record"
grep -q -- "--frames" "$work/err" || fail "message: $(cat "$work/err")"
if "$retrace" record "$work/zero.img" -o "$work/y.rgb" --keys 'nokey@3' 2>"$work/err"; then fail "bad key accepted"; fi
grep -q "unknown key 'nokey'" "$work/err" || fail "message: $(cat "$work/err")"
echo "spine_headless: ok"
