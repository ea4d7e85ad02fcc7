#!/usr/bin/env bash
# A staged install (DESTDIR), as a packager makes it: every file in place, and the installed
# program runs, records, and has a man page that renders cleanly.
#   install.sh BUILD_DIR [CONFIG]
set -euo pipefail
build=$(realpath "$1")
config=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$work/stage" cmake --install "$build" --prefix /usr ${config:+--config "$config"} >"$work/log" ||
  fail "cmake --install: $(tail -3 "$work/log")"
root="$work/stage/usr"
for file in bin/retrace share/man/man1/retrace.1.gz share/bash-completion/completions/retrace \
  share/zsh/vendor-completions/_retrace share/fish/vendor_completions.d/retrace.fish \
  share/applications/retrace.desktop \
  share/doc/retrace/copyright share/doc/retrace/changelog.gz; do
  [ -s "$root/$file" ] || fail "not installed: $file"
done
[ -x "$root/bin/retrace" ] || fail "bin/retrace is not executable"

# The installed program, out of its build tree.
cd "$work"
"$root/bin/retrace" --version | grep -q "^retrace [0-9]" || fail "--version: $("$root/bin/retrace" --version)"
"$root/bin/retrace" record --frames 10 -o x.rgb --quiet || fail "record"
[ "$(stat -c %s x.rgb)" = $((10 * 640 * 400 * 3)) ] || fail "record: x.rgb has $(stat -c %s x.rgb) bytes"

# The man page renders without a warning and starts as a man page should.
if command -v man >/dev/null; then
  MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$root/share/man/man1/retrace.1.gz" >man.txt 2>man.err ||
    fail "man: $(cat man.err)"
  [ ! -s man.err ] || fail "man page warnings: $(head -5 man.err)"
  grep -q "^NAME" man.txt && grep -q "^SYNOPSIS" man.txt && grep -q "^EXAMPLES" man.txt ||
    fail "man page sections: $(grep '^[A-Z]' man.txt | tr '\n' ' ')"
fi

# Icons: one per hicolor size, each as large as its folder says, with transparent corners.
for dir in "$root"/share/icons/hicolor/*x*/; do
  size=$(basename "$dir")
  icon="$dir/apps/retrace.png"
  [ -s "$icon" ] || fail "no icon in $size"
  if command -v identify >/dev/null; then
    [ "$(identify -format '%wx%h' "$icon")" = "$size" ] || fail "$size icon is $(identify -format '%wx%h' "$icon")"
    [ "$(convert "$icon" -format '%[fx:p{0,0}.a]' info:)" = 0 ] || fail "$size icon: opaque corner"
  fi
done
[ -s "$root/share/icons/hicolor/48x48/apps/retrace.png" ] || fail "no 48x48 icon"

# The desktop entry opens files with retrace; desktop-file-validate where it is installed.
grep -qx 'Exec=retrace -- %f' "$root/share/applications/retrace.desktop" || fail "desktop entry Exec"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/share/applications/retrace.desktop" || fail "desktop entry"
fi
echo "install: ok"
