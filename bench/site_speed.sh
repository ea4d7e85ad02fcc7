#!/usr/bin/env bash
# Measures a collection's site: `retrace web` over COUNT intros (loose and in ZIPs, as the site
# tests make them) from scratch, with and without bundles, and again unchanged; the size of
# index.html with its script; and in headless Chromium the time from a key press in the search
# to its results on show, and from an intro page's load to its first frame.
#   bench/site_speed.sh BUILD/retrace [COUNT]
set -euo pipefail
retrace=$(realpath "$1")
count=${2:-1000}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[ -d "$here/../tests/web/node_modules/playwright-core" ] || { echo "run scripts/install-deps first" >&2; exit 1; }
# shellcheck source=../tests/cli/site_fixture.bash
source "$here/../tests/cli/site_fixture.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "making $count intros..." >&2
make_site_collection "$retrace" "$work/shelf" "$count"
seconds() { local start end; start=$(date +%s.%N); "$@" || true; end=$(date +%s.%N); awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'; }
full=$(seconds "$retrace" web "$work/shelf" -o "$work/site/" -q --no-bundles)
again=$(seconds "$retrace" web "$work/shelf" -o "$work/site/" -q --no-bundles)
bundles=$(seconds "$retrace" web "$work/shelf" -o "$work/bundled/" -q)
intros=$(grep -c '^<li data-l=' "$work/site/index.html")
printf 'retrace web, %d intros on %d cores: %.1f s from scratch without bundles (target: at most 60 s), ' \
  "$intros" "$(nproc)" "$full"
printf '%.1f s with bundles (%s), %.1f s again unchanged\n' "$bundles" "$(du -sh "$work/bundled" | cut -f1)" "$again"
index=$(stat -c %s "$work/site/index.html")
script=$(stat -c %s "$work/site/site.js")
search=$(stat -c %s "$work/site/search.js")
awk -v i="$index" -v s="$script" -v q="$search" 'BEGIN {
  printf "index.html %.0f KB + site.js %.1f KB = %.0f KB (target: at most 300 KB); search.js %.0f KB, loaded on the first search\n",
    i / 1000, s / 1000, (i + s) / 1000, q / 1000 }'
NODE_PATH="$here/../tests/web/node_modules" node "$here/site_bench.mjs" "$work/site" "$intros"
