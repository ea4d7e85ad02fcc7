# A collection of intros for site tests and benchmarks, made from the starter with `retrace new`
# and `retrace pack`: intro N scrolls "INTRO NUMBER N" first and the word "XYLON" deep in its
# text (after the pause), and takes its turn of the intro effects. Most are loose files; some
# sit in ZIPs (one with two intros, one inside another ZIP), and one file is a broken archive.
#   make_site_collection RETRACE DIR COUNT
make_site_collection() {
  local retrace=$1 dir=$2 count=$3 i effect
  local starter
  starter=$(mktemp -d)
  "$retrace" new "$starter/src" >/dev/null
  mkdir -p "$dir/loose" "$dir/zips" "$starter/out"
  local effects=(fade-in tiles slide instant)
  mv "$starter/src/script.txt" "$starter/script.orig"
  for i in $(seq 1 "$count"); do
    effect=${effects[$((i % 4))]}
    sed -e "s/^WELCOME TO YOUR NEW INTRO!/INTRO NUMBER $i./" \
        -e "s/^{faster 2}FASTER.../{faster 2}FASTER... XYLON$i.../" "$starter/script.orig" >"$starter/src/script.txt"
    sed -i "s/^intro = \"[a-z-]*\"/intro = \"$effect\"/" "$starter/src/intro.toml"
    "$retrace" pack "$starter/src" -o "$starter/out/INTRO$i.EXE" >/dev/null
  done
  # Loose files, then ZIPs of one, a ZIP of two, and a ZIP inside a ZIP.
  for i in $(seq 1 "$count"); do
    case $((i % 7)) in
      0) (cd "$starter/out" && zip -q "$dir/zips/REL$i.ZIP" "INTRO$i.EXE") ;;
      *) cp "$starter/out/INTRO$i.EXE" "$dir/loose/" ;;
    esac
  done
  (cd "$starter/out" && zip -q "$dir/zips/PAIR.ZIP" INTRO1.EXE INTRO2.EXE)
  (cd "$starter/out" && zip -q inner.zip INTRO3.EXE && zip -q "$dir/zips/NESTED.ZIP" inner.zip)
  printf 'PK\003\004broken' >"$dir/zips/BROKEN.ZIP"
  rm -rf "$starter"
}
