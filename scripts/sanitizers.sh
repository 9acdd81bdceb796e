#!/usr/bin/env bash
# The test suites under the sanitizers, each program run whole.
#   asan: AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer
#         (preset asan) over the suites of everything that reads outside
#         input (clipboard formats, images, pages, settings, release
#         manifests, clip image paths, file lists) and the store under it;
#         then the whole program of that build through a short session on
#         the virtual desktop (tests/e2e/sanitized_program_test.cpp);
#   tsan: ThreadSanitizer (preset tsan) over the suites of the lock-heavy
#         parts: history store, watchers, enrichment, commands and paste;
#         then the X11 platform's suites (the selection engine's thread
#         against its callers) on a virtual desktop of their own.
# Only these programs are built, which keeps the pass within CI's time on a
# small machine; `bash scripts/sanitizers.sh asan all` builds and runs every
# unit and integration suite under ASan instead.
#
#   bash scripts/sanitizers.sh [--build-only] [asan [all]] [tsan]      (asan and tsan by default)
#
# --build-only builds what the passes run and runs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

build_only=false
if [ "${1:-}" = --build-only ]; then
  build_only=true
  shift
fi
passes=("$@")
[ ${#passes[@]} -gt 0 ] || passes=(asan tsan)
jobs="${SANITIZER_JOBS:-$(nproc)}"

# Test programs by folder/name under tests/; a folder not (yet) on this
# branch is left out.
asan_suites=(
  base/base_tests
  settings/settings_tests
  log/log_tests
  formats/formats_tests
  clipboard/clipboard_tests
  clipboard/clipboard_codec_tests
  imaging/imaging_tests
  history/history_tests
  history/history_integration_tests
  images/clip_images_tests
  images/clip_images_integration_tests
  capture/capture_watcher_tests
  capture/capture_source_tests
  capture/capture_screenshot_tests
  links/links_scan_tests
  links/links_fetch_tests
  links/links_task_tests
  net/net_tests
  sensitive/sensitive_tests
  platform/platform_fake_tests
  platform_linux/platform_linux_tests
  shell/shell_unit_tests
  updater/updater_unit_tests
  commands/commands_tests
  robustness/robustness_settings_tests
)
for seeds in tests/fuzz/*/; do
  [ -d "$seeds" ] && asan_suites+=("fuzz/fuzz_$(basename "$seeds")_seeds")
done
tsan_suites=(
  history/history_tests
  history/history_integration_tests
  images/clip_images_tests
  images/clip_images_integration_tests
  capture/capture_watcher_tests
  capture/capture_screenshot_tests
  links/links_task_tests
  app/app_tests
  commands/commands_tests
  paste/paste_tests
  robustness/robustness_settings_tests
)
# These need an X display.
tsan_desktop_suites=(
  platform_linux/platform_linux_e2e_tests
)

# The asan build's program, idle, copying, showing the panel and the
# settings, and quitting, with its reports and leaks checked at the end.
run_sanitized_program() {
  cmake --preset asan >/dev/null
  cmake --build --preset asan -j "$jobs" --target tessary e2e_sanitized_program_tests
  $build_only && return
  bash scripts/desktop.sh run -- ctest --preset asan -L e2e -R '^SanitizedProgram\.' --no-tests=error
}

# Builds the suites that exist in the tree and runs them, several at once.
run_suites() {
  local preset="$1"
  shift
  local present=() targets=()
  for s in "$@"; do
    if grep -qs "$(basename "$s")" "tests/$(dirname "$s")/CMakeLists.txt" ||
       [ "$(dirname "$s")" = fuzz ]; then
      present+=("$s")
      targets+=("$(basename "$s")")
    fi
  done
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" --target "${targets[@]}"
  $build_only && return
  mkdir -p "build/$preset/logs"
  printf '%s\n' "${present[@]}" | xargs -P "$jobs" -I{} sh -c '
    log="build/'"$preset"'/logs/$(basename {}).log"
    if "build/'"$preset"'/tests/{}" --gtest_brief=1 >"$log" 2>&1; then
      echo "'"$preset"': {} passed"
    else
      echo "'"$preset"': {} FAILED"; tail -n 80 "$log"; exit 1
    fi'
}

# Suites that need an X display, one after another on one fresh virtual
# desktop: they share its clipboard. A hang fails the suite after 20 minutes.
run_desktop_suites() {
  local preset="$1"
  shift
  local present=() targets=()
  for s in "$@"; do
    if grep -qs "$(basename "$s")" "tests/$(dirname "$s")/CMakeLists.txt"; then
      present+=("$s")
      targets+=("$(basename "$s")")
    fi
  done
  [ ${#present[@]} -gt 0 ] || return 0
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" --target "${targets[@]}"
  $build_only && return
  mkdir -p "build/$preset/logs"
  bash scripts/desktop.sh run -- bash -c '
    status=0
    for s in "$@"; do
      log="build/'"$preset"'/logs/$(basename "$s").log"
      if timeout 1200 "build/'"$preset"'/tests/$s" --gtest_brief=1 >"$log" 2>&1; then
        echo "'"$preset"': $s passed"
      else
        echo "'"$preset"': $s FAILED"; tail -n 80 "$log"; status=1
      fi
    done
    exit $status' desktop-suites "${present[@]}"
}

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp"

status=0
while [ ${#passes[@]} -gt 0 ]; do
  pass="${passes[0]}"
  passes=("${passes[@]:1}")
  case "$pass" in
    asan)
      if [ "${passes[0]:-}" = all ]; then
        passes=("${passes[@]:1}")
        cmake --preset asan >/dev/null
        cmake --build --preset asan -j "$jobs"
        $build_only || ctest --preset asan -L 'unit|integration' -j "$jobs" || status=1
      else
        run_suites asan "${asan_suites[@]}" || status=1
      fi
      run_sanitized_program || status=1
      ;;
    tsan)
      run_suites tsan "${tsan_suites[@]}" || status=1
      run_desktop_suites tsan "${tsan_desktop_suites[@]}" || status=1
      ;;
    *)
      echo "sanitizers: unknown pass $pass" >&2
      exit 2
      ;;
  esac
done
exit $status
