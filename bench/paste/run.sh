#!/usr/bin/env bash
# Time from paste_clip to the Ctrl+V keystrokes with the target already in
# front (1,000 and 10,000 clips): in memory with real sleeps, then on the X
# desktop with a Tk field as the target. Runs on a fresh virtual desktop when
# none is given (release build).
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/lib.sh
release_build paste_bench
on_desktop build/release/bench/paste/paste_bench
