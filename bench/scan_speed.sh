#!/usr/bin/env bash
# Times `retrace scan` over a folder of COUNT test releases with the machine's farm-bench: each
# archive holds a DOS program of sorts (random bytes, a content image at an odd offset, more
# random bytes) and a text file; the kinds take turns: ZIP, 7-Zip, tar.gz, LHA, and a ZIP inside
# a ZIP. Prints archives a second from farm-bench's median wall time, whole process included.
#   bench/scan_speed.sh BUILD/retrace [COUNT] [RUNS]
set -euo pipefail
retrace=$(realpath "$1")
count=${2:-200}
runs=${3:-3}
command -v farm-bench >/dev/null || { echo "farm-bench is not on this machine" >&2; exit 1; }
for tool in zip 7z tar lha; do command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }; done
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../tests/cli/record_fixture.bash
source "$here/../tests/cli/record_fixture.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_record_image "$work/intro.img"
mkdir "$work/shelf" "$work/rel"
for i in $(seq 1 "$count"); do
  { head -c $((1000 + i * 37)) /dev/urandom; cat "$work/intro.img"; head -c 3000 /dev/urandom; } >"$work/rel/INTRO.EXE"
  printf 'release %d\n' "$i" >"$work/rel/FILE_ID.DIZ"
  name=$(printf 'REL%04d' "$i")
  case $((i % 5)) in
    0) (cd "$work/rel" && zip -q "$work/shelf/$name.ZIP" INTRO.EXE FILE_ID.DIZ) ;;
    1) (cd "$work/rel" && 7z a -bd -bso0 "$work/shelf/$name.7z" INTRO.EXE FILE_ID.DIZ) ;;
    2) (cd "$work/rel" && tar czf "$work/shelf/$name.tar.gz" INTRO.EXE FILE_ID.DIZ) ;;
    3) (cd "$work/rel" && lha -aq "$work/shelf/$name.LZH" INTRO.EXE FILE_ID.DIZ) ;;
    4) (cd "$work/rel" && zip -q "$work/inner.zip" INTRO.EXE FILE_ID.DIZ && cd "$work" &&
        zip -q "$work/shelf/$name.ZIP" inner.zip && rm inner.zip) ;;
  esac
done
found=$("$retrace" scan --json "$work/shelf" | tail -1)
echo "$found"
size=$(du -sk "$work/shelf" | cut -f1)
report=$(farm-bench -n "$runs" --timeout 3000 -- "$retrace" scan -q "$work/shelf" 2>&1)
wall=$(awk '$1 == "A" && $2 == "wall" { print $5; exit }' <<<"$report")
[ -n "$wall" ] || { echo "$report" >&2; exit 1; }
awk -v n="$count" -v w="$wall" -v k="$size" \
  'BEGIN { printf "retrace scan, %d archives (%d KiB): %.3f s, %.0f archives/s (median of runs)\n", n, k, w, n / w }'
