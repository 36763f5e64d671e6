#!/bin/sh
# sides_apart.sh SCENE_RENDER: every theme's white pieces read far lighter than its black ones: at least
# twice as light in the top view with the options' defaults, and 1.6 times in the opening view with
# shadows and mirror images off.
render=$1
out=$(mktemp)
trap 'rm -f "$out"' EXIT
check() {  # THEME VIEW MINIMUM ARGUMENTS...
    theme=$1 view=$2 minimum=$3
    shift 3
    ratio=$("$render" --theme "$theme" --size 400x320 --sides "$@" "$out" | awk '/^sides/ { print $7 }')
    echo "theme $theme $view ratio ${ratio:-none} (at least $minimum)"
    awk -v r="${ratio:-0}" -v m="$minimum" 'BEGIN { exit !(r >= m) }'
}
themes=0 failed=0
while "$render" --theme "$themes" --size 64x64 "$out" > /dev/null 2>&1; do
    check "$themes" top 2.0 --top 0 || failed=1
    check "$themes" 3D 1.6 --set env,bump || failed=1
    themes=$((themes + 1))
done
[ "$themes" -ge 4 ] && [ "$failed" -eq 0 ]
