#!/usr/bin/env bash
# Installs what is missing, then configures and builds the project.
# Usage: scripts/build.sh [build folder]   (SANITIZE=address|thread selects a sanitizer build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

sanitize=${SANITIZE:-}
build=${1:-$root/build${sanitize:+-$sanitize}}
jobs=${JOBS:-$(nproc)}

cmake -S "$root" -B "$build" -DSANITIZE="$sanitize" >/dev/null
cmake --build "$build" -j "$jobs"
