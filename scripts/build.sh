#!/usr/bin/env bash
# build.sh DIR TYPE: configures (once) and builds the tree into DIR.
set -euo pipefail
dir=$1; type=$2
top=$(cd "$(dirname "$0")/.." && pwd)
# Configure every time: a subsystem folder that appeared since the last run joins the build.
cmake -S "$top" -B "$top/$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" >/dev/null
cmake --build "$top/$dir"
