#!/usr/bin/env bash
# Builds everything and starts Feedwell. Arguments are passed to Feedwell (job name, toolpath file).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" "$root/build"
exec "$root/build/bin/feedwell" "$@"
