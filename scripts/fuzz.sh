#!/usr/bin/env bash
# Builds the libFuzzer targets (preset `fuzz`: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a while.
#
#   bash scripts/fuzz.sh [seconds per target, default 20] [target ...]
#   bash scripts/fuzz.sh --build-only
#
# Targets are the folder names under tests/fuzz (settings, cf_html, ...); all
# of them by default, as many at once as there are cores (FUZZ_JOBS): each
# target is one process on one core. Each run starts from the seeds in tests/fuzz/<target>
# and keeps what it learns in build/fuzz/corpus/<target>, so a second run
# goes on from there. A crash leaves its input in build/fuzz/crashes/ and
# makes the script fail; the input then belongs in the seed folder (it is
# replayed by the unit tests from then on) and the fault in a unit test of
# the subsystem.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = --build-only ]; then
  cmake --preset fuzz >/dev/null
  exec cmake --build --preset fuzz -j "${FUZZ_BUILD_JOBS:-$(nproc)}"
fi
seconds="${1:-20}"
shift || true
if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(sed -n 's/^tessary_fuzz(\([a-z0-9_]*\).*/\1/p' tests/fuzz/CMakeLists.txt)
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${FUZZ_BUILD_JOBS:-$(nproc)}"

out=build/fuzz
mkdir -p "$out/crashes"
failed=()
run_target() {
  local t="$1"
  mkdir -p "$out/corpus/$t"
  # Leaks are not this pass's concern (the sanitizer suites run LeakSanitizer).
  ASAN_OPTIONS=detect_leaks=0 "$out/tests/fuzz/fuzz_$t" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$out/crashes/$t-" \
    "$out/corpus/$t" "tests/fuzz/$t" >"$out/$t.log" 2>&1
}
jobs="${FUZZ_JOBS:-$(nproc)}"
for ((first = 0; first < ${#targets[@]}; first += jobs)); do
  batch=("${targets[@]:first:jobs}")
  pids=()
  for t in "${batch[@]}"; do
    echo "fuzz: $t for ${seconds}s"
    run_target "$t" &
    pids+=($!)
  done
  for i in "${!batch[@]}"; do
    t="${batch[$i]}"
    if ! wait "${pids[$i]}"; then
      failed+=("$t")
      tail -n 40 "$out/$t.log"
    fi
    echo "fuzz: $t: $(grep -E '^stat::(number_of_executed_units|new_units_added)' "$out/$t.log" | tr '\n' ' ' || true)"
  done
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]} (inputs in $out/crashes)" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets ran ${seconds}s each without a fault"
