#!/usr/bin/env bash
# Failed recordings: one clear line, a non-zero exit, and no file (whole or partial) under the
# requested name. And the progress line: on a terminal only, never with --quiet.
set -euo pipefail
retrace=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=record_fixture.bash
source "$here/record_fixture.bash"
work=$(mktemp -d)
mnt="$work/small"
cleanup() { if mountpoint -q "$mnt" 2>/dev/null; then umount "$mnt"; fi; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
make_record_image "$work/show.img"

# expect_error PATTERN ARGS...: fails with one line holding PATTERN.
expect_error() {
  local pattern=$1
  shift
  if "$retrace" "$@" >/dev/null 2>"$work/err"; then fail "accepted: $*"; fi
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "not one line for $*: $(cat "$work/err")"
  grep -q -- "$pattern" "$work/err" || fail "message for $*: $(cat "$work/err")"
}

mkdir "$work/out"
expect_error "missing/a.mp4: cannot create" record "$work/show.img" -o "$work/missing/a.mp4"
expect_error "missing/a.rgb: cannot create" record "$work/show.img" -o "$work/missing/a.rgb"
expect_error "is a folder" record "$work/show.img" -o "$work/out" --format gif
expect_error "no video encoder 'no-such-codec'" record "$work/show.img" -o "$work/out/a.mp4" --codec no-such-codec
expect_error "--codec is for mp4, mkv, webm, not gif" record "$work/show.img" -o "$work/out/a.gif" --codec libx264
: >"$work/nokeys.txt"
printf 'esc@3 raw:E0@9\n' >"$work/keys.txt"
expect_error "nokeys.txt: no keys in it" record "$work/show.img" -o "$work/out/k.rgb" --keys-file "$work/nokeys.txt"
if "$retrace" record "$work/show.img" -o "$work/out/k.rgb" --keys-file "$work/keys.txt" --keys esc@3 2>"$work/err"; then
  fail "--keys and --keys-file together accepted"
fi
grep -q "excludes" "$work/err" || fail "--keys with --keys-file: $(cat "$work/err")"
expect_error "raw: takes two hex digits" record "$work/show.img" -o "$work/out/k.rgb" --keys raw:E@3
expect_error "not a folder (--shots)" play "$work/show.img" --shots "$work/keys.txt"
expect_error "only the raw format can go to standard output" record "$work/show.img" -o - --format gif
# A name no format ends in is a fault of the command line (2), not a raw recording by default.
for name in intro.webp intro.AVI 'out/{name}.webp' noending; do
  status=0
  "$retrace" record "$work/show.img" -o "$work/out/$name" 2>"$work/err" || status=$?
  [ "$status" -eq 2 ] || fail "-o $name: exit $status, not 2"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "-o $name: not one line: $(cat "$work/err")"
  grep -q -- "no recording format .*--format mp4|mkv|webm|gif|apng|png|raw" "$work/err" || fail "-o $name: $(cat "$work/err")"
done
"$retrace" record "$work/show.img" -o "$work/out/frames.bin" --format raw --frames 1 -q || fail "--format raw with any name"
rm "$work/out/frames.bin"
[ -z "$(ls -A "$work/out")" ] || fail "files left: $(ls -A "$work/out")"

# A device is written in place, never replaced: /dev/full fails with the disk's own reason.
expect_error "/dev/full: write failed: No space left on device" record "$work/show.img" -o /dev/full --format raw
[ -c /dev/full ] || fail "/dev/full replaced"
if [ "$(id -u)" -eq 0 ] && mknod "$work/null" c 1 3 2>/dev/null; then
  "$retrace" record "$work/show.img" -o "$work/null" --format raw --frames 3 >/dev/null
  [ -c "$work/null" ] || fail "a device target was replaced by a file"
fi

# A disk that fills part way: a small tmpfs where one can be mounted, else a file size limit.
# An earlier recording under the same name stays as it was.
for ext in rgb mp4 gif png mkv; do
  echo old >"$work/out/keep.$ext"
done
if mkdir -p "$mnt" && mount -t tmpfs -o size=16k tmpfs "$mnt" 2>/dev/null; then
  for ext in rgb mp4 gif png mkv; do
    echo old >"$mnt/keep.$ext"
    want="keep.$ext: write failed: No space left on device"
    # A raw recording's size is known up front: one that cannot fit is refused before it starts.
    [ "$ext" != rgb ] || want="keep.rgb: 172 frames need 132.1 MB, and the disk has"
    expect_error "$want" record "$work/show.img" -o "$mnt/keep.$ext" --lossless
    [ "$(cat "$mnt/keep.$ext")" = old ] || fail "$ext: the earlier file was touched"
    [ "$(ls -A "$mnt")" = "keep.$ext" ] || fail "$ext: temporary file left: $(ls -A "$mnt")"
    rm "$mnt/keep.$ext"
  done
  # PNG frames: those written before the disk filled are taken back, with the folder.
  expect_error "write failed: No space left on device" record "$work/show.img" -o "$mnt/frames/"
  [ -z "$(ls -A "$mnt")" ] || fail "png frames left: $(ls -A "$mnt")"
fi
for ext in rgb mp4 gif png mkv; do
  (
    trap '' XFSZ
    ulimit -f 8
    expect_error "keep.$ext: write failed: File too large" record "$work/show.img" -o "$work/out/keep.$ext" --lossless
  )
  [ "$(cat "$work/out/keep.$ext")" = old ] || fail "$ext: the earlier file was touched"
done
[ "$(ls -A "$work/out" | wc -l)" -eq 5 ] || fail "temporary files left: $(ls -A "$work/out")"

# A shot to a device or pipe is written there, not renamed over it.
"$retrace" shot "$work/show.img" --frame 3 -o /dev/stdout >"$work/piped.png"
"$retrace" shot "$work/show.img" --frame 3 -o "$work/file.png"
cmp -s "$work/piped.png" "$work/file.png" || fail "shot to /dev/stdout"
[ -c /dev/stdout ] || [ -L /dev/stdout ] || fail "/dev/stdout replaced"

# Ctrl+C stops a recording and leaves nothing behind (the built-in intro takes many seconds).
mkdir "$work/int"
"$retrace" record -o "$work/int/a.mp4" -q 2>"$work/err" &
pid=$!
# Until it is recording (a signal before then finds no handler yet): every half second.
for _ in $(seq 60); do
  sleep 0.5
  kill -INT "$pid" 2>/dev/null || break
done
if wait "$pid"; then fail "an interrupted recording succeeded"; fi
grep -q "interrupted" "$work/err" || fail "message: $(cat "$work/err")"
[ -z "$(ls -A "$work/int")" ] || fail "files left after Ctrl+C: $(ls -A "$work/int")"

# Progress: nothing on standard error when it is not a terminal; a line on a terminal.
"$retrace" record "$work/show.img" -o "$work/a.gif" 2>"$work/err" >/dev/null
[ ! -s "$work/err" ] || fail "output on a non-terminal: $(cat "$work/err")"
if command -v script >/dev/null; then
  script -qec "'$retrace' record '$work/show.img' -o '$work/b.gif' >/dev/null" /dev/null >"$work/tty" </dev/null
  grep -q "frames/s" "$work/tty" && grep -q "of\|/$((32 + 140)) frames" "$work/tty" || fail "no progress line: $(cat -v "$work/tty")"
  script -qec "'$retrace' record '$work/show.img' -o '$work/c.gif' --quiet >/dev/null" /dev/null >"$work/tty" </dev/null
  [ ! -s "$work/tty" ] || fail "--quiet printed: $(cat -v "$work/tty")"
fi
echo "record_errors: ok"
