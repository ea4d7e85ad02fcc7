#!/usr/bin/env bash
# Measures the web player in headless Chromium: the sizes of the single HTML file of the
# built-in intro and of retrace.wasm, frames a second computed with full RGBA scan-out, the
# CPU a real-time show costs, and the time from the load event to the first frame on show.
#   bench/web_player.sh BUILD/retrace [SECONDS]
set -euo pipefail
retrace=$(realpath "$1")
seconds=${2:-10}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -d "$here/../tests/web/node_modules/playwright-core" ] || { echo "run scripts/install-deps first" >&2; exit 1; }
"$retrace" web -o "$work/intro.html"
"$retrace" web -o "$work/site/"
NODE_PATH="$here/../tests/web/node_modules" node "$here/web_bench.mjs" "$work" "$seconds"
