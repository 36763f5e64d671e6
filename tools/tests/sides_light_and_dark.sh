#!/bin/sh
# sides_light_and_dark.sh SCENE_RENDER...: with the options' defaults, every theme draws White's pieces light
# and Black's dark in the opening view and in both top views, through each renderer given: the mean
# luminance of White's pieces at least 170, of Black's at most 80.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
failed=0
check() {  # RENDER THEME VIEW ARGUMENTS...
    render=$1 theme=$2 view=$3
    shift 3
    sides=$("$render" --theme "$theme" --size 640x480 --sides "$@" "$out" | awk '/^sides/ { print $3, $5 }')
    echo "$(basename "$render") theme $theme $view white/black ${sides:-none} (white at least 170, black at most 80)"
    echo "${sides:-0 255}" | awk '{ exit !($1 >= 170 && $2 <= 80) }'
}
for render in "$@"; do
    themes=0
    while "$render" --theme "$themes" --size 64x64 "$out" > /dev/null 2>&1; do
        check "$render" "$themes" 3D || failed=1
        check "$render" "$themes" "top White" --top 0 || failed=1
        check "$render" "$themes" "top Black" --top 1 || failed=1
        themes=$((themes + 1))
    done
    [ "$themes" -ge 4 ] || failed=1
done
[ "$#" -ge 1 ] && [ "$failed" -eq 0 ]
