#!/usr/bin/env bash
# The terminal show over a slow link, in tmux: how long after Esc the end screen shows, on a
# link of 200 KB/s with 1 MB buffered on the way (bench/tools/slow_link.py) against a local one,
# and the bytes a second the show writes at 80x24 and 200x60 in each colour mode.
#   bench/terminal_lag.sh BUILD/retrace
set -euo pipefail
retrace=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
command -v tmux >/dev/null || { echo "tmux is not installed" >&2; exit 1; }
work=$(mktemp -d)
server=""
sessions=0
trap 'tmux -L "$server" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
"$retrace" pack "$here/../demo" -o "$work/demo.img" >/dev/null

pane() { tmux -L "$server" capture-pane -p 2>/dev/null; }
wait_for() {  # SECONDS PATTERN
  local deadline=$((SECONDS + $1))
  until pane | grep -qF -- "$2"; do
    ((SECONDS < deadline)) && tmux -L "$server" has-session 2>/dev/null || return 1
    sleep 0.02
  done
}
session() {  # WIDTH HEIGHT COMMAND
  [ -z "$server" ] || tmux -L "$server" kill-server 2>/dev/null || true
  sessions=$((sessions + 1))
  server="retrace-lag-$$-$sessions"  # a fresh server: the last one may still be closing
  tmux -L "$server" -f /dev/null new-session -d -x "$1" -y "$2" \
    "export LC_ALL=C.UTF-8 COLORTERM=truecolor; $3; echo EXIT=\$?; sleep 60"
}

# Esc to the end screen (the built-in intro's outro takes part of it), with the link given,
# in $result (not printed: a command substitution's subshell would lose track of its tmux).
lag() {  # RATE BUFFER
  session 100 30 "python3 '$here/tools/slow_link.py' $1 $2 -- env -u DISPLAY -u WAYLAND_DISPLAY '$retrace' play '$work/demo.img'"
  wait_for 20 "▀" || { echo "no picture: $(pane)" >&2; exit 1; }
  sleep 5
  local start end
  start=$(date +%s.%N)
  tmux -L "$server" send-keys Escape
  wait_for 120 "Thanks for watching!" || { echo "no end screen: $(pane)" >&2; exit 1; }
  end=$(date +%s.%N)
  result=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
}
lag 0 65536
local_lag=$result
lag 200000 1000000
slow_lag=$result
printf 'Esc to the end screen: %.2f s locally, %.2f s over 200 KB/s with 1 MB buffered (%.2f s more)\n' \
  "$local_lag" "$slow_lag" "$(awk -v a="$local_lag" -v b="$slow_lag" 'BEGIN { print b - a }')"

# Bytes a second, five seconds into the show, for five seconds, in $result.
rate() {  # WIDTH HEIGHT ENVIRONMENT
  session "$1" "$2" "env -u DISPLAY -u WAYLAND_DISPLAY $3 '$retrace' play '$work/demo.img'"
  wait_for 20 "▀" || wait_for 5 "EXIT=" || true
  sleep 5
  : >"$work/stream"
  tmux -L "$server" pipe-pane -o "cat >'$work/stream'"
  sleep 5
  tmux -L "$server" pipe-pane
  result=$(($(stat -c %s "$work/stream") / 5))
}
for size in "80 24" "200 60"; do
  read -r w h <<<"$size"
  printf 'bytes a second at %sx%s:' "$w" "$h"
  for mode in "24-bit:COLORTERM=truecolor TERM=xterm-256color" "256:COLORTERM= TERM=xterm-256color" \
              "16:COLORTERM= TERM=xterm" "no UTF-8:COLORTERM=truecolor LC_ALL=C"; do
    rate "$w" "$h" "${mode#*:}"
    printf ' %s %s KB/s;' "${mode%%:*}" "$((result / 1000))"
  done
  echo
done
