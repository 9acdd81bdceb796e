#!/usr/bin/env bash
# Start-up and panel shortcut of the real program on a virtual desktop (release build).
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/desktop.sh run -- ./build/release/bench/app/app_bench "$PWD/build/release/tessary"
