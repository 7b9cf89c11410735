#!/usr/bin/env bash
# Builds everything and runs every test, windows under a virtual X server.
# SANITIZE=address (ASan+UBSan) or SANITIZE=thread builds and tests in build-address / build-thread.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sanitize=${SANITIZE:-}
build=$root/build${sanitize:+-$sanitize}
jobs=${JOBS:-$(nproc)}

"$root/scripts/build.sh" "$build"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}
export TSAN_OPTIONS=${TSAN_OPTIONS:-suppressions=$root/scripts/tsan.supp:halt_on_error=1:second_deadlock_stack=1}

cd "$build"
xvfb-run -a -s "-screen 0 1600x1200x24" \
  ctest --output-on-failure --no-tests=error -j "$jobs" "$@"
