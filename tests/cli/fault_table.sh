#!/usr/bin/env bash
# What a careful user can do wrong, one case a line: each fails with one line on standard error
# and a documented status (1 failed, 2 the command line is wrong), and leaves its folder as it
# was: the input, any earlier output (mode included), no temporary file. Then the rules that
# make those cases sound, where a run succeeds: links followed, folders swapped whole, modes
# kept, leftovers of a killed run removed.
set -euo pipefail
retrace=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=record_fixture.bash
source "$here/record_fixture.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

t="$work/t"  # where every case runs
mkdir "$t"
make_record_image "$t/show.img"
"$retrace" unpack "$t/show.img" "$t/src" >/dev/null
cp -r "$t/src" "$t/src-fifo"
rm "$t/src-fifo/picture.png"
mkfifo "$t/src-fifo/picture.png"
cp -r "$t/src" "$t/src-zero"
ln -sf /dev/zero "$t/src-zero/script.txt"
echo old >"$t/old.rgb"
chmod 600 "$t/old.rgb"
mkdir "$t/folder" "$t/frames" "$t/sources" "$t/mixed"
echo old >"$t/frames/frame-000000.png"
echo mine >"$t/mixed/notes.txt"
cp "$t/src/"* "$t/sources/"
echo mine >"$t/sources/notes.txt"
mkdir "$t/folder-font" "$t/folder-font/font.png"
echo mine >"$t/folder-font/font.png/work.txt"
ln -s loop "$t/loop"
ln -s loop2.rgb "$t/loop.rgb"
ln -s loop.rgb "$t/loop2.rgb"
ln -s show.img "$t/show-link.png"
ln -s nowhere "$t/dangling"
printf 'esc@5\n  bogus@7\n' >"$t/keys-bad.txt"
printf 'esc@5,\0x@3' >"$t/keys-nul.txt"
head -c 17000000 < <(yes 'esc@1') >"$t/keys-big.txt"
mkdir "$work/dup"
cp "$t/show.img" "$work/dup/x.img"
cp "$t/show.img" "$work/dup/X.IMG"
(cd "$work/dup" && zip -q "$t/dup.zip" x.img X.IMG)
: >"$t/empty"
mkfifo "$t/pipe.mp4" "$t/pipe.apng"
printf 'x' >"$t/$(printf 'new\nline.img')"
mkdir "$work/poly"
cp "$t/show.img" "$work/poly/in.img"
printf '\x07' | dd of="$work/poly/in.img" bs=1 seek=95097 conv=notrunc status=none
(cd "$work/poly" && zip -q poly.zip in.img)
cat "$t/show.img" "$work/poly/poly.zip" >"$t/poly.bin"
mkdir "$t/site" "$t/site-in"
echo '<h1>mine</h1>' >"$t/site/index.html"
{ head -c 3000 /dev/zero; cat "$t/show.img"; } >"$t/site-in/intro.img"

# Everything in the folder: names, kinds, modes, sizes, link targets and contents.
snapshot() {
  (cd "$t" && find . -printf '%p %y %m %s %l\n' | sort && find . -type f -exec md5sum {} + | sort)
}

# STATUS | PATTERN (in the one line; empty: standard error is itself unwritable) | ARGUMENTS
cases=$(cat <<'EOF'
2 | --hold: 'nan' is not a number                | record show.img -o w.rgb --hold nan
2 | --seconds: 'nan' is not a number             | record show.img -o w.rgb --seconds nan
2 | --seconds: 'inf' is not a number             | record show.img -o w.rgb --seconds inf
2 | --seconds: -1 is less than the least, 0      | record show.img -o w.rgb --seconds -1
2 | --frames: '-1' is not a whole number         | record show.img -o w.rgb --frames -1
2 | --frames: 18446744073709551616 is more than  | record show.img -o w.rgb --frames 18446744073709551616
2 | --frames: 4000000000 is more than the most, 6055430 | record show.img -o w.rgb --frames 4000000000
2 | --frame: '-1' is not a whole number          | shot show.img --frame -1 -o s.png
2 | --frame: '1e3' is not a whole number         | shot show.img --frame 1e3 -o s.png
2 | --passes: 0 is less than the least, 1        | record show.img -o w.rgb --passes 0
2 | --scale: 5 is more than the most, 4          | record show.img -o w.gif --scale 5
2 | IMAGE: an empty name                         | record '' -o w.rgb
2 | --output: an empty name                      | record show.img -o ''
2 | FOLDER: an empty name                        | unpack show.img ''
2 | --frame N (or --thumbnail SIZE) is required  | shot show.img -o s.png
2 | 4 is less than the least, 16                 | shot show.img --thumbnail 4 -o s.png
2 | --bogus                                      | info show.img --bogus
2 | FOLDER: an empty name                        | new ''
1 | src-fifo/picture.png: not a plain file (a pipe, device or folder): a source is a file | pack src-fifo -o w.img
1 | src-zero/script.txt: not a plain file (a pipe, device or folder): a source is a file | pack src-zero -o w.img
1 | dup.zip: 2 members fit the name x.IMG: x.img, X.IMG; not one to choose | info dup.zip:x.IMG
1 | poly.bin: 2 content images inside: poly.bin:in.img, poly.bin:@0 (stored plainly); name one as poly.bin:PATH or poly.bin:@OFFSET | info poly.bin
1 | poly.bin: no member @1 in this archive       | info poly.bin:@1
2 | --output: w.webp: no recording format ends in '.webp' | record show.img -o w.webp
2 | --output: w.avi: no recording format ends in '.avi' | record show.img -o w.avi
2 | --record: w.webp: no recording format ends in '.webp' | play show.img --record w.webp
2 | --output: out/{name}.webp: no recording format | record show.img show.img -o 'out/{name}.webp'
1 | keys-bad.txt:2:3: 'bogus@7': unknown key 'bogus' | record show.img --keys-file keys-bad.txt -o w.rgb
1 | keys-nul.txt:1:7: byte 00h is not part of the key notation | record show.img --keys-file keys-nul.txt -o w.rgb
1 | keys-big.txt: 17000000 bytes: a key file holds at most 16 MiB | shot show.img --keys-file keys-big.txt --frame 1 -o s.png
1 | dangling: a link to nowhere, which does not exist | new dangling
1 | show.img: exists and is not a folder         | new show.img
1 | show.img: is the input show.img              | record show.img -o show.img --frames 3 --format raw
1 | show-link.png: is the input show.img         | shot show.img --frame 3 -o show-link.png
1 | src/intro.toml: is the input                 | pack src -o src/intro.toml
1 | show.img: is the input                       | extract show.img -o show.img
1 | show.img: is the input                       | bundle show.img -o show.img
1 | show.img: is the input                       | web show.img -o show.img
2 | IMAGE: an empty name                         | web '' -o page.html
1 | site/index.html: a file retrace did not write | web show.img -o site/
1 | site-in/intro.img: is the input              | web site-in/intro.img -o site-in/
1 | one.html: a collection makes a site of many pages: give a folder (-o one.html/) | web show.img show.img -o one.html
1 | site: a folder that holds no collection site of retrace's | web show.img show.img -o site
1 | loop.rgb: cannot write: Too many levels of symbolic links | record show.img -o loop.rgb --frames 3
1 | loop: cannot write: Too many levels of symbolic links     | shot show.img --frame 3 -o loop
1 | loop: cannot write: Too many levels of symbolic links     | extract show.img -o loop
1 | folder: is a folder                          | record show.img -o folder --format gif
1 | folder: is a folder                          | extract show.img -o folder
1 | mixed: holds notes.txt, which retrace did not write | record show.img -o mixed --format png
1 | sources: holds notes.txt, which retrace did not write | unpack show.img sources --force
1 | folder-font: holds font.png, which retrace did not write | unpack show.img folder-font --force
1 | write failed: File too large                | record show.img -o frames/ --frames 40 @small-disk
1 | old.rgb: write failed: File too large        | record show.img -o old.rgb @small-disk
1 | needs a file it can seek in                  | record show.img -o pipe.mp4
1 | needs a file it can seek in                  | record show.img -o pipe.apng
1 | /dev/zero: too large: more than 512 MiB | record /dev/zero -o w.rgb
1 | empty: not a content image                   |  extract empty -o w.img 2>/dev/full
1 | new\nline.img: no content image in this file | record "$(printf 'new\nline.img')" -o w.rgb
1 | 'sc:E0FF' is not a make code                 | record show.img -o w.rgb --keys sc:E0FF@3
1 | 'sc:00' is not a make code                   | record show.img -o w.rgb --keys sc:00@3
1 | standard output: write failed: No space left on device | check show.img >/dev/full
1 | standard output: write failed: No space left on device | info show.img >/dev/full
1 | standard output: write failed: Bad file descriptor     | info show.img >&-
1 | standard output: write failed: No space left on device | --help >/dev/full
2 | --from: abc: give a frame (a number) or script.txt:LINE | play show.img --from abc
2 | --from: 252000: at most frame 251999 (an hour) | play show.img --from 252000
1 | --from script.txt:3: a line of the script needs a source folder | play show.img --from script.txt:3
1 | --poster-frame 99999: the recording has | web show.img -o poster.html --poster-frame 99999
EOF
)

# A case whose last word is "@small-disk" runs under a file size limit of 1 KiB (a disk that
# fills part way).
while IFS='|' read -r status pattern args; do
  status=${status// /}
  pattern=$(echo "$pattern" | sed 's/^ *//; s/ *$//')
  limit=""
  if [[ $args == *"@small-disk" ]]; then
    args=${args%@small-disk}
    limit="trap '' XFSZ; ulimit -f 1;"
  fi
  before=$(snapshot)
  set +e
  (cd "$t" && eval "$limit \"\$retrace\" $args") >"$work/out" 2>"$work/err"
  got=$?
  set -e
  [ "$got" -eq "$status" ] || fail "status $got, not $status: $args: $(cat "$work/err")"
  if [ -z "$pattern" ] || [[ $args == *"2>/dev/full"* ]]; then
    [ ! -s "$work/err" ] || fail "wrote past a full standard error: $args"
  else
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "not one line: $args: $(cat "$work/err")"
    grep -qF -- "$pattern" "$work/err" || fail "message for $args: $(cat "$work/err")"
  fi
  [ "$(snapshot)" = "$before" ] || fail "the folder changed: $args: $(diff <(echo "$before") <(snapshot))"
done <<<"$cases"

# A closed standard output is never a file's descriptor: the recording holds only whole frames,
# and the exit text the intro prints there is reported lost.
set +e
"$retrace" record "$t/show.img" -o "$work/closed.rgb" --keys esc@5 -q --exit-text >&- 2>"$work/err"
got=$?
set -e
[ "$got" -eq 1 ] && grep -q "standard output: write failed" "$work/err" || fail "closed stdout: $got $(cat "$work/err")"
[ $(($(stat -c %s "$work/closed.rgb") % (640 * 400 * 3))) -eq 0 ] || fail "closed stdout: the recording holds more"

# In a batch no output is written over an input, another job's as well as its own: each is
# refused with its line, and every input stays as it was.
mkdir "$work/batch"
cp "$t/show.img" "$work/batch/b.img"
(cd "$work/batch" && zip -q a.zip b.img)
before=$(cd "$work/batch" && md5sum a.zip b.img)
set +e
(cd "$work/batch" && "$retrace" record -q --frames 1 -j 1 -o '{name}.img' --format raw a.zip:b.img b.img) >"$work/out" 2>"$work/err"
got=$?
set -e
[ "$got" -eq 1 ] || fail "batch over an input: status $got"
[ "$(cd "$work/batch" && md5sum a.zip b.img)" = "$before" ] || fail "batch over an input: an input was written over"
[ "$(grep -c "b.img: is the input b.img" "$work/err")" -eq 2 ] && grep -q "^retrace: a.zip:b.img: b.img: is the input b.img" "$work/err" || fail "batch over an input: $(cat "$work/err")"

# A name from a template is never standard output: a member named -.img with -o '{name}'
# writes the file "-".
cp "$t/show.img" "$work/batch/-.img"
(cd "$work/batch" && zip -q dash.zip -- -.img && rm -- -.img)
(cd "$work/batch" && "$retrace" record -q --frames 1 -o '{name}' --format raw dash.zip:-.img) >"$work/out" 2>"$work/err" ||
  fail "member -.img: $(cat "$work/err")"
[ "$(stat -c %s "$work/batch/-")" -eq $((640 * 400 * 3)) ] || fail "member -.img: no file named -"
[ "$(wc -c <"$work/out")" -lt 200 ] || fail "member -.img: frames on standard output"

# Links are followed to the file they name, made if missing; the link stays.
ln -s made.rgb "$work/dangling.rgb"
"$retrace" record "$t/show.img" -o "$work/dangling.rgb" --frames 2 -q
[ -L "$work/dangling.rgb" ] && [ -f "$work/made.rgb" ] || fail "a dangling link was not followed"

# unpack never writes through a link planted in its folder: the folder is replaced whole.
mkdir "$work/planted"
echo victim >"$work/victim.txt"
ln -s ../victim.txt "$work/planted/script.txt"
"$retrace" unpack "$t/show.img" "$work/planted" --force >/dev/null
[ "$(cat "$work/victim.txt")" = victim ] || fail "unpack wrote through a planted link"
[ -f "$work/planted/script.txt" ] && [ ! -L "$work/planted/script.txt" ] || fail "planted link kept"

# A shorter recording into a folder of frames leaves none of the longer one's.
"$retrace" record "$t/show.img" -o "$work/frames/" --frames 5 -q
"$retrace" record "$t/show.img" -o "$work/frames/" --frames 3 -q
[ "$(ls "$work/frames" | wc -l)" -eq 3 ] || fail "stale frames: $(ls "$work/frames")"

# A replaced file keeps its mode; a new one takes the umask's. A killed run's temporary goes.
echo old >"$work/kept.rgb"
chmod 640 "$work/kept.rgb"
sleep 0 &
dead=$!
wait "$dead"
: >"$work/.kept.rgb.retrace-$dead-abcdef"
"$retrace" record "$t/show.img" -o "$work/kept.rgb" --frames 2 -q
[ "$(stat -c %a "$work/kept.rgb")" = 640 ] || fail "mode not kept: $(stat -c %a "$work/kept.rgb")"
[ ! -e "$work/.kept.rgb.retrace-$dead-abcdef" ] || fail "a killed run's temporary was left"
(umask 077 && "$retrace" extract "$t/show.img" -o "$work/private.img" >/dev/null)
[ "$(stat -c %a "$work/private.img")" = 600 ] || fail "umask ignored: $(stat -c %a "$work/private.img")"

# An input pipe that nobody writes says, on a terminal, what it waits for.
if command -v script >/dev/null; then
  mkfifo "$work/in.fifo"
  script -qec "timeout 2 '$retrace' info '$work/in.fifo'" /dev/null >"$work/tty" </dev/null || true
  grep -q "waiting for $work/in.fifo" "$work/tty" || fail "a waiting pipe is silent: $(cat -v "$work/tty")"
fi

# A closed terminal (SIGHUP) stops a recording as Ctrl+C does: nothing left behind.
mkdir "$work/hup"
"$retrace" record -o "$work/hup/a.mp4" -q 2>"$work/err" &
pid=$!
# Once it records (its temporary file is there), not while it plans.
for _ in $(seq 300); do
  [ -z "$(ls -A "$work/hup")" ] || break
  sleep 0.1
done
kill -HUP "$pid"
set +e
wait "$pid"
got=$?
set -e
[ "$got" -eq 129 ] || fail "SIGHUP: status $got, not 128 + 1"
grep -q "interrupted" "$work/err" || fail "SIGHUP: $(cat "$work/err")"
[ -z "$(ls -A "$work/hup")" ] || fail "files left after SIGHUP: $(ls -A "$work/hup")"
# scan says what it could not read and exits 1: a folder it may not list (as a user), folders
# nested deeper than it reads (256).
mkdir -p "$work/tree/open" "$work/tree/shut"
cp "$t/show.img" "$work/tree/open/show.img"
chmod 755 "$work" "$work/tree" "$work/tree/open"
chmod 644 "$work/tree/open/show.img"
chmod 000 "$work/tree/shut"
# As root every folder can be listed: run as nobody, where nobody can reach the program.
as_user=()
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null &&
  setpriv --reuid=65534 --regid=65534 --clear-groups "$retrace" --version >/dev/null 2>&1; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
set +e
"${as_user[@]}" "$retrace" scan "$work/tree" >"$work/out" 2>"$work/err"
got=$?
set -e
if [ "${#as_user[@]}" -gt 0 ] || [ "$(id -u)" -ne 0 ]; then
  [ "$got" -eq 1 ] && grep -q "tree/shut: cannot list: Permission denied" "$work/err" ||
    fail "scan of a folder it may not list: status $got: $(cat "$work/err")"
  grep -q "show.img" "$work/out" || fail "scan lost the readable folder: $(cat "$work/out")"
fi
chmod 755 "$work/tree/shut"
deep="$work/deep"
for _ in $(seq 260); do deep="$deep/d"; done
mkdir -p "$deep"
set +e
"$retrace" scan "$work/deep" >"$work/out" 2>"$work/err"
got=$?
set -e
[ "$got" -eq 1 ] && grep -q "folders nested more than 256 deep: not read" "$work/err" ||
  fail "scan of a tree too deep: status $got: $(cat "$work/err")"

# A batch stopped by SIGTERM starts no further intro, names the one it stopped, removes its
# partial output and exits as the signal ends a program.
mkdir "$work/bt"
"$retrace" extract "$retrace" -o "$work/bt/one.img" >/dev/null  # the built-in intro: long enough
cp "$work/bt/one.img" "$work/bt/two.img"
cp "$work/bt/one.img" "$work/bt/three.img"
"$retrace" record -j 1 -o "$work/bt/out/{name}.mp4" "$work/bt/one.img" "$work/bt/two.img" "$work/bt/three.img" \
  >"$work/out" 2>"$work/err" &
pid=$!
deadline=$((SECONDS + 60))
until [ -n "$(ls -A "$work/bt/out" 2>/dev/null)" ]; do
  ((SECONDS < deadline)) || { kill -9 "$pid"; fail "the batch never started recording"; }
  sleep 0.05
done
kill -TERM "$pid"
set +e
wait "$pid"
got=$?
set -e
[ "$got" -eq 143 ] || fail "batch, SIGTERM: status $got: $(cat "$work/err")"
grep -qx "retrace: $work/bt/one.img: interrupted; nothing written" "$work/err" || fail "batch, SIGTERM: $(cat "$work/err")"
grep -qx "0 of 3 written, 1 failed, 2 not started (interrupted)" "$work/out" || fail "batch, SIGTERM: $(cat "$work/out")"
[ -z "$(ls -A "$work/bt/out")" ] || fail "batch, SIGTERM: left $(ls -A "$work/bt/out")"

# A line break in a file's name never breaks a line of scan's: it shows as \n.
mkdir "$work/names"
cp "$t/show.img" "$work/names/$(printf 'two\nlines.img')"
printf '\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03' >"$work/names/$(printf 'bad\nname.gz')"  # a gzip cut short: an error
set +e
"$retrace" scan "$work/names" >"$work/out" 2>"$work/err"
set -e
[ "$(wc -l <"$work/out")" -eq 1 ] && grep -qF 'two\nlines.img' "$work/out" || fail "scan, a line break in a name: $(cat "$work/out")"
grep -c . "$work/err" | grep -qx 2 && grep -qF 'bad\nname.gz: truncated' "$work/err" || fail "scan, a line break in a name: $(cat "$work/err")"

# A file name that is not UTF-8: scan --json gives its bytes in fileHex, which name the file.
mkdir "$work/latin1"
cp "$t/show.img" "$work/latin1/$(printf 'caf\xe9.img')"
hex=$("$retrace" scan --json "$work/latin1" | jq -r 'select(.kind == "image") | .fileHex')
# shellcheck disable=SC2059
[ -f "$(printf "$(sed 's/../\\x&/g' <<<"$hex")")" ] || fail "scan --json: fileHex '$hex' names no file"

# An input that never comes (a pipe no one writes) ends on SIGINT, SIGTERM or SIGHUP at once,
# with the status of a program the signal ended (128 + the signal), leaving nothing: record
# with its one line, other commands as the signal ends them.
mkdir "$work/never"
mkfifo "$work/never/intro.img" "$work/never/keys.txt"
cp "$t/show.img" "$work/never/show.img"
blocked() { grep -q wait_for_partner "/proc/$1/wchan" 2>/dev/null; }
ended() { ! kill -0 "$1" 2>/dev/null; }
while IFS='|' read -r signal want args; do
  signal=$(xargs <<<"$signal")
  want=$(xargs <<<"$want")
  (cd "$work/never" && exec env --default-signal=INT "$retrace" $args) >/dev/null 2>"$work/err" &
  pid=$!
  deadline=$((SECONDS + 30))
  until blocked "$pid"; do
    ((SECONDS < deadline)) || fail "$args: never waited on the pipe"
    sleep 0.05
  done
  kill -s "$signal" "$pid"
  deadline=$((SECONDS + 5))
  until ended "$pid"; do
    ((SECONDS < deadline)) || { kill -9 "$pid"; fail "$args: still waiting 5 s after SIG$signal"; }
    sleep 0.05
  done
  set +e
  wait "$pid"
  got=$?
  set -e
  [ "$got" -eq "$want" ] || fail "$args, SIG$signal: status $got, not $want: $(cat "$work/err")"
  if [[ $args == record* ]]; then
    [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "interrupted while waiting for it" "$work/err" ||
      fail "$args, SIG$signal: $(cat "$work/err")"
  fi
  [ "$(ls -A "$work/never" | sort | tr '\n' ' ')" = "intro.img keys.txt show.img " ] ||
    fail "$args, SIG$signal: left $(ls -A "$work/never")"
done <<'CASES'
TERM | 143 | record intro.img --frames 3 -o o.rgb
INT  | 130 | record show.img --keys-file keys.txt --frames 3 -o o.rgb
HUP  | 129 | record show.img --keys-file keys.txt --frames 3 -o o.rgb
TERM | 143 | info intro.img
INT  | 130 | extract intro.img -o o.img
HUP  | 129 | play --terminal intro.img
CASES

echo "fault_table: ok"
