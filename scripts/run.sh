#!/usr/bin/env bash
# Builds everything and starts Feedwell. Arguments are passed to Feedwell (job name, toolpath file).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" "$root/build"

feedwell=$root/build/bin/feedwell
if [[ ! -x "$feedwell" ]]; then
  echo "Everything is built; Feedwell itself is not built yet."
  exit 0
fi
exec "$feedwell" "$@"
