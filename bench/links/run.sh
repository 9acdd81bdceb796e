#!/usr/bin/env bash
# Link previews end to end against a loopback server, and the page scan alone (release build).
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/lib.sh
release_build links_bench
no_proxy=127.0.0.1 ./build/release/bench/links/links_bench --benchmark_min_time=0.5
