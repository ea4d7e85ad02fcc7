#!/usr/bin/env bash
# Archives as inputs, made here the way releases were packed (zip, 7z, tar.gz, lha): the one
# intro inside, ARCHIVE:PATH, two intros, none, nested, truncated, a member path leading out;
# scan --json read back with jq; a batch recording with a bad input among good ones.
set -euo pipefail
retrace=$(realpath "$1")
# shellcheck source=play_fixture.bash
source "$(dirname "$0")/play_fixture.bash"
need zip 7z lha tar jq
test_work=$(mktemp -d)
cd "$test_work"
make_test_image test.img

# one_error PATTERN ARGS...: fails (non-zero) with one line on standard error holding PATTERN.
one_error() {
  local pattern=$1 status=0
  shift
  "$retrace" "$@" >/dev/null 2>err </dev/null || status=$?
  [ "$status" -ne 0 ] || fail "accepted: $*"
  [ "$(wc -l <err)" -eq 1 ] || fail "not one line for $*: $(cat err)"
  grep -q -- "$pattern" err || fail "message for $*: $(cat err)"
}

# A release: a DOS program carrying the intro at an odd offset, and a text beside it.
mkdir rel
{ head -c 4321 /dev/urandom; cat test.img; head -c 777 /dev/urandom; } >rel/INTRO.EXE
echo "greetings" >rel/FILE_ID.DIZ
(cd rel && zip -q ../RELEASE.ZIP INTRO.EXE FILE_ID.DIZ && 7z a -bd -bso0 ../release.7z INTRO.EXE FILE_ID.DIZ &&
  tar czf ../release.tar.gz INTRO.EXE FILE_ID.DIZ && lha -aq ../RELEASE.LZH INTRO.EXE FILE_ID.DIZ)
for archive in RELEASE.ZIP release.7z release.tar.gz RELEASE.LZH; do
  "$retrace" extract "$archive" -o out.img >msg
  cmp -s out.img test.img || fail "$archive: not the intro inside"
  grep -qF "$archive:INTRO.EXE: content image at offset 4321 of 164195 bytes" msg || fail "$archive: $(cat msg)"
  "$retrace" extract "$archive:intro.exe" -o out.img >/dev/null || fail "$archive:intro.exe"
done

# Without libarchive (loaded when an input is first looked into) a DOS program still opens, and
# each kind of archive says, in one line, what it is and what to install.
RETRACE_HIDE_LIBRARIES=archive "$retrace" extract rel/INTRO.EXE -o out.img >/dev/null || fail "INTRO.EXE without libarchive"
cmp -s out.img test.img || fail "INTRO.EXE without libarchive: not the intro"
for case in "RELEASE.ZIP|a ZIP archive" "release.7z|a 7-Zip archive" "release.tar.gz|gzip data" "RELEASE.LZH|an LHA archive"; do
  RETRACE_HIDE_LIBRARIES=archive one_error "${case%%|*}: ${case#*|}, and reading archives needs libarchive, which cannot be loaded (.*): install the Debian package libarchive13" info "${case%%|*}"
done

# 7-Zip: an encrypted member is passed over with a note, the plain one still opens; an archive
# whose list of members is encrypted says so, not "corrupt".
head -c 5000 /dev/urandom >secret.bin
(cd rel && 7z a -bd -bso0 ../mix.7z INTRO.EXE) && 7z a -bd -bso0 -psecret mix.7z secret.bin
"$retrace" extract mix.7z:INTRO.EXE -o out.img >/dev/null || fail "mix.7z:INTRO.EXE beside an encrypted member"
cmp -s out.img test.img || fail "mix.7z:INTRO.EXE is not the intro"
"$retrace" extract mix.7z -o out.img >/dev/null 2>err || fail "mix.7z: $(cat err)"
7z a -bd -bso0 -psecret -mhe=on hidden.7z rel/INTRO.EXE
one_error "hidden.7z: an encrypted archive (its list of members too): cannot be read" info hidden.7z

# A name as stored wins over the same name in another case.
mkdir dup
cp test.img dup/x.img
cp OTHER.IMG dup/X.IMG 2>/dev/null || { cp test.img dup/X.IMG; printf '\x05' | dd of=dup/X.IMG bs=1 seek=95097 conv=notrunc status=none; }
(cd dup && zip -q ../DUP.ZIP x.img X.IMG)
"$retrace" extract DUP.ZIP:X.IMG -o out.img >/dev/null && cmp -s out.img dup/X.IMG || fail "DUP.ZIP:X.IMG is not that member"
"$retrace" extract DUP.ZIP:x.img -o out.img >/dev/null && cmp -s out.img dup/x.img || fail "DUP.ZIP:x.img is not that member"

# Two intros: the error lists them and says how to choose.
cp test.img OTHER.IMG
printf '\x05' | dd of=OTHER.IMG bs=1 seek=95097 conv=notrunc status=none
zip -q TWO.ZIP rel/INTRO.EXE OTHER.IMG
one_error "TWO.ZIP: 2 content images inside: TWO.ZIP:rel/INTRO.EXE, TWO.ZIP:OTHER.IMG; name one as TWO.ZIP:PATH" info TWO.ZIP
"$retrace" extract TWO.ZIP:OTHER.IMG -o out.img >/dev/null
cmp -s out.img OTHER.IMG || fail "TWO.ZIP:OTHER.IMG is not that member's intro"
one_error "TWO.ZIP: no member NOPE.EXE in this archive; it holds rel/INTRO.EXE, OTHER.IMG" info TWO.ZIP:NOPE.EXE

# None, nested, truncated.
zip -q NONE.ZIP rel/FILE_ID.DIZ
one_error "NONE.ZIP: no content image in this archive" check NONE.ZIP
zip -q OUTER.ZIP RELEASE.ZIP rel/FILE_ID.DIZ
"$retrace" info OUTER.ZIP | head -1 | grep -qF "OUTER.ZIP:RELEASE.ZIP:INTRO.EXE: content image at offset 4321" ||
  fail "nested: $("$retrace" info OUTER.ZIP 2>&1 | head -1)"
"$retrace" check OUTER.ZIP:RELEASE.ZIP:INTRO.EXE >/dev/null || fail "OUTER.ZIP:RELEASE.ZIP:INTRO.EXE"
head -c 3000 release.7z >CUT.7Z
head -c $(($(stat -c %s RELEASE.LZH) / 2)) RELEASE.LZH >CUT.LZH
one_error "CUT.7Z: truncated or corrupt archive" info CUT.7Z
one_error "CUT.LZH:INTRO.EXE: truncated or corrupt archive" info CUT.LZH
zip -q -P secret LOCKED.ZIP rel/INTRO.EXE
one_error "LOCKED.ZIP: no content image in this archive; passed over: LOCKED.ZIP:rel/INTRO.EXE: encrypted: skipped" \
  info LOCKED.ZIP

# A member whose path leads out of any folder it would be unpacked into.
mkdir -p deep/er
cp rel/INTRO.EXE EVIL.EXE
(cd deep/er && tar czPf ../../TRAVERSE.TGZ ../../EVIL.EXE)
tar tzPf TRAVERSE.TGZ | grep -qx '../../EVIL.EXE' || fail "tar did not keep the ../ path"
rm EVIL.EXE

# Batch: good inputs, one without an intro; each output in out/, named by {name}.
status=0
"$retrace" record -j 2 --frames 3 -o 'out/{name}.gif' test.img RELEASE.ZIP NONE.ZIP 'TRAVERSE.TGZ:../../EVIL.EXE' \
  release.7z:INTRO.EXE >batch.out 2>batch.err || status=$?
[ "$status" -eq 1 ] || fail "batch with a failure: exit $status"
[ "$(wc -l <batch.err)" -eq 1 ] && grep -qF "NONE.ZIP: no content image in this archive" batch.err ||
  fail "batch errors: $(cat batch.err)"
grep -qF "4 of 5 written, 1 failed" batch.out || fail "batch summary: $(cat batch.out)"
[ "$(grep -c ' -> out/' batch.out)" -eq 4 ] || fail "batch lines: $(cat batch.out)"
for name in test RELEASE EVIL INTRO; do
  [ "$(head -c 6 "out/$name.gif")" = GIF89a ] || fail "out/$name.gif: $(ls out)"
done
[ "$(find . -name 'EVIL*' -not -path './out/*' | wc -l)" -eq 0 ] || fail "a file written outside out/"
one_error "several inputs need an output name with {name}" shot --frame 0 -o one.png test.img RELEASE.ZIP
one_error "is the output of an earlier input too" shot -j 1 --frame 0 -o 'shots/{name}.png' RELEASE.ZIP RELEASE.ZIP

# scan: every intro in a folder of archives, as JSON Lines.
mkdir shelf
cp RELEASE.ZIP release.7z TWO.ZIP NONE.ZIP OUTER.ZIP CUT.7Z shelf/
status=0
"$retrace" scan --json shelf >scan.json 2>/dev/null || status=$?
[ "$status" -eq 1 ] || fail "scan with an unreadable archive: exit $status"
jq -e -s '
  ([.[] | select(.kind == "image")] | length == 5) and
  ([.[] | select(.kind == "image" and .file == "shelf/release.7z")][0] |
    .member == "INTRO.EXE" and .offset == 4321 and .carrierSize == 164195 and .ok == true and
    .effects.intro == "instant" and (.glyphWidth | type) == "number" and (.firstWords | type) == "string") and
  ([.[] | select(.kind == "image")] | map(.input) | index("shelf/OUTER.ZIP:RELEASE.ZIP:INTRO.EXE") != null) and
  ([.[] | select(.kind == "error")] | length == 1 and (.[0].file == "shelf/CUT.7Z")) and
  (.[-1] | .kind == "summary" and .files == 6 and .archives == 5 and .images == 5 and .errors == 1)
' scan.json >/dev/null || fail "scan --json: $(cat scan.json)"
"$retrace" scan shelf/RELEASE.ZIP >scan.txt 2>/dev/null
grep -qF 'shelf/RELEASE.ZIP:INTRO.EXE @4321: ok, start none, intro instant' scan.txt || fail "scan: $(cat scan.txt)"

# info --json and check --json: the documented fields, for an archive member and a broken image.
"$retrace" info --json RELEASE.ZIP | jq -e '
  .input == "RELEASE.ZIP:INTRO.EXE" and .member == "INTRO.EXE" and .offset == 4321 and .ok == true and
  .introEffect == 1 and .effects.outro == "none" and (.script.text | type) == "string" and
  (.endScreenRows[0] | startswith("RETRACE END"))' >/dev/null || fail "info --json: $("$retrace" info --json RELEASE.ZIP)"
cp test.img narrow.img
printf '\x00\x00' | dd of=narrow.img bs=1 seek=$((64000 + 0x5529)) conv=notrunc status=none  # glyphWidth 0
status=0
"$retrace" check --json narrow.img >check.json || status=$?
[ "$status" -eq 1 ] || fail "check --json of a broken image: exit $status"
jq -e '.input == "narrow.img" and .ok == false and
  (.findings | map(select(.where == "glyphWidth" and .value == "0" and .limit == "1..255" and .scriptByte == null))
   | length == 1)' check.json >/dev/null || fail "check --json: $(cat check.json)"
"$retrace" check --json test.img | jq -e '.ok == true and .findings == []' >/dev/null || fail "check --json of a good image"

# play takes an archive.
shows() { [[ $(pane -e | sed -n 8p) == *$'\e[38;2;'"$1"'m'* ]]; }
start_tmux "env -u DISPLAY -u WAYLAND_DISPLAY '$retrace' play '$test_work/RELEASE.ZIP'"
wait_for 15 shows "255;0;0" || fail "play does not play the intro inside an archive: $(pane | head -3)"
echo "archives: ok"
