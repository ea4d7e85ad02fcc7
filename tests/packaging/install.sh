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
for file in bin/retrace share/man/man1/retrace.1.gz share/man/man5/retrace-intro.5.gz \
  share/bash-completion/completions/retrace \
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
  MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$root/share/man/man5/retrace-intro.5.gz" >intro.txt 2>man.err ||
    fail "man retrace-intro: $(cat man.err)"
  [ ! -s man.err ] || fail "retrace-intro(5) warnings: $(head -5 man.err)"
  grep -q "^SCRIPT.TXT: THE SCROLL SCRIPT" intro.txt || fail "retrace-intro(5) sections: $(grep '^[A-Z]' intro.txt | tr '\n' ' ')"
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

# The desktop entry opens files with retrace, saying in a dialog why one cannot play;
# desktop-file-validate where it is installed.
desktop="$root/share/applications/retrace.desktop"
grep -qx 'Exec=retrace play --dialog -- %f' "$desktop" || fail "desktop entry Exec"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop entry"
fi
[ -s "$root/share/mime/packages/retrace.xml" ] || fail "not installed: the shared-mime-info file"
[ -s "$root/share/thumbnailers/retrace.thumbnailer" ] || fail "not installed: the thumbnailer"

# It claims DOS programs and intros named NAME.intro, and no other binary file: after the
# databases are updated as a package's triggers do, the desktop's default for those is retrace
# and for programs, libraries, disk images and plain data it is not.
claims="application/x-ms-dos-executable;application/x-retrace-intro;"
[ "$(sed -n 's/^MimeType=//p' "$desktop")" = "$claims" ] || fail "desktop entry claims: $(grep MimeType "$desktop")"
if command -v update-mime-database >/dev/null && command -v update-desktop-database >/dev/null &&
  command -v xdg-mime >/dev/null; then
  share="$work/share"
  mkdir -p "$share/mime/packages" "$share/applications" "$work/home"
  cp /usr/share/mime/packages/freedesktop.org.xml "$root/share/mime/packages/retrace.xml" "$share/mime/packages/"
  update-mime-database "$share/mime" || fail "update-mime-database refuses retrace.xml"
  cp "$desktop" "$share/applications/"
  update-desktop-database "$share/applications" 2>/dev/null
  default_for() { XDG_DATA_DIRS="$share" XDG_DATA_HOME="$work/home" XDG_CONFIG_HOME="$work/home" xdg-mime query default "$1"; }
  [ "$(default_for application/x-retrace-intro)" = retrace.desktop ] || fail "intros do not open with retrace"
  for type in application/x-executable application/x-pie-executable application/x-sharedlib \
    application/octet-stream application/x-raw-disk-image; do
    [ "$(default_for "$type")" != retrace.desktop ] || fail "retrace claims $type"
  done
  if command -v gio >/dev/null; then
    head -c 4096 /dev/urandom >"$work/any.intro"
    type=$(XDG_DATA_DIRS="$share" gio info -a standard::content-type "$work/any.intro" | sed -n 's/^ *standard::content-type: //p')
    [ "$type" = application/x-retrace-intro ] || fail "NAME.intro is $type"
  fi
fi

# The thumbnailer, run as a file manager runs it (%s the size, %i the file, %o the PNG to
# write): a bundle, a content image and a DOS program carrying the same intro give the same
# picture, 4:3 at the size asked; a file with no intro gives no picture and a failure.
read -ra thumbnailer <<<"$(sed -n 's/^Exec=//p' "$root/share/thumbnailers/retrace.thumbnailer")"
thumbnail() {  # SIZE IN OUT
  local word words=()
  for word in "${thumbnailer[@]}"; do
    word=${word//%s/$1}
    word=${word//%i/$2}
    words+=("${word//%o/$3}")
  done
  PATH="$root/bin:$PATH" "${words[@]}"
}
"$root/bin/retrace" bundle -o "$work/show.intro" || fail "bundle of the built-in intro"
"$root/bin/retrace" extract "$work/show.intro" -o "$work/image.intro" >/dev/null || fail "extract"
{ head -c 3000 /dev/urandom; cat "$work/image.intro"; head -c 500 /dev/urandom; } >"$work/INTRO.EXE"
for input in show.intro image.intro INTRO.EXE; do
  thumbnail 128 "$work/$input" "$work/$input.png" || fail "thumbnailer on $input"
  cmp -s "$work/show.intro.png" "$work/$input.png" || fail "thumbnail of $input differs from the bundle's"
done
if command -v identify >/dev/null; then
  [ "$(identify -format '%wx%h' "$work/show.intro.png")" = 128x96 ] || fail "thumbnail is $(identify -format '%wx%h' "$work/show.intro.png")"
  [ "$(identify -format '%k' "$work/show.intro.png")" -gt 64 ] || fail "the thumbnail is not the picture"
fi
head -c 200000 /dev/urandom >"$work/noise.intro"
if thumbnail 128 "$work/noise.intro" "$work/noise.png" 2>/dev/null; then fail "a thumbnail of noise"; fi
[ ! -e "$work/noise.png" ] || fail "a failed thumbnail left a file"
echo "install: ok"
