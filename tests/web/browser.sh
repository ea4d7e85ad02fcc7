#!/usr/bin/env bash
# The web player in a real browser (Debian's chromium, headless): pages made by `retrace web`
# show, frame for frame, the pixels `retrace shot --size exact` shows; real keys and clicks end
# the show; bad content gives one line; two players on a page run apart; a site folder plays.
set -euo pipefail
retrace=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../cli/play_fixture.bash
source "$here/../cli/play_fixture.bash"  # its cleanup removes test_work on the way out
test_work=$(mktemp -d)
work=$test_work
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -d "$here/node_modules/playwright-core" ] || fail "playwright-core is missing: run scripts/install-deps"

# Fixtures: the red/blue test picture with each kind of transition (start, intro, outro).
make_test_image "$work/base.img"
make_variant() {  # NAME START INTRO OUTRO
  cp "$work/base.img" "$work/$1.img"
  poke "$work/$1.img" 85590 "$2" "$3" "$4"
}
make_variant tiles 02 03 03     # start fade to black, tiles in, tiles out
make_variant slides 01 04 04    # slide in, slide out
make_variant fades 02 02 02     # fade in, fade out

# Frames to compare, with Esc right after frame ESC (a key script both sides share). The last
# frames are the outro's and the end screen's; the recording's length comes from shot itself.
cases=()
add_case() {  # NAME IMAGE ESC FRAME...
  local name=$1 image=$2 esc=$3
  shift 3
  local total
  total=$({ "$retrace" shot ${image:+"$image"} --keys "esc@$esc" --frame 6055429 -o "$work/none.png" 2>&1 || true; } |
          sed -n 's/.*the recording has \([0-9]*\) frames.*/\1/p')
  [ -n "$total" ] || fail "$name: no frame count from shot"
  local frames=("$@" $((esc + 1)) $((esc + 20)) $((total - 150)) $((total - 140)) $((total - 1)))
  if [ -n "$image" ]; then "$retrace" web "$image" -o "$work/$name.html"; else "$retrace" web -o "$work/$name.html"; fi
  local f list=""
  for f in "${frames[@]}"; do
    "$retrace" shot ${image:+"$image"} --keys "esc@$esc" --frame "$f" --size exact -o "$work/$name-$f.png"
    convert "$work/$name-$f.png" "rgb:$work/$name-$f.rgb"
    list+="${list:+,}$f"
  done
  cases+=("$name:$esc:$list")
}
add_case builtin "" 400 0 1 30 31 90 200 333
add_case tiles "$work/tiles.img" 200 0 3 40 90 150
add_case slides "$work/slides.img" 120 0 10 30 60
add_case fades "$work/fades.img" 120 0 20 50 100

"$retrace" web "$work/fades.img" -o "$work/site/" --csp >"$work/site-policy.txt"
"$retrace" web "$work/fades.img" -o "$work/strict.html" --csp >"$work/single-policy.txt"
grep -q "^default-src 'none'; script-src 'sha256-[A-Za-z0-9+/=]*' 'wasm-unsafe-eval'; style-src 'sha256-" \
  "$work/single-policy.txt" || fail "the single file's policy: $(cat "$work/single-policy.txt")"
for f in index.html page.css retrace.js retrace.wasm intro.img poster.png; do [ -s "$work/site/$f" ] || fail "site/$f missing"; done
grep -q '<meta property="og:image" content="poster.png">' "$work/site/index.html" || fail "site/index.html names no og:image"
[ "$(identify -format '%wx%h' "$work/site/poster.png")" = 640x480 ] || fail "poster.png: $(identify "$work/site/poster.png")"

# A headless screenshot, as link previews and crawlers take one: the poster (the picture), not
# the black of the show's first frames.
chromium --headless --no-sandbox --disable-gpu --window-size=640,480 --virtual-time-budget=5000 \
  --screenshot="$work/headless.png" "file://$work/builtin.html" >/dev/null 2>&1 || fail "chromium --screenshot"
mean=$(convert "$work/headless.png" -format '%[fx:int(mean*1000)]' info:)
[ "$mean" -gt 50 ] || fail "the headless screenshot is black (mean $mean/1000)"
cmp -s "$work/site/intro.img" "$work/fades.img" || fail "site/intro.img is not the image"

# A keyed run as --keys makes it: Space right after frame 5 cuts the built-in intro's start
# effect short, so its frames differ from those without it.
for f in 60 130; do
  "$retrace" shot --keys "space@5,esc@400" --frame "$f" --size exact -o "$work/space-$f.png"
  convert "$work/space-$f.png" "rgb:$work/space-$f.rgb"
done

# A collection as a site: 30 intros of the starter, loose and in ZIPs, and a broken ZIP. Frames
# of the first card's intro (loose/INTRO1.EXE) to compare its page with, Esc after frame 250.
# shellcheck source=../cli/site_fixture.bash
source "$here/../cli/site_fixture.bash"
make_site_collection "$retrace" "$work/shelf" 30
status=0
"$retrace" web "$work/shelf" -o "$work/gallery/" -q --no-bundles || status=$?
[ "$status" -eq 1 ] || fail "retrace web over a collection with a broken file: exit $status, not 1"
for f in 0 1 60 200 251 300; do
  "$retrace" shot "$work/shelf/loose/INTRO1.EXE" --keys esc@250 --frame "$f" --size exact -o "$work/gallery-$f.png"
  convert "$work/gallery-$f.png" "rgb:$work/gallery-$f.rgb"
done

node "$here/browser_test.mjs" "$work" "${cases[@]}"
