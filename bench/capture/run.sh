#!/usr/bin/env bash
# The clipboard watcher's tick with a new copy (1,000 and 10,000 clips) and
# idle, on the in-memory platform and on X11: a copy owned by another client,
# and idle with an application window in front and without. Runs on a fresh
# virtual desktop when none is given (release build).
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/lib.sh
release_build capture_bench
on_desktop build/release/bench/capture/capture_bench --benchmark_min_time=0.5
