#!/usr/bin/env bash
# A virtual desktop for tests: Xvfb on a free display, the openbox window
# manager, the xcompmgr compositor and the trayer tray host.
#   desktop.sh run -- <command...>   runs the command on a fresh desktop, then ends it
set -euo pipefail
[ "${1:-}" = run ] && [ "${2:-}" = -- ] || { echo "usage: desktop.sh run -- command..." >&2; exit 2; }
shift 2

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

# Xvfb picks a free display itself. On a loaded machine it can take seconds
# to say which, and one started beside other desktops can lose the race for
# a display number and end: then it is started again.
fdfile=$(mktemp)
errfile=$(mktemp)
display=
for attempt in 1 2 3; do
  Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp >"$fdfile" 2>"$errfile" &
  xvfb=$!
  for _ in $(seq 600); do
    [ -s "$fdfile" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
  done
  display=$(head -n1 "$fdfile")
  if [ -n "$display" ]; then pids+=("$xvfb"); break; fi
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  echo "desktop: Xvfb did not start (attempt $attempt): $(tail -n3 "$errfile" | tr '\n' ' ')" >&2
done
rm -f "$fdfile" "$errfile"
[ -n "$display" ] || { echo "desktop: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
openbox >/dev/null 2>&1 & pids+=($!)
xcompmgr >/dev/null 2>&1 & pids+=($!)
trayer --edge top --align right --widthtype pixel --width 120 --height 24 >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 && break; sleep 0.05; done
echo "desktop: DISPLAY=$DISPLAY" >&2
"$@"
