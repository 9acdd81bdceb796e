#!/usr/bin/env bash
# The clipboard watcher's tick with a new copy (1,000 and 10,000 clips) and
# idle (in-memory platform; X11 too when DISPLAY is set). Release build.
set -euo pipefail
cd "$(dirname "$0")/../.."
build/release/bench/capture/capture_bench --benchmark_min_time=0.5
