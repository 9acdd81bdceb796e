#!/usr/bin/env bash
# Builds the optimised benchmarks and runs every bench/<subsystem>/run.sh,
# printing their figures. Not part of the test run.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release
for script in bench/*/run.sh; do
  echo "== ${script%/run.sh}"
  bash "$script"
done
