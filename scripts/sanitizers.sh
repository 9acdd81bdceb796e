#!/usr/bin/env bash
# The test suites under the sanitizers.
#   asan: AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer
#         (preset asan) over every unit and integration test;
#   tsan: ThreadSanitizer (preset tsan) over the suites of the lock-heavy
#         parts: history store, watchers, enrichment, the application core.
#
#   bash scripts/sanitizers.sh [asan] [tsan]      (both by default)
set -euo pipefail
cd "$(dirname "$0")/.."

passes=("$@")
[ ${#passes[@]} -gt 0 ] || passes=(asan tsan)
jobs="${SANITIZER_JOBS:-$(nproc)}"

# Test programs for ThreadSanitizer, by folder/name under tests/.
tsan_suites=(
  history/history_tests
  history/history_integration_tests
  images/clip_images_tests
  capture/capture_watcher_tests
  capture/capture_screenshot_tests
  links/links_task_tests
  recognition/recognition_tests
  app/app_tests
  robustness/robustness_settings_tests
)

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp"

status=0
for pass in "${passes[@]}"; do
  case "$pass" in
    asan)
      cmake --preset asan >/dev/null
      cmake --build --preset asan -j "$jobs"
      ctest --preset asan -L 'unit|integration' -j "$jobs" || status=1
      ;;
    tsan)
      cmake --preset tsan >/dev/null
      targets=()
      for s in "${tsan_suites[@]}"; do
        [ -f "tests/$(dirname "$s")/CMakeLists.txt" ] && targets+=("$(basename "$s")")
      done
      cmake --build --preset tsan -j "$jobs" --target "${targets[@]}"
      for s in "${tsan_suites[@]}"; do
        program="build/tsan/tests/$s"
        [ -x "$program" ] || continue
        echo "tsan: $s"
        if ! "$program" --gtest_brief=1 >"build/tsan/$(basename "$s").log" 2>&1; then
          status=1
          tail -n 60 "build/tsan/$(basename "$s").log"
        fi
      done
      ;;
    *)
      echo "sanitizers: unknown pass $pass" >&2
      exit 2
      ;;
  esac
done
exit $status
