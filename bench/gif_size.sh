#!/usr/bin/env bash
# GIF size of `retrace record` against FFmpeg's palettegen/paletteuse (diff_mode=rectangle) on
# the same frames: the built-in intro's first FRAMES frames at 640x480, resampled to 50 frames a
# second by both (FFmpeg's fps filter on the raw stream that retrace writes). Also the size of
# the default GIF of the whole built-in intro. Sizes only; no timing.
#   bench/gif_size.sh BUILD/retrace [FRAMES]
set -euo pipefail
retrace=$(realpath "$1")
frames=${2:-1400}
command -v ffmpeg >/dev/null || { echo "ffmpeg is not on this machine" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$retrace" record -q --frames "$frames" -o "$work/retrace.gif" >/dev/null
"$retrace" record -q --frames "$frames" --size 4:3 --format raw -o - |
  ffmpeg -nostats -loglevel error -f rawvideo -pix_fmt rgb24 -s 640x480 -r 35043/500 -i - \
    -vf "fps=50,split[a][b];[a]palettegen[p];[b][p]paletteuse=diff_mode=rectangle" -y "$work/ffmpeg.gif"
"$retrace" record -q -o "$work/whole.gif" >/dev/null

size() { stat -c %s "$1"; }
awk -v n="$frames" -v r="$(size "$work/retrace.gif")" -v f="$(size "$work/ffmpeg.gif")" \
    -v w="$(size "$work/whole.gif")" 'BEGIN {
  printf "first %d frames, 640x480: retrace %.2f MB, ffmpeg %.2f MB, ratio %.3f\n", n, r / 1e6, f / 1e6, r / f
  printf "whole built-in intro, default GIF: %.2f MB\n", w / 1e6
}'
