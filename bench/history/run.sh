#!/usr/bin/env bash
# Runs the history benchmark from the optimised build and prints its figures.
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=build/release/bench/history/history_bench
if [ ! -x "$bin" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target history_bench
fi
"$bin"
"$bin" --keep-heap
