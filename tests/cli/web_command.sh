#!/usr/bin/env bash
# retrace web from the command line: what it writes, and its errors (the pages themselves are
# played in a browser by tests/web/browser.sh).
set -euo pipefail
retrace=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if ! "$retrace" web -o "$work/probe.html" 2>"$work/err"; then
  grep -q "built without the web player" "$work/err" || fail "message: $(cat "$work/err")"
  echo "retrace was built without the web player: nothing more to check"
  exit 0
fi

# The single file needs nothing from outside: no URL, no file beside it.
grep -Eq "(src|href)=|https?:" "$work/probe.html" && fail "the single file refers to something outside itself"
sed -n 2p "$work/probe.html" | grep -q "^<!-- Played by retrace [0-9.]*'s web player. License GPL-2.0-or-later" ||
  fail "the page does not say its licence: $(sed -n 2p "$work/probe.html")"

# A title from the file name cannot inject markup.
head -c 159097 /dev/zero >"$work/<b>x.img"
"$retrace" web "$work/<b>x.img" -o "$work/named.html"
grep -q "<title>retrace: &lt;b&gt;x.img</title>" "$work/named.html" || fail "title: $(grep -o '<title>.*</title>' "$work/named.html")"

# An image that breaks the player's limits plays, but its page says so over the picture (and
# standard error too); an image within them gets no such line.
"$retrace" web "$work/<b>x.img" -o "$work/broken/" 2>"$work/err"
grep -q 'notice="this intro breaks [0-9]* limits of the player, so it may not show as meant: scriptPos: 0x0000' \
  "$work/broken/index.html" || fail "no notice on the page: $(grep -o '<retrace-player[^>]*>' "$work/broken/index.html")"
grep -q "^retrace: note: .*x.img: this intro breaks .*; the page says so$" "$work/err" || fail "note: $(cat "$work/err")"
grep -q 'notice=' "$work/probe.html" && fail "the built-in intro's page has a notice"

# Errors: one line, non-zero, nothing written.
if "$retrace" web "$work/missing.img" -o "$work/a.html" 2>"$work/err"; then fail "missing image accepted"; fi
[ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "missing.img" "$work/err" || fail "message: $(cat "$work/err")"
if "$retrace" web -o "$work/no/such/folder.html" 2>"$work/err"; then fail "missing folder accepted"; fi
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "message: $(cat "$work/err")"
[ ! -e "$work/a.html" ] && [ ! -e "$work/no" ] || fail "output written on error"

# A name ending in / (or an existing folder) is a site folder.
"$retrace" web -o "$work/site/"
mkdir "$work/existing"
"$retrace" web -o "$work/existing"
for d in site existing; do
  for f in index.html page.css retrace.js retrace.wasm intro.img poster.png; do [ -s "$work/$d/$f" ] || fail "$d/$f missing"; done
  [ "$(stat -c %s "$work/$d/intro.img")" -eq 159097 ] || fail "$d/intro.img size"
done
# An earlier site of ours is replaced whole, leaving no temporary beside it.
"$retrace" web -o "$work/site/" || fail "a second site into the same folder"
[ "$(ls -A "$work/site" | sort | tr '\n' ' ')" = "index.html intro.img page.css poster.png retrace.js retrace.wasm " ] ||
  fail "the replaced site holds $(ls -A "$work/site")"
[ -z "$(find "$work" -maxdepth 1 -name '.*retrace-*')" ] || fail "a temporary left: $(ls -A "$work")"
echo "web command: ok"
