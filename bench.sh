#!/usr/bin/env bash
# Builds and runs the benchmarks in bench/.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh build Release
for b in build/bin/bench-*; do
  [[ -x "$b" ]] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
