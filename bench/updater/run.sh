#!/usr/bin/env bash
# Verification of a 50 MB package (prehashed and legacy signatures) against
# hashing it alone.
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/lib.sh
release_build updater_bench
build/release/bench/updater/updater_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
