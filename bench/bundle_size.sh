#!/usr/bin/env bash
# A bundle of the built-in intro: its size against the 2 MB (2,000,000 bytes) it may take,
# the shared libraries it needs at start, and its start-up time from outside with the
# machine's farm-bench: the bundle started with no display and no terminal, so that it reads
# its image, finds nowhere to play and exits, against the full retrace doing the same.
# Exits 1 when the bundle is too large or needs more than the C library.
#   bench/bundle_size.sh BUILD [RUNS]
set -euo pipefail
build=$(realpath "$1")
runs=${2:-20}
limit=2000000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The built-in intro is the image the retrace executable carries.
"$build/retrace" bundle "$build/retrace" -o "$work/intro"
player=$(stat -c %s "$build/retrace-player")
size=$(stat -c %s "$work/intro")
echo "retrace-player: $player bytes; bundle of the built-in intro: $size bytes (limit $limit)"
ldd "$work/intro" | awk '{ print "  needs " $1 }'
status=0
[ "$size" -le "$limit" ] || { echo "FAIL: the bundle is larger than $limit bytes"; status=1; }
if ldd "$work/intro" | grep -v -q -E '^\s*(linux-vdso\.so\.1|lib(c|m|dl|pthread|rt)\.so\.[0-9]+|/lib64/ld-linux)'; then
  echo "FAIL: the bundle needs more than the C library"
  status=1
fi

if command -v farm-bench >/dev/null; then
  # setsid: no controlling terminal, so neither program can start a show.
  report=$(farm-bench -n "$runs" \
    --vs "sh -c \"env -u DISPLAY -u WAYLAND_DISPLAY setsid -w '$build/retrace' 2>/dev/null; true\"" \
    -- sh -c "env -u DISPLAY -u WAYLAND_DISPLAY setsid -w '$work/intro' 2>/dev/null; true" 2>&1) || true
  echo "start-up to the point of playing, median of $runs runs (A: bundle, B: retrace; farm-bench):"
  grep -E '^(A|B|A/B) +(wall|cpu|peak)' <<<"$report" || echo "$report"
else
  echo "farm-bench is not on this machine: no start-up time"
fi
exit "$status"
