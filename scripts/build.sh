#!/usr/bin/env bash
# Builds the page (when present) and the native core with one CMake preset.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-dev}"
if [ -f ui/package.json ]; then
  (cd ui && npm run build --silent)
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
