#!/usr/bin/env bash
# The shell on a virtual desktop: launch, memory, bridge round trip, history
# events (release build), with and without the WebKit environment switches.
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=build/release/bench/shell/shell_bench
if [ ! -x "$bin" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target shell_bench
fi
bash scripts/desktop.sh run -- "$bin"
bash scripts/desktop.sh run -- "$bin" --webkit-env
