#!/usr/bin/env bash
# Installs what is missing, builds, lays out build/runtime and starts a program (game-d3d9 unless named).
set -euo pipefail
cd "$(dirname "$0")"
program=${1:-game-d3d9}
case "$program" in
  game-d3d9|game-d3d8) ;;
  *) echo "run.sh: unknown program '$program' (game-d3d9 or game-d3d8)" >&2; exit 2 ;;
esac
scripts/setup.sh
scripts/build.sh build Release
cd build/runtime
exec "../bin/$program"
