#!/usr/bin/env bash
# Start-up and panel shortcut of the real program on a virtual desktop with
# a session bus (release build).
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/lib.sh
release_build tessary app_bench
bash bench/app/session.sh ./build/release/bench/app/app_bench "$PWD/build/release/tessary"
