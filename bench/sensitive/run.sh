#!/usr/bin/env bash
# Masking over one large text and over many short ones (release build).
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/lib.sh
release_build sensitive_bench
./build/release/bench/sensitive/sensitive_bench --benchmark_min_time=0.5
