#!/bin/sh
# Renders the golden pages again with htmlrender and records the fonts and FreeType they were made with.
# Look at every picture before committing them.
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../../build}
for page in text lists boxes; do
  "$build/bin/htmlrender" --crop "$here/$page.html" "$here/$page.png" >/dev/null
done
fonts="$build/runtime/fonts"
{
  header=$(find /usr/include/freetype2 -name freetype.h | head -1)
  echo "freetype $(awk '/#define FREETYPE_(MAJOR|MINOR|PATCH)/ {printf "%s%s", sep, $3; sep="."}' "$header")"
  echo "tahoma.ttf $(stat -c %s "$fonts/tahoma.ttf")"
  echo "arial.ttf $(stat -c %s "$fonts/arial.ttf")"
} > "$here/manifest.txt"
echo "goldens written to $here; review them by eye"
