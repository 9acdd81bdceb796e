#!/usr/bin/env bash
# Tessary side by side with CopyQ, the clipboard manager Linux users already
# pick, on one virtual desktop: capture delay, idle cost, memory, start-up.
# On demand only; takes 10-15 minutes. CopyQ comes from Debian's packages and
# is installed here when missing (it is no dependency of the program).
# COPIES and IDLE_SECONDS shorten a trial run.
set -euo pipefail
cd "$(dirname "$0")/../.."

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
if ! command -v copyq >/dev/null; then
  echo "peer: installing copyq from Debian" >&2
  export DEBIAN_FRONTEND=noninteractive
  sudo_if_needed apt-get update -q >/dev/null
  sudo_if_needed apt-get install -y -q copyq </dev/null >/dev/null
fi

CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-3}" bash scripts/build.sh release >/dev/null

work=$(mktemp -d /tmp/tessary-peer.XXXXXX)
trap 'rm -rf "$work"' EXIT
echo "copyq: $(copyq --version 2>/dev/null | head -n1); $(nproc) cores"
bash scripts/desktop.sh run -- build/release/bench/peer/peer_bench build/release/tessary "$work" \
  "${COPIES:-200}" "${IDLE_SECONDS:-60}"

# The capture delay above is mostly Tessary's 0.4 s polling; its own work once
# a tick finds a copy is measured in-process by bench/capture.
echo
echo "Tessary's work in a watcher tick that finds a new copy (bench/capture: in-memory clipboard; X11, a copy"
echo "owned by another client):"
bash scripts/desktop.sh run -- build/release/bench/capture/capture_bench --benchmark_filter=BM_TickWithANewCopy \
  --benchmark_min_time=0.5 2>/dev/null | grep -E '^(Benchmark|BM_)'
