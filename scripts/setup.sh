#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the runtime need, skipping what is present.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libx11-dev libgl-dev libegl-dev libgl1-mesa-dri
  libfreetype-dev libopenjp2-7-dev
  fonts-dejavu-core fonts-wine fonts-liberation2
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libxml2-dev libxml2-utils
  libxmp-dev libopenmpt-dev
  stockfish
  clang libclang-rt-14-dev
  libsodium-dev
  xvfb xdotool x11-xkb-utils x11-utils xauth
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  if [[ $(id -u) -eq 0 ]]; then sudo=(); else sudo=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
