#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test suite:
# the native unit and integration tests, the end-to-end tests on a virtual
# desktop, the page's tests, the sanitizer suites and a short fuzzing pass.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh ci

status=0
# The page first: its build rewrites ui/dist, which the builds below embed.
if [ -f ui/package.json ]; then
  if [ "${CI:-}" = true ]; then
    # CI machines carry a newer Node than Debian 12 has: there the page is
    # installed, built and tested the way a plain Debian 12 set-up does it.
    bash scripts/debian-node.sh || status=1
  else
    (source scripts/page-node.sh && use_page_node && cd ui && npm test --silent) || status=1
  fi
fi

# The desktop tests spend most of their time waiting on the virtual desktop:
# meanwhile the sanitizer and fuzzing builds go on at the lowest priority, so
# that the passes below find them built. A fault there shows again when the
# pass itself builds.
setsid nice -n 19 sh -c 'bash scripts/sanitizers.sh --build-only && bash scripts/fuzz.sh --build-only' \
  >build/prebuild.log 2>&1 &
prebuild=$!
trap 'kill -- -"$prebuild" 2>/dev/null || true' EXIT

bash scripts/desktop.sh run -- ctest --preset ci -j "$(nproc)" || status=1
wait "$prebuild" || echo "test: the early sanitizer or fuzzing build failed (build/prebuild.log)"
trap - EXIT

# The sanitizer suites (scripts/sanitizers.sh) and a short fuzzing pass over
# every parser of outside input (scripts/fuzz.sh; FUZZ_SECONDS per target).
bash scripts/sanitizers.sh || status=1
bash scripts/fuzz.sh "${FUZZ_SECONDS:-10}" || status=1
exit $status
