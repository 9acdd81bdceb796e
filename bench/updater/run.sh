#!/usr/bin/env bash
# Verification of a 50 MB package (prehashed and legacy signatures) against
# hashing it alone. Expects the release build (bench/run.sh makes it).
set -euo pipefail
cd "$(dirname "$0")/../.."
build/release/bench/updater/updater_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
