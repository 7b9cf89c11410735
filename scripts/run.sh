#!/usr/bin/env bash
# Builds Feedwell alone (not the tests, the benchmarks or the other programs) and starts it.
# Arguments are passed to Feedwell (job name, toolpath file).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" "$root/build" feedwell
exec "$root/build/bin/feedwell" "$@"
