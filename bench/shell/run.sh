#!/usr/bin/env bash
# The shell on a virtual desktop with a session bus (bench/app/session.sh):
# launch, memory, bridge round trip, history events (release build), with
# and without the WebKit environment switches.
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/lib.sh
release_build shell_bench
bash bench/app/session.sh build/release/bench/shell/shell_bench
bash bench/app/session.sh build/release/bench/shell/shell_bench --webkit-env
