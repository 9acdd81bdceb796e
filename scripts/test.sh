#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test suite:
# the native unit and integration tests, the end-to-end tests on a virtual
# desktop, and the page's tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh ci

status=0
bash scripts/desktop.sh run -- ctest --preset ci -j "$(nproc)" || status=1

if [ -f ui/package.json ]; then
  (cd ui && npm test --silent) || status=1
fi
exit $status
