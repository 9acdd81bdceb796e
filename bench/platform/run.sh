#!/usr/bin/env bash
# Clipboard transfers on the X desktop against xclip: reading a 1 MiB HTML
# copy and a 3840x2160 PNG copy, writing the same and xclip reading them
# back. Runs on a fresh virtual desktop when none is given (release build).
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/lib.sh
release_build platform_clipboard_bench
on_desktop build/release/bench/platform/platform_clipboard_bench
