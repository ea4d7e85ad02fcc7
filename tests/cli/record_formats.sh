#!/usr/bin/env bash
# retrace record to every format, checked with ffprobe and ffmpeg; retrace shot.
set -euo pipefail
retrace=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=record_fixture.bash
source "$here/record_fixture.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
probe() { ffprobe -v error -select_streams v:0 -show_entries "$2" -of default=nw=1:nk=1 "$1"; }

make_record_image "$work/show.img"
frames=$((32 + 140))  # the show to the frame before the script restarts, then 2 s of end screen

# Raw: the whole default recording, the same bytes every time.
"$retrace" record "$work/show.img" -o "$work/a.rgb" >/dev/null
[ "$(stat -c %s "$work/a.rgb")" -eq $((frames * 640 * 400 * 3)) ] || fail "raw size $(stat -c %s "$work/a.rgb")"
"$retrace" record "$work/show.img" -o "$work/b.rgb" >/dev/null
cmp -s "$work/a.rgb" "$work/b.rgb" || fail "raw output differs between runs"

# MP4 (the default lossy video): H.264 4:2:0, 640x480, 70.086 frames a second, every frame.
"$retrace" record "$work/show.img" -o "$work/a.mp4" >/dev/null
[ "$(probe "$work/a.mp4" stream=codec_name,pix_fmt,width,height,r_frame_rate | tr '\n' ' ')" = \
  "h264 640 480 yuv420p 35043/500 " ] || fail "mp4: $(probe "$work/a.mp4" stream=codec_name,pix_fmt,width,height,r_frame_rate)"
[ "$(ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of default=nw=1:nk=1 "$work/a.mp4")" -eq $frames ] \
  || fail "mp4 frame count"
# The encoder runs on its own thread, a few frames behind the show: the file is the same every time.
"$retrace" record "$work/show.img" -o "$work/b.mp4" >/dev/null
cmp -s "$work/a.mp4" "$work/b.mp4" || fail "mp4 differs between runs"
# Its last frame is the end screen: yellow text on blue at the top left, black elsewhere.
ffmpeg -v error -sseof -0.05 -i "$work/a.mp4" -frames:v 1 -f rawvideo -pix_fmt rgb24 "$work/last.rgb"
corner=$(od -An -tu1 -j $(((20 * 640 + 600) * 3)) -N3 "$work/last.rgb" | tr -s ' ')
[ "$corner" = " 0 0 0" ] || [ "$corner" = " 1 0 1" ] || [ "$corner" = " 0 0 1" ] || fail "end screen background: $corner"

# Lossless Matroska (FFV1, RGB) and the pixel-exact size with its 5:6 pixels.
"$retrace" record "$work/show.img" -o "$work/a.mkv" --lossless --size exact >/dev/null
[ "$(probe "$work/a.mkv" stream=codec_name,width,height,sample_aspect_ratio,display_aspect_ratio | tr '\n' ' ')" = \
  "ffv1 640 400 5:6 4:3 " ] || fail "mkv: $(probe "$work/a.mkv" stream=codec_name,width,height,sample_aspect_ratio,display_aspect_ratio)"
# Every frame decodes to the raw frames exactly.
ffmpeg -v error -i "$work/a.mkv" -f rawvideo -pix_fmt rgb24 "$work/mkv.rgb"
cmp -s "$work/a.rgb" "$work/mkv.rgb" || fail "lossless mkv differs from the raw frames"

# WebM (VP9) and scale 2.
"$retrace" record "$work/show.img" -o "$work/a.webm" --scale 2 >/dev/null
[ "$(probe "$work/a.webm" stream=codec_name,width,height | tr '\n' ' ')" = "vp9 1280 960 " ] || fail "webm"

# GIF at 50 frames a second; as long as the recording.
"$retrace" record "$work/show.img" -o "$work/a.gif" >/dev/null
[ "$(probe "$work/a.gif" stream=codec_name,width,height | tr '\n' ' ')" = "gif 640 480 " ] || fail "gif"
duration=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$work/a.gif")
awk -v d="$duration" -v n=$frames 'BEGIN { e = n / 70.086; exit !(d >= e - 0.001 && d <= e + 0.021) }' \
  || fail "gif lasts $duration s"

# APNG (.png and .apng): every frame, 500/35043 s each, pHYs present.
"$retrace" record "$work/show.img" -o "$work/a.png" >/dev/null
[ "$(ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames -of default=nw=1:nk=1 "$work/a.png" | tr '\n' ' ')" = \
  "apng $frames " ] || fail "apng"
grep -qa pHYs "$work/a.png" || fail "apng without pHYs"

# A folder: one PNG a frame, 640x400 with pHYs 6:5 (pixels per unit across, down).
"$retrace" record "$work/show.img" -o "$work/frames/" >/dev/null
[ "$(find "$work/frames" -name 'frame-*.png' | wc -l)" -eq $frames ] || fail "png folder count"
phys=$(grep -ao 'pHYs.........' "$work/frames/frame-000000.png" | head -1 | od -An -tx1 -j4 -N9 | tr -d ' \n')
[ "$phys" = "000000060000000500" ] || fail "pHYs $phys"

# shot: one frame of the same recording, byte for byte the folder's PNG.
"$retrace" shot "$work/show.img" --frame 20 -o "$work/shot.png"
cmp -s "$work/shot.png" "$work/frames/frame-000020.png" || fail "shot differs from the recording's frame"
"$retrace" shot "$work/show.img" --frame $((frames - 1)) -o "$work/end.png"
cmp -s "$work/end.png" "$work/frames/frame-$(printf %06d $((frames - 1))).png" || fail "end screen shot"
if "$retrace" shot "$work/show.img" --frame $frames -o "$work/none.png" 2>"$work/err"; then fail "shot past the end"; fi
grep -q "has $frames frames" "$work/err" || fail "message: $(cat "$work/err")"
[ ! -e "$work/none.png" ] || fail "shot past the end wrote a file"

# The same options plan the same recording for shot as for record: frame N of the shot is frame
# N of the raw stream, also where the options reach past the default recording (--frames alone
# has no automatic Esc) or into the end screen.
while read -r frame options; do
  # shellcheck disable=SC2086
  "$retrace" record "$work/show.img" -o "$work/opt.rgb" $options >/dev/null
  # shellcheck disable=SC2086
  "$retrace" shot "$work/show.img" --frame "$frame" -o "$work/opt.png" $options >/dev/null ||
    fail "shot --frame $frame $options"
  ffmpeg -v error -i "$work/opt.png" -f rawvideo -pix_fmt rgb24 -y "$work/opt-shot.rgb"
  cmp -s "$work/opt-shot.rgb" <(tail -c +$((frame * 768000 + 1)) "$work/opt.rgb" | head -c 768000) ||
    fail "shot --frame $frame $options is not frame $frame of record $options"
done <<'CASES'
250 --frames 300
60 --passes 2 --hold 0
40 --keys esc@9 --hold 1
100 --seconds 2 --passes 1
CASES

# --passes, --hold, --seconds, --keys change the content.
"$retrace" record "$work/show.img" -o "$work/p2.rgb" --passes 2 --hold 0 >/dev/null
[ "$(stat -c %s "$work/p2.rgb")" -eq $((64 * 640 * 400 * 3)) ] || fail "--passes 2 --hold 0"
"$retrace" record "$work/show.img" -o "$work/s.rgb" --seconds 1 >/dev/null
[ "$(stat -c %s "$work/s.rgb")" -eq $((70 * 640 * 400 * 3)) ] || fail "--seconds 1"
"$retrace" record "$work/show.img" -o "$work/k.rgb" --keys esc@9 --hold 1 >/dev/null
[ "$(stat -c %s "$work/k.rgb")" -eq $(((10 + 70) * 640 * 400 * 3)) ] || fail "--keys esc@9 --hold 1"

# Standard output gets nothing of the intro unless asked: its exit text only with --exit-text
# (to standard error when the frames take standard output).
"$retrace" record "$work/show.img" -o "$work/e.gif" --keys esc@9 --hold 0 -q >"$work/stdout"
[ ! -s "$work/stdout" ] || fail "record wrote the intro's output unasked: $(od -c "$work/stdout" | head -3)"
"$retrace" record "$work/show.img" -o "$work/e.gif" --keys esc@9 --hold 0 -q --exit-text >"$work/stdout"
[ -s "$work/stdout" ] || fail "--exit-text printed nothing"
"$retrace" record "$work/show.img" -o - --keys esc@9 --hold 0 --exit-text 2>"$work/stderr" >/dev/null
cmp -s "$work/stdout" "$work/stderr" || fail "--exit-text with -o -: not the same text on standard error"
echo "record_formats: ok"
