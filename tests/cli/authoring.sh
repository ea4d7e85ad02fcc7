#!/usr/bin/env bash
# The authoring commands as a user runs them: pack a hand-written folder, info, check,
# unpack and pack again, extract from a file that carries the image, and their errors.
set -euo pipefail
retrace="$1"
here=$(cd "$(dirname "$0")" && pwd)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The built-in intro's font sheet, taken from the program that carries it.
"$retrace" extract "$retrace" -o builtin.bin > /dev/null
"$retrace" unpack builtin.bin builtin
mkdir src
cp builtin/font.png builtin/picture.png src/
cat > src/intro.toml <<'TOML'
[effects]
intro = "fade-in"
[font]
width = 32
height = 32
first = " "
[scroll]
speed = 1
row = 160
TOML
printf 'HELLO FROM A HAND-WRITTEN INTRO {cycle 1 5 0}{pause 10}{drop}{restart}\n' > src/script.txt
printf '{white on blue}The end \xe2\x98\xba\n' > src/endscreen.txt

"$retrace" pack src -o intro.bin 2> pack.err || fail "pack failed: $(cat pack.err)"
[ "$(stat -c %s intro.bin)" = 159097 ] || fail "packed image has the wrong size"
[ ! -s pack.err ] || fail "pack warned about a valid intro: $(cat pack.err)"

"$retrace" check intro.bin > check.out || fail "check rejected a valid intro: $(cat check.out)"
"$retrace" info intro.bin > info.out
grep -q "2 fade in" info.out || fail "info does not name the intro effect"
grep -q "The end ☺$" info.out || fail "info does not show the end screen, its face (01h) last"

"$retrace" unpack intro.bin again
for f in intro.toml picture.png font.png script.txt endscreen.txt; do
  [ -f "again/$f" ] || fail "unpack wrote no $f"
done
"$retrace" pack again -o again.bin
cmp -s intro.bin again.bin || fail "pack(unpack(x)) differs from x"

# Every command that shows an intro takes its sources as well, packed in memory.
"$retrace" shot src --frame 400 -o from-src.png
"$retrace" shot intro.bin --frame 400 -o from-image.png
cmp -s from-src.png from-image.png || fail "shot of the sources differs from shot of the image"
"$retrace" record src --frames 40 -o from-src.rgb
"$retrace" record intro.bin --frames 40 -o from-image.rgb
cmp -s from-src.rgb from-image.rgb || fail "record of the sources differs from record of the image"
"$retrace" info src | grep -q "2 fade in" || fail "info does not read sources"
"$retrace" check src > /dev/null || fail "check rejected valid sources"
printf 'HELLO {cylce 1 2 3}{restart}\n' > bad-script.txt
mkdir bad && cp src/intro.toml bad/ && cp bad-script.txt bad/script.txt
for cmd in "play" "play --terminal" "info" "shot --frame 1 -o x.png" "record --frames 1 -o x.rgb"; do
  # shellcheck disable=SC2086
  if "$retrace" $cmd bad 2> err.out < /dev/null; then fail "$cmd took broken sources"; fi
  grep -q "^retrace: bad/script.txt:1:8: unknown tag {cylce}" err.out || fail "$cmd: $(cat err.out)"
done

# An image carried after other bytes, as in a program file, and followed by more.
head -c 4321 /dev/urandom > carrier.exe
cat intro.bin >> carrier.exe
head -c 777 /dev/urandom >> carrier.exe
"$retrace" extract carrier.exe -o found.bin > extract.out
cmp -s intro.bin found.bin || fail "extract found other bytes"
grep -q "offset 4321" extract.out || fail "extract does not say where it found the image"
"$retrace" check carrier.exe > /dev/null || fail "check does not read a carrying file"
"$retrace" info carrier.exe | grep -q "offset 4321" || fail "info does not read a carrying file"

# Sources that break a limit are not packed: the place in the sources' terms, exit 1, no file.
printf 'NO RESTART HERE\n' > src/script.txt
if "$retrace" pack src -o broken.bin 2> pack.err; then fail "pack wrote sources that break a limit"; fi
[ ! -e broken.bin ] || fail "a refused pack left an output file"
grep -q "^retrace: src/intro.toml: the script: reading passes byte 3999 without a {restart}" pack.err || fail "pack error: $(cat pack.err)"
"$retrace" pack src -o broken.bin --keep-broken-limits 2> pack.err || fail "pack --keep-broken-limits failed"
grep -q "warning: kept as asked: src/intro.toml: the script" pack.err || fail "kept limit not warned: $(cat pack.err)"
set +e
"$retrace" check broken.bin > check.out
rc=$?
set -e
[ "$rc" = 1 ] || fail "check exit code $rc for a broken intro"
[ "$(wc -l < check.out)" = 1 ] || fail "check printed $(wc -l < check.out) lines for one breach"
grep -q "^broken.bin: scrollScript: " check.out || fail "check line: $(cat check.out)"
# An image that already breaks a limit comes back byte for byte through its sources.
"$retrace" unpack broken.bin broken
grep -q "^keep-broken-limits = true" broken/intro.toml || fail "unpack did not mark the broken image's sources"
"$retrace" pack broken -o broken2.bin 2> /dev/null
cmp -s broken.bin broken2.bin || fail "pack(unpack(x)) differs from x for an image that breaks a limit"

# A breach in the script: named by its place in script.txt, in the notation's words.
printf 'AB\nC{faster 40}D{slower 40}{restart}\n' > src/script.txt
if "$retrace" pack src -o fast.bin 2> pack.err; then fail "pack wrote a script that breaks a limit"; fi
grep -q "^retrace: src/script.txt:2:2: {faster}: the scroll speed becomes 33 (limit: 0..\[font\] width (32)" pack.err \
  || fail "pack error: $(cat pack.err)"
if "$retrace" check src > check.out; then fail "check passed a source folder with a breach"; fi
grep -q "^src/script.txt:2:2: {faster}" check.out || fail "check of a folder: $(cat check.out)"

# What would show wrong is a warning of pack and a finding of check.
printf 'HELLO~{restart}\n' > src/script.txt
"$retrace" pack src -o warned.bin 2> pack.err || fail "pack refused sources that only show wrong"
grep -q '^retrace: warning: src/script.txt:1:6: "~" has no glyph in src/font.png' pack.err || fail "pack warning: $(cat pack.err)"
# check keeps exit 0 for a warning (every limit is kept), and --strict fails on it.
"$retrace" check src > check.out || fail "check failed sources that only show wrong: $(cat check.out)"
grep -q '^warning: src/script.txt:1:6: "~" has no glyph in src/font.png' check.out || fail "check warning: $(cat check.out)"
grep -q '^src: every limit kept, 1 warning$' check.out || fail "check summary: $(cat check.out)"
if "$retrace" check --strict src > /dev/null; then fail "check --strict passed a warning"; fi
"$retrace" check --json src | jq -e '.ok == true and .findings == [] and (.warnings | length) == 1' >/dev/null ||
  fail "check --json of a warning: $("$retrace" check --json src)"

# The band reaching below row 199 keeps every limit (its rows there are written, not seen): a
# warning, with exit 0 (1 with --strict), in check and in info.
# shellcheck source=record_fixture.bash
source "$here/record_fixture.bash"
make_record_image below.img
poke below.img 85799 18 00  # glyph height 24
poke below.img 86315 40 dd  # band at row 177: rows 177..200
"$retrace" check below.img > check.out || fail "check failed an image whose band reaches below the screen: $(cat check.out)"
grep -q "^warning: below.img: bandScreenOffset: the band covers screen rows 177..200: the screen ends at row 199" check.out ||
  fail "band below: $(cat check.out)"
if "$retrace" check --strict below.img > /dev/null; then fail "check --strict passed a warning"; fi
"$retrace" info below.img | grep -q "^limits *all kept, 1 warning: see retrace check$" || fail "info: $("$retrace" info below.img | grep limits)"

# unpack does not write over sources unasked.
printf 'HELLO{restart}\n' > src/script.txt
if "$retrace" unpack intro.bin src 2> err.out; then fail "unpack wrote into a folder of sources"; fi
grep -q "src: the folder is not empty" err.out || fail "unpack error: $(cat err.out)"
grep -q "HELLO" src/script.txt || fail "a refused unpack changed the sources"
"$retrace" unpack intro.bin src --force || fail "unpack --force failed"

# Errors: one line, the file, line and column, non-zero exit, nothing written.
printf 'HELLO {cylce 1 2 3}{restart}\n' > src/script.txt
set +e
"$retrace" pack src -o bad.bin 2> err.out
rc=$?
set -e
[ "$rc" != 0 ] || fail "pack accepted an unknown tag"
[ "$(wc -l < err.out)" = 1 ] || fail "error is not one line: $(cat err.out)"
grep -q "src/script.txt:1:8: unknown tag {cylce}" err.out || fail "error names no place: $(cat err.out)"
[ ! -e bad.bin ] || fail "a failed pack left an output file"
head -c 1000 /dev/urandom > small.bin
if "$retrace" extract small.bin -o x.bin 2> err.out; then fail "extract found an image in random bytes"; fi
grep -q "no content image" err.out || fail "extract error: $(cat err.out)"
echo "authoring commands: ok"
