# Sourced by the play, window, terminal and bundle tests: a small content image and helpers.
#
# The image: the usual start values, a picture whose left half is red (colour 1) and right
# half blue (colour 2), an empty scroll band at rows 180..195, and an end screen of two rows:
# "RETRACE END" in yellow on blue, then the bytes of an escape sequence (ESC [ 2 J). The exit
# text is CR LF CR LF "bye" ESC CR LF, so the DOS prompt would come on row 3.

# shellcheck source=image_bytes.bash
source "$(dirname "${BASH_SOURCE[0]}")/image_bytes.bash"

make_test_image() {  # OUT
  local out=$1 i order=""
  head -c 159097 /dev/zero > "$out"
  poke "$out" 64036 ff ff ff ff              # scriptPos, reserved FFFFh
  poke "$out" 82541 fe ff                    # reserved FFFEh
  poke "$out" 84079 40 40 03                 # fade steps, reserved 03h
  poke "$out" 84903 90 01                    # splitLine 400
  fill "$out" 84905 312 14                   # reserved 0Ch bytes
  poke "$out" 85217 43 55 54                 # "CUT"
  fill "$out" 85220 50 44                    # exit text: all "$" ...
  poke "$out" 85220 0d 0a 0d 0a 62 79 65 1b 0d 0a  # ... after CR LF CR LF "bye" ESC CR LF
  for i in $(seq 0 159); do order+=$(printf '%02x ' "$i"); done
  # shellcheck disable=SC2086
  poke "$out" 85270 $order                   # tile order in
  # shellcheck disable=SC2086
  poke "$out" 85430 $order                   # tile order out
  poke "$out" 85590 01 01 01 04 00 04 00 ff ff  # effects, slide speeds, cycleTop
  poke "$out" 85799 10 00 10 00              # glyph height and width 16
  poke "$out" 86315 00 e1 02 00 20 e7        # band at row 180, speed 2, script " " + end
  poke "$out" 90319 40 01                    # endScreenLength 320
  poke "$out" 90321 52 1e 45 1e 54 1e 52 1e 41 1e 43 1e 45 1e 20 1e 45 1e 4e 1e 44 1e
  poke "$out" 90481 1b 07 5b 07 32 07 4a 07  # row 1: ESC [ 2 J
  poke "$out" 94332 3f 00 00 00 00 3f        # colours 1 red, 2 blue
  local row
  row=$(mktemp)
  { head -c 160 /dev/zero | tr '\0' '\1'; head -c 160 /dev/zero | tr '\0' '\2'; } > "$row"
  for i in $(seq 1 200); do cat "$row"; done | dd of="$out" bs=1 seek=95097 conv=notrunc status=none
  rm -f "$row"
}

skip() {
  echo "SKIP: $*"
  exit 0
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Waits up to $1 seconds of wall time (the command's own time included: a screenshot under
# load can take seconds) for the command in the remaining arguments to succeed.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  for (( ; ; )); do
    if "$@"; then return 0; fi
    if ((SECONDS >= deadline)); then return 1; fi
    sleep 0.1
  done
}

# Every process a test starts is ended by `cleanup`, on any way out.
test_tmux=""
test_xvfb=""
test_work=""
cleanup() {
  if [ -n "$test_tmux" ]; then tmux -L "$test_tmux" kill-server 2>/dev/null || true; fi
  if [ -n "$test_xvfb" ]; then kill "$test_xvfb" 2>/dev/null || true; wait "$test_xvfb" 2>/dev/null || true; fi
  if [ -n "$test_work" ]; then rm -rf "$test_work"; fi
}
trap cleanup EXIT

need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
  done
}

# A private X server, its screen $1 (default 800x600); sets test_display (":N").
start_xvfb() {
  need Xvfb
  "Xvfb" -displayfd 3 -screen 0 "${1:-800x600}x24" -nolisten tcp 3>"$test_work/display" 2>"$test_work/xvfb.log" &
  test_xvfb=$!
  wait_for 10 test -s "$test_work/display" || skip "Xvfb does not start: $(tail -1 "$test_work/xvfb.log")"
  test_display=":$(head -1 "$test_work/display")"
  # In sanitizer builds, the leak check at the exit of a window player (SDL, X11 and their
  # threads) now and then crashes LeakSanitizer's own tracer ("Tracer caught signal 11"), a fault
  # of the sanitizer runtime: the window players run without it. Our code's leaks stay checked
  # by the unit tests and the headless command-line tests.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
}

# A window's picture as a PNG file: WID FILE. import grabs the X server while it reads the
# window; a grab that meets the player's GL set-up can stall both, and ending import lets the
# server go on (the caller's wait_for tries again).
window_shot() { timeout 5 import -window "$1" "$2" 2>/dev/null; }
# The colour at X Y of window WID: "r,g,b".
window_pixel() {
  window_shot "$1" "$test_work/pixel.png" &&
    convert "$test_work/pixel.png" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

# A private tmux server with one 100x30 pane running the bash command $1, then "EXIT=status"
# and a pause. The pane's shell outlives a Ctrl+C sent to the command.
start_tmux() {
  need tmux
  if [ -n "$test_tmux" ]; then tmux -L "$test_tmux" kill-server 2>/dev/null || true; fi
  test_sessions=$((${test_sessions:-0} + 1))
  test_tmux="retrace-test-$$-$test_sessions"  # a fresh server: the last one may still be closing
  # A modern terminal's environment: true colour and a UTF-8 locale (a command may say otherwise).
  printf '%s\n' "trap 'true' INT" "export COLORTERM=truecolor LC_ALL=C.UTF-8" "$1" 'echo "EXIT=$?"' 'sleep 60' \
    >"$test_work/pane.sh"
  tmux -L "$test_tmux" -f /dev/null new-session -d -x 100 -y 30 "bash '$test_work/pane.sh'" ||
    skip "tmux cannot start a session"
}

pane() { tmux -L "$test_tmux" capture-pane -p "$@" 2>/dev/null; }
pane_has() { pane | grep -qF -- "$1"; }
