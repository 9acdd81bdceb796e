#!/usr/bin/env bash
# Text recognition: engine load, a 400x80 image and a 1920x1080 screenshot of
# text with a loaded engine, a whole warm recognition. Run twice: with the
# engine's OpenMP threads as they come, and with one thread. Release build.
set -euo pipefail
cd "$(dirname "$0")/../.."
build/release/bench/recognition/recognition_bench
echo "-- OMP_THREAD_LIMIT=1"
OMP_THREAD_LIMIT=1 build/release/bench/recognition/recognition_bench
