#!/usr/bin/env bash
# retrace web over a collection: the site it writes (every link resolving inside it), the broken
# file listed, and a second run that rewrites only what changed. The pages are played in a
# browser by tests/web/browser.sh.
set -euo pipefail
retrace=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=site_fixture.bash
source "$here/site_fixture.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if ! "$retrace" web -o "$work/probe.html" 2>"$work/err"; then
  grep -q "built without the web player" "$work/err" || fail "message: $(cat "$work/err")"
  echo "retrace was built without the web player: nothing more to check"
  exit 0
fi

make_site_collection "$retrace" "$work/shelf" 12
# The site inside the collection is not read as part of it, on this run or the next.
site=$work/shelf/site
status=0
"$retrace" web "$work/shelf" -o "$site/" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "a broken file: exit $status, not 1"
grep -q "^retrace: zips/BROKEN.ZIP: truncated or corrupt archive" "$work/err" || fail "stderr: $(cat "$work/err")"
grep -q "^retrace: web: .*: 15 intros (15 written, 0 unchanged, 0 removed), 1 file not read" "$work/err" ||
  fail "summary: $(cat "$work/err")"

grep -q '<title>retrace: shelf</title>' "$site/index.html" || fail "title: $(grep -o '<title>.*</title>' "$site/index.html")"

# One card per intro (12 files, and PAIR.ZIP's and NESTED.ZIP's copies), the broken file listed.
[ "$(grep -c '^<li data-l=' "$site/index.html")" -eq 15 ] || fail "cards: $(grep -c '^<li data-l=' "$site/index.html")"
grep -q '<code>zips/BROKEN.ZIP</code>: truncated or corrupt archive' "$site/index.html" || fail "the broken file is not listed"
grep -q '<b>PAIR · INTRO2</b><i>zips/PAIR.ZIP:INTRO2.EXE</i>' "$site/index.html" || fail "a card of an archive of two"
grep -q 'zips/NESTED.ZIP:inner.zip:INTRO3.EXE' "$site/index.html" || fail "the nested archive's intro"
grep -q '"loose-intro5-exe","INTRO5.*XYLON5' "$site/search.js" || fail "search.js lacks the deep word"
for f in loose-intro5-exe/index.html loose-intro5-exe/intro.img loose-intro5-exe/poster.png \
         loose-intro5-exe/thumb.png loose-intro5-exe/loose-intro5-exe.intro; do
  [ -s "$site/intro/$f" ] || fail "intro/$f missing"
done
cmp -s "$site/intro/loose-intro5-exe/intro.img" "$work/shelf/loose/INTRO5.EXE" ||
  fail "intro.img is not the intro"
[ "$(identify -format '%wx%h' "$site/intro/loose-intro5-exe/thumb.png")" = 320x240 ] || fail "thumbnail size"
"$retrace" bundle --info "$site/intro/loose-intro5-exe/loose-intro5-exe.intro" >/dev/null || fail "the bundle carries no intro"

# Every link and source in every page names a file of the site, and nothing is fetched from
# elsewhere.
broken_links=$(cd "$site" && find . -name '*.html' | while read -r page; do
  dir=$(dirname "$page")
  grep -o '\(href\|src\|poster\)="[^"]*"' "$page" | sed 's/^[a-z]*="//; s/"$//' | while read -r link; do
    case $link in http:* | https:* | //*) echo "$page: $link (outside)"; continue ;; esac
    target="$dir/$link"
    case $link in */ | ../../) target="$target/index.html" ;; esac
    [ -e "$target" ] || echo "$page: $link"
  done
done)
[ -z "$broken_links" ] || fail "links that resolve to nothing: $broken_links"

# A second run over the same collection writes nothing; one changed intro rewrites its folder
# alone (but for its poster: every intro here has the same picture); a removed one takes its
# folder along.
touch -d '2001-01-01' "$work/stamp"
find "$site" -exec touch -h -d '2000-01-01' {} +
"$retrace" web "$work/shelf" -o "$site/" -q 2>/dev/null || true
[ -z "$(find "$site" -type f -newer "$work/stamp")" ] || fail "an unchanged run wrote: $(find "$site" -type f -newer "$work/stamp")"
cp "$work/shelf/loose/INTRO4.EXE" "$work/shelf/loose/INTRO6.EXE"
rm "$work/shelf/loose/INTRO8.EXE"
"$retrace" web "$work/shelf" -o "$site/" 2>"$work/err" || true
grep -q ": 14 intros (1 written, 13 unchanged, 1 removed)" "$work/err" || fail "second summary: $(cat "$work/err")"
[ ! -e "$site/intro/loose-intro8-exe" ] || fail "the removed intro's folder stayed"
changed=$(find "$site" -type f -newer "$work/stamp" | sed "s|$site/||" | sort | tr '\n' ' ')
[ "$changed" = "index.html intro/loose-intro6-exe/index.html intro/loose-intro6-exe/intro.img intro/loose-intro6-exe/loose-intro6-exe.intro intro/loose-intro6-exe/thumb.png retrace-site.json search.js " ] ||
  fail "rewritten: $changed"

# What retrace-site.json names is removed only as an intro folder of the site: a name that is
# anything else is passed over.
mkdir "$work/victim" && echo keep >"$work/victim/file"
sed -i 's|"intros": {|"intros": {\n  "../../../victim": {"key": "x"},|' "$site/retrace-site.json"
"$retrace" web "$work/shelf" -o "$site/" -q 2>/dev/null || true
[ -e "$work/victim/file" ] || fail "a name in retrace-site.json removed a folder outside the site"

# Errors: a collection needs a folder, and a folder of someone else's is refused untouched.
if "$retrace" web "$work/shelf/loose" -o "$work/one.html" 2>"$work/err"; then fail "a collection into one file"; fi
grep -q "give a folder (-o " "$work/err" && [ "$(wc -l <"$work/err")" -eq 1 ] || fail "message: $(cat "$work/err")"
mkdir "$work/theirs" && echo mine >"$work/theirs/notes.txt"
if "$retrace" web "$work/shelf/loose" -o "$work/theirs/" 2>"$work/err"; then fail "a foreign folder accepted"; fi
grep -q "holds no collection site of retrace's" "$work/err" && [ "$(ls "$work/theirs")" = notes.txt ] || fail "message: $(cat "$work/err")"
mkdir "$work/empty"
if "$retrace" web "$work/empty" -o "$work/site2/" 2>"$work/err"; then fail "an empty collection"; fi
grep -q "no content image in" "$work/err" || fail "message: $(cat "$work/err")"

if "$retrace" web "$work/shelf" -o "$work/no/such/site/" 2>"$work/err"; then fail "a site in a missing folder"; fi
grep -q "its folder does not exist" "$work/err" && [ ! -e "$work/no" ] || fail "message: $(cat "$work/err")"
# A collection with nothing in it leaves the earlier site as it was.
cp "$site/index.html" "$work/index.before"
if "$retrace" web "$work/empty" -o "$site/" 2>"$work/err"; then fail "an empty collection over a site"; fi
cmp -s "$site/index.html" "$work/index.before" && [ -d "$site/intro/loose-intro5-exe" ] || fail "the earlier site changed"

# One archive of several intros is a collection too; --with-video puts an MP4 on each page.
"$retrace" web "$work/shelf/zips/PAIR.ZIP" -o "$work/pair/" -q --no-bundles --with-video
[ "$(grep -c '^<li data-l=' "$work/pair/index.html")" -eq 2 ] || fail "PAIR.ZIP: not two cards"
video=$work/pair/intro/pair-zip-intro1-exe/pair-zip-intro1-exe.mp4
[ "$(ffprobe -v error -select_streams v -show_entries stream=codec_name,width,height -of csv=p=0 "$video")" = h264,640,480 ] ||
  fail "the video: $(ffprobe -v error -show_streams "$video" 2>&1 | head -3)"
grep -q 'href="pair-zip-intro1-exe.mp4"' "$work/pair/intro/pair-zip-intro1-exe/index.html" || fail "no link to the video"

# A title cannot inject markup.
"$retrace" web "$work/shelf/loose" -o "$work/titled/" --title '<b>' -q --no-bundles
grep -q '<title>&lt;b&gt;</title>' "$work/titled/index.html" || fail "title: $(grep -o '<title>.*</title>' "$work/titled/index.html")"
ls "$work"/titled/intro/*/*.intro >/dev/null 2>&1 && fail "--no-bundles wrote bundles"
echo "ok"
