#!/usr/bin/env bash
# build.sh DIR TYPE: configures (once) and builds the tree into DIR.
set -euo pipefail
dir=$1; type=$2
top=$(cd "$(dirname "$0")/.." && pwd)
if [[ ! -f "$top/$dir/build.ninja" ]]; then
  cmake -S "$top" -B "$top/$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type"
fi
cmake --build "$top/$dir"
