#!/usr/bin/env bash
# Start-up and panel shortcut of the real program on a virtual desktop with
# a session bus (release build).
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ ! -x build/release/bench/app/app_bench ] || [ ! -x build/release/tessary ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target tessary app_bench
fi
bash bench/app/session.sh ./build/release/bench/app/app_bench "$PWD/build/release/tessary"
