#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Release build, then the sanitizer build,
# then the fuzz targets over their seed corpora.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
jobs=$(nproc)

scripts/build.sh build Release
(cd build && ctest --output-on-failure -j "$jobs")

scripts/build.sh build-asan Sanitize
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" -LE nosan)

# Every fuzz target once over its seed corpus, built with clang in build-fuzz/: seconds, not a campaign.
./fuzz.sh all 0
