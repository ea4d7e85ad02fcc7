#!/usr/bin/env bash
# Start-up of retrace against the stand-alone player's (the floor: a program that links only the
# C library), with hyperfine: --version; info of the built-in intro; and play with no display
# and no terminal (setsid), which reads the image, finds nowhere to play and exits, so it times
# everything a terminal show does before its first frame. Prints the medians and the ratios
# (target: at most 5x the player's start).
#   bench/start_time.sh BUILD [RUNS]
set -euo pipefail
build=$(realpath "$1")
runs=${2:-50}
command -v hyperfine >/dev/null || { echo "hyperfine is not installed (scripts/install-deps)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/retrace" bundle -o "$work/intro"  # the stand-alone player carrying the built-in intro

median() {  # COMMAND: the median wall time in ms
  hyperfine -N -w 5 -r "$runs" -i --export-json "$work/r.json" "$1" >/dev/null 2>&1
  python3 -c "import json,statistics; print('%.2f' % (1000 * statistics.median(json.load(open('$work/r.json'))['results'][0]['times'])))"
}
floor=$(median "$work/intro --version")
printf '%-44s %8s ms\n' "stand-alone player --version (the floor)" "$floor"
for case in "--version" "info" "play (no display, no terminal)"; do
  case $case in
    play*) command="setsid -w env -u DISPLAY -u WAYLAND_DISPLAY $build/retrace play $work/intro" ;;
    info) command="$build/retrace info $work/intro" ;;
    *) command="$build/retrace $case" ;;
  esac
  ms=$(median "$command")
  printf '%-44s %8s ms  %5.1fx\n' "retrace $case" "$ms" "$(python3 -c "print($ms / $floor)")"
done
