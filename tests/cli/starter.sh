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
for f in intro.toml picture.png font.png script.txt endscreen.txt; do
  [ -f "mine/$f" ] || fail "new wrote no $f"
done
"$retrace" check mine > check.out || fail "the starter breaks a limit: $(cat check.out)"
"$retrace" pack mine -o mine.bin 2> pack.err || fail "the starter does not pack: $(cat pack.err)"
[ ! -s pack.err ] || fail "pack warned about the starter: $(cat pack.err)"
"$retrace" info mine | grep -q "WELCOME TO YOUR NEW INTRO" || fail "info shows no starter script"
grep -q "^row = 180 .*usual 180" mine/intro.toml || fail "intro.toml does not give the usual values"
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
