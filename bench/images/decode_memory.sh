#!/usr/bin/env bash
# Peak memory of the real program (release build) while it takes large
# images: copied, and named by the pages of copied links; many programs
# reading a kept image. Words given choose the cases by name.
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/lib.sh
release_build tessary
on_desktop python3 bench/images/decode_memory.py build/release/tessary "$@"
