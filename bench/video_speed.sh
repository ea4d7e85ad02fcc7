#!/usr/bin/env bash
# MP4 speed of `retrace record` against the ffmpeg command line encoding the same frames with the
# same x264 settings (veryfast, tune animation, crf 18, one B-frame, 4:2:0 BT.709 limited range,
# one thread a core), side by side in one run: the built-in intro's first FRAMES frames at
# 640x480. ffmpeg reads them as raw RGB24 from a file written beforehand, so its time is the
# conversion and the encoding only; retrace's includes running the show. Prints both wall
# times, retrace's multiple of real time, and the ratio retrace / ffmpeg. On a shared machine
# the figures are noisy: compare them within one run.
#   bench/video_speed.sh BUILD/retrace [FRAMES]
set -euo pipefail
retrace=$(realpath "$1")
frames=${2:-1400}
command -v ffmpeg >/dev/null || { echo "ffmpeg is not on this machine" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
threads=$(nproc)

"$retrace" record -q --frames "$frames" --size 4:3 --format raw -o "$work/frames.rgb" >/dev/null
wall() {  # seconds of wall time of a command
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }'
}
ours=$(wall "$retrace" record -q --frames "$frames" -o "$work/retrace.mp4")
theirs=$(wall ffmpeg -nostdin -nostats -loglevel error -f rawvideo -pix_fmt rgb24 -s 640x480 -r 35043/500 \
  -i "$work/frames.rgb" -vf "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p" \
  -c:v libx264 -preset veryfast -tune animation -crf 18 -x264-params bframes=1 -threads "$threads" \
  -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv -y "$work/ffmpeg.mp4")
awk -v n="$frames" -v o="$ours" -v t="$theirs" 'BEGIN {
  printf "MP4, built-in intro, %d frames, 640x480, one run side by side:\n", n
  printf "  retrace record  %8.3f s  %6.1fx real time\n", o, n / 70.086 / o
  printf "  ffmpeg          %8.3f s  %6.1fx real time\n", t, n / 70.086 / t
  printf "  ratio retrace / ffmpeg: %.2f\n", o / t
}'
