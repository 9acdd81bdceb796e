#!/usr/bin/env bash
# Builds the page (when present and its sources changed since its last build)
# and the native core with one CMake preset. The page's npm packages are
# installed first when they are missing, as on a fresh clone.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-dev}"
if [ -f ui/package.json ]; then
  # What the page build reads; ui/dist/index.html is written last by it.
  changed=$(find ui/src ui/public ui/index.html ui/package.json ui/package-lock.json ui/vite.config.ts \
    ui/tsconfig.json -newer ui/dist/index.html -print -quit 2>/dev/null || true)
  if [ ! -f ui/dist/index.html ] || [ -n "$changed" ]; then
    source scripts/page-node.sh
    bring_page_node
    install_page_packages
    (cd ui && npm run build --silent)
  fi
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
