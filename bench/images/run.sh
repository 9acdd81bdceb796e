#!/usr/bin/env bash
# Taking a screenshot into the history (hash, thumbnail, PNG file, add_image
# new and duplicate), then libspng against libpng at several settings.
# TESSARY_BENCH_IMAGE=<png> adds a real screenshot to the encoder comparison.
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/lib.sh
release_build images_bench png_encoder_bench
build/release/bench/images/images_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
build/release/bench/images/png_encoder_bench
