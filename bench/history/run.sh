#!/usr/bin/env bash
# Runs the history benchmark from the optimised build and prints its figures.
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/lib.sh
release_build history_bench
build/release/bench/history/history_bench
build/release/bench/history/history_bench --keep-heap
