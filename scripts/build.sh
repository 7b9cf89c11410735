#!/usr/bin/env bash
# Installs what is missing, then configures and builds the project, or only the targets named.
# Usage: scripts/build.sh [build folder [target...]]   (SANITIZE=address|thread selects a sanitizer build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

sanitize=${SANITIZE:-}
build=${1:-$root/build${sanitize:+-$sanitize}}
shift $(($# > 0 ? 1 : 0))
jobs=${JOBS:-$(nproc)}

cmake -S "$root" -B "$build" -DSANITIZE="$sanitize" >/dev/null
targets=()
[ $# -gt 0 ] && targets=(--target "$@")
cmake --build "$build" -j "$jobs" "${targets[@]}"
