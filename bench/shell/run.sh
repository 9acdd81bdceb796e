#!/usr/bin/env bash
# The shell on a virtual desktop with a session bus (bench/app/session.sh):
# launch, memory, bridge round trip, history events (release build), with
# and without the WebKit environment switches.
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=build/release/bench/shell/shell_bench
if [ ! -x "$bin" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target shell_bench
fi
bash bench/app/session.sh "$bin"
bash bench/app/session.sh "$bin" --webkit-env
