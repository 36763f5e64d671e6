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
if [[ "$program" == game-d3d8 && ! -x "build/bin/$program" ]]; then
  echo "run.sh: the build is complete, but $program is not part of it yet."
  exit 0
fi
cd build/runtime
exec "../bin/$program"
