#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
  echo "run: no X display (DISPLAY is empty); without a desktop session, try it on a virtual one: bash scripts/desktop.sh run -- bash scripts/run.sh" >&2
  exit 1
fi
bash scripts/setup.sh
bash scripts/build.sh release
exec build/release/tessary "$@"
