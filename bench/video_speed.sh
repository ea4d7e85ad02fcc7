#!/usr/bin/env bash
# MP4 speed of `retrace record` against the ffmpeg command line encoding the same frames with the
# same x264 settings (veryfast, tune animation, crf 18, one B-frame, 4:2:0 BT.709 limited range,
# x264's own number of threads: one and a half a core), side by side in one run: the built-in intro's first FRAMES frames at
# 640x480. ffmpeg reads them as raw RGB24 from a file written beforehand, so its time is the
# conversion and the encoding only; retrace's includes running the show. A third command, x264
# alone (ffmpeg given the frames already in 4:2:0), is the floor that both stand on.
# The three run in turn RUNS times; each run's figures are printed, then the medians, the
# median of the run-by-run ratios retrace / ffmpeg, and the load average before and after (the
# figures mean most on an idle machine; on a busy one compare them within one call).
# The frames wait in the temporary folder as RGB24 and 4:2:0, 1.4 MB a frame: FRAMES is at most
# 10,000.
#   bench/video_speed.sh BUILD/retrace [FRAMES] [RUNS]
set -euo pipefail
retrace=$(realpath "$1")
frames=${2:-1400}
runs=${3:-3}
[[ $frames =~ ^[1-9][0-9]{0,4}$ ]] && ((frames <= 10000)) ||
  { echo "FRAMES: a whole number from 1 to 10000, not '$frames'" >&2; exit 2; }
[[ $runs =~ ^[1-9][0-9]?$ ]] || { echo "RUNS: a whole number from 1 to 99, not '$runs'" >&2; exit 2; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is not on this machine" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
threads=$(nproc)
x264=(-c:v libx264 -preset veryfast -tune animation -crf 18 -x264-params bframes=1 -threads 0
  -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv)

"$retrace" record -q --frames "$frames" --size 4:3 --format raw -o "$work/frames.rgb" >/dev/null
ffmpeg -nostdin -loglevel error -f rawvideo -pix_fmt rgb24 -s 640x480 -i "$work/frames.rgb" \
  -vf "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p" -f rawvideo -y "$work/frames.yuv"
wall() {  # seconds of wall time of a command
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }'
}
median() { tr ' ' '\n' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
ours=() theirs=() alone=() ratios=()
echo "MP4, built-in intro, $frames frames, 640x480, $threads cores, $runs runs side by side:"
for ((i = 1; i <= runs; i++)); do
  o=$(wall "$retrace" record -q --frames "$frames" -o "$work/retrace.mp4")
  t=$(wall ffmpeg -nostdin -nostats -loglevel error -f rawvideo -pix_fmt rgb24 -s 640x480 -r 35043/500 \
    -i "$work/frames.rgb" -vf "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p" "${x264[@]}" \
    -y "$work/ffmpeg.mp4")
  a=$(wall ffmpeg -nostdin -nostats -loglevel error -f rawvideo -pix_fmt yuv420p -s 640x480 -r 35043/500 \
    -i "$work/frames.yuv" "${x264[@]}" -y "$work/alone.mp4")
  ours+=("$o") theirs+=("$t") alone+=("$a")
  ratios+=("$(awk -v o="$o" -v t="$t" 'BEGIN { printf "%.3f", o / t }')")
  echo "  run $i: retrace $o s, ffmpeg $t s, x264 alone $a s, ratio ${ratios[-1]}"
done
awk -v n="$frames" -v o="$(echo "${ours[*]}" | median)" -v t="$(echo "${theirs[*]}" | median)" \
  -v a="$(echo "${alone[*]}" | median)" -v r="$(echo "${ratios[*]}" | median)" \
  -v lb="$load_before" -v la="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
  printf "medians:\n"
  printf "  retrace record         %8.3f s  %6.1fx real time\n", o, n / 70.086 / o
  printf "  ffmpeg                 %8.3f s  %6.1fx real time\n", t, n / 70.086 / t
  printf "  x264 alone (ffmpeg)    %8.3f s  %6.1fx real time\n", a, n / 70.086 / a
  printf "  ratio retrace / ffmpeg: %.2f\n", r
  printf "load average before: %s, after: %s\n", lb, la
}'
