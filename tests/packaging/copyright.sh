#!/usr/bin/env bash
# Every piece of third-party material the programs, bundles and web pages carry has a stanza in
# the package's copyright file, under a licence the file states in full or points to. The
# headers the shipped programs are compiled from are traced to their Debian packages: each
# package is either embedded (its code or data ends up in a binary: a stanza) or only linked
# (declarations of a library installed beside retrace), and a package in neither list fails,
# so a new header-only library cannot come in unnamed.
#   copyright.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
copyright="$source/packaging/copyright"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Debian package | the stanza's Files pattern | its licence
embedded="
console-data          | embedded/console-data/default8x16.psf.gz      | GPL-2
fonts-dejavu-core     | embedded/fonts-dejavu-core/DejaVuSans-Bold.ttf | bitstream-vera
libcli11-dev          | embedded/CLI11/*                              | BSD-3-clause
libfmt-dev            | embedded/fmt/*                                | Expat with embedded exception
nlohmann-json3-dev    | embedded/nlohmann-json/*                      | Expat
libtomlplusplus-dev   | embedded/tomlplusplus/*                       | Expat
wasi-libc             | embedded/wasi-libc/*                          | CC0-1.0 and Expat and BSD-2-clause
libc++-14-dev-wasm32  | embedded/libc++/*                             | Apache-2.0 with LLVM exception
libstdc++-12-dev      | embedded/libstdc++/*                          | GPL-3+ with GCC-exception-3.1
"
# Declarations only: the C library and the kernel's headers, and libraries linked or loaded.
linked="libc6-dev linux-libc-dev libsdl2-dev libpng-dev zlib1g-dev libfreetype-dev libarchive-dev
libavutil-dev libavcodec-dev libavformat-dev libgcc-12-dev nettle-dev"

stanza() {  # FILES-PATTERN: the stanza's paragraph
  awk -v files="Files: $1" '$0 == files { on = 1 } on && /^$/ { exit } on' "$copyright"
}
while IFS='|' read -r package files licence; do
  package=$(xargs <<<"$package")
  [ -n "$package" ] || continue
  files=$(xargs <<<"$files")
  licence=$(sed 's/^ *//; s/ *$//' <<<"$licence")
  paragraph=$(stanza "$files")
  [ -n "$paragraph" ] || fail "$package: no stanza 'Files: $files'"
  grep -q "^Copyright: ." <<<"$paragraph" || fail "$package: the stanza names no copyright holder"
  grep -qxF "License: $licence" <<<"$paragraph" || fail "$package: the stanza's licence is not $licence"
  # Each licence of an "A and B" has a stand-alone paragraph of its own.
  while read -r one; do
    grep -qxF "License: $one" <(awk '/^Files:/ { skip = 1 } /^$/ { skip = 0 } !skip' "$copyright") ||
      fail "$package: no paragraph states the licence '$one'"
  done < <(sed 's/ and /\n/g' <<<"$licence")
done <<<"$embedded"
grep -q "^Files: \*$" "$copyright" && stanza '*' | grep -qx "License: GPL-2+" || fail "retrace's own stanza is not GPL-2+"

# What the build embeds as data comes from those packages.
for variable in RETRACE_CONSOLE_FONT RETRACE_DEMO_FONT; do
  file=$(sed -n "s/^$variable:[A-Z]*=//p" "$build/CMakeCache.txt")
  [ -n "$file" ] || fail "$variable is not in the build's cache"
  package=$(dpkg -S "$file" | cut -d: -f1)
  grep -q "^$package " <<<"$embedded" || fail "$file (from $package) is embedded without a stanza"
  stanza "embedded/$package/$(basename "$file")" | grep -q . || fail "no stanza for embedded/$package/$(basename "$file")"
done

# The headers the shipped programs are compiled from, by package.
command -v ninja >/dev/null || { echo "SKIP: the header trace needs the Ninja build"; exit 0; }
[ -f "$build/build.ninja" ] || { echo "SKIP: the header trace needs the Ninja build"; exit 0; }
mapfile -t headers < <(ninja -C "$build" -t deps 2>/dev/null |
  awk '/^[^ ].*\.o: / { ship = ($1 ~ /^CMakeFiles\/retrace(_machine|_player|_host_play|_host_core|_host|_cli|_version)?\.dir\// || $1 ~ /^CMakeFiles\/retrace-player\.dir\//) }
       ship && /^ +\/usr\// { print $1 }' | sort -u)
[ "${#headers[@]}" -gt 100 ] || fail "only ${#headers[@]} system headers traced: is the build complete?"
packages=$(dpkg -S "${headers[@]}" 2>/dev/null | cut -d: -f1 | tr ', ' '\n\n' | sed '/^$/d' | sort -u)
for package in $packages; do
  grep -q "^$package " <<<"$embedded" && continue
  grep -qw -- "$package" <<<"$linked" && continue
  fail "the programs are compiled from headers of $package, which is neither embedded with a stanza nor linked"
done
echo "copyright: ok ($(wc -w <<<"$packages") packages traced)"
