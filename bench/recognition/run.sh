#!/usr/bin/env bash
# Text recognition: engine load, a 400x80 image and a 1920x1080 screenshot of
# text with a loaded engine, a whole warm recognition. Release build.
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/lib.sh
release_build recognition_bench
build/release/bench/recognition/recognition_bench
