#!/usr/bin/env bash
# Times `retrace record` from outside with the machine's farm-bench: the built-in intro's first
# FRAMES frames to raw (a pipe and a file), numbered PNGs, GIF, MP4, APNG and WebM at their
# default settings, whole process included. Prints frames a second and the multiple of real
# time (the display's 70.086 frames a second) from farm-bench's median wall time.
#   bench/record_speed.sh BUILD/retrace [FRAMES] [RUNS]
set -euo pipefail
retrace=$(realpath "$1")
frames=${2:-1400}
runs=${3:-3}
command -v farm-bench >/dev/null || { echo "farm-bench is not on this machine" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

time_one() {  # NAME OUTPUT [OPTIONS...]
  local name=$1 out=$2
  shift 2
  local report wall
  report=$(farm-bench -n "$runs" --timeout 3000 -- "$retrace" record -q -o "$out" --frames "$frames" "$@" 2>&1)
  # The wall line: "A wall s  MIN MEDIAN MAX".
  wall=$(awk '$1 == "A" && $2 == "wall" { print $5; exit }' <<<"$report")
  if [ -z "$wall" ]; then
    echo "$report" >&2
    return 1
  fi
  awk -v n="$name" -v f="$frames" -v w="$wall" \
    'BEGIN { r = f / w; printf "%-18s %8.3f s  %8.0f frames/s  %6.1fx real time\n", n, w, r, r / 70.086 }'
  rm -rf "${out:?}"
}

echo "retrace record, built-in intro, $frames frames, median of $runs runs (farm-bench):"
time_one "raw to a pipe" /dev/null --format raw
time_one "raw to a file" "$work/a.rgb"
time_one "png folder" "$work/frames/"
time_one "gif" "$work/a.gif"
time_one "mp4" "$work/a.mp4"
time_one "apng" "$work/a.apng"
time_one "webm" "$work/a.webm"
