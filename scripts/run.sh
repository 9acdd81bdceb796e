#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
if [ -z "${DISPLAY:-}" ]; then
  echo "run: no X display (DISPLAY is empty); start it from a desktop session" >&2
  exit 1
fi
exec build/release/tessary "$@"
