# Sourced by the record tests: a small content image whose default recording is short.
#
# A picture of diagonal colour bands with a palette of ramps, a band of 16x16 glyphs at row 80
# moving 2 pixels a frame, the script "ABCD" then a restart (a glyph every 8 frames, so the
# script restarts in the frame loop's pass 32 and the show completes 32 frames), outro none,
# and an end screen "THE END" in yellow on blue. Default recording: 32 + 140 frames.

# shellcheck source=image_bytes.bash
source "$(dirname "${BASH_SOURCE[0]}")/image_bytes.bash"

make_record_image() {  # OUT
  local out=$1 i row="" ramp="" order=""
  head -c 159097 /dev/zero > "$out"
  poke "$out" 64036 ff ff ff ff              # scriptPos, reserved FFFFh
  poke "$out" 82541 fe ff                    # reserved FFFEh
  poke "$out" 84079 40 40 03                 # fade steps, reserved 03h
  poke "$out" 84903 90 01                    # splitLine 400
  fill "$out" 84905 312 14                   # reserved 0Ch bytes
  poke "$out" 85217 43 55 54                 # "CUT"
  fill "$out" 85220 50 44                    # exit text: all "$" ...
  poke "$out" 85220 0a 0d                    # ... after one line break
  for i in $(seq 0 159); do order+=$(printf '%02x ' "$i"); done
  # shellcheck disable=SC2086
  poke "$out" 85270 $order                   # tile orders
  # shellcheck disable=SC2086
  poke "$out" 85430 $order
  poke "$out" 85590 01 01 01 04 00 04 00 ff ff  # effects, slide speeds, cycleTop
  poke "$out" 85799 10 00 10 00              # glyph height and width 16
  poke "$out" 86315 00 64 02 00 41 42 43 44 e7  # band at row 80, speed 2, "ABCD" + restart
  poke "$out" 90319 0e 00                    # endScreenLength 14: "THE END"
  poke "$out" 90321 54 1e 48 1e 45 1e 20 1e 45 1e 4e 1e 44 1e
  # Palette: colour n = (n mod 64, n/4, 63 - n mod 64).
  for i in $(seq 0 255); do ramp+=$(printf '%02x %02x %02x ' $((i % 64)) $((i / 4)) $((63 - i % 64))); done
  # shellcheck disable=SC2086
  poke "$out" 94329 $ramp
  # Picture rows: 320 bytes of (x + 2y) mod 256; glyphs: the same rows from the font sheet.
  for i in $(seq 0 199); do
    row=$(for x in $(seq 0 8 319); do printf '\\x%02x' $(((x + 2 * i) % 256)); done)
    # shellcheck disable=SC2059
    printf "$row" | sed 's/./&&&&&&&&/g' | head -c 320 | dd of="$out" bs=1 seek=$((95097 + 320 * i)) conv=notrunc status=none
  done
  dd if="$out" of="$out" bs=1 skip=95097 seek=0 count=5120 conv=notrunc status=none
}
