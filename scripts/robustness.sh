#!/usr/bin/env bash
# The long robustness runs, on demand (CI runs shorter forms of both):
# the program killed with SIGKILL 20 times while 1,000 clips are copied, and
# a minute of load on a full history.
#
#   bash scripts/robustness.sh [clips, default 1000] [kills, default 20] [load seconds, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh ci

export TESSARY_KILL_CLIPS="${1:-1000}" TESSARY_KILL_ROUNDS="${2:-20}" TESSARY_LOAD_SECONDS="${3:-60}"
status=0
bash scripts/desktop.sh run -- build/ci/tests/robustness/robustness_program_tests \
  --gtest_filter='ProgramKill.*' || status=1
build/ci/tests/robustness/robustness_load_tests || status=1
exit $status
