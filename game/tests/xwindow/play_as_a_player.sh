#!/usr/bin/env bash
# play_as_a_player.sh PROGRAM BIN RUNTIME [OUT]: plays PROGRAM (game-d3d9 or game-d3d8) as a person at a
# desktop does, in a real X window on an Xvfb display of its own with a US keyboard layout, with real
# key and pointer events (xdotool), and a data folder of its own ($XDG_DATA_HOME). First run: a new
# player "Anna" named by typing, a second player "Zoey" typed on a German layout, a move, F9, the game saved, F12. Second run: the
# game loaded and played on to checkmate, and the window then destroyed from outside, which must end the
# program with status 0. Third run: a login to the lobby (lobby-server on a free port, named to the game by
# ORBIT_LOBBY_SERVER) as "alice", which LOGINS.TXT must then remember, and a chat line typed with AltGr
# and dead keys on a German layout, which the server must receive as the layout typed it. Then the files in the data folder are checked. BIN holds the programs and
# xwin; the programs start in RUNTIME, as run.sh starts them. Pictures of each step land in OUT.
set -uo pipefail
program=$1; bin=$(cd "$2" && pwd); runtime=$3; out=${4:-}
title="Orbit Chess 3D"
work=$(mktemp -d)
[[ -n "$out" ]] || out=$work/shots
mkdir -p "$out"
export XDG_DATA_HOME=$work/data SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
user="$XDG_DATA_HOME/orbitchess3d/c/ZUM Games"
game_pid=; xvfb_pid=; lobby_pid=; failures=0

finish() {
  [[ -n "$game_pid" ]] && kill "$game_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  [[ -n "$lobby_pid" ]] && kill "$lobby_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
step() { echo "-- $*"; }
shot() { "$bin/xwin" shot "$title" "$out/$program-$1.png" || true; }

# Xvfb picks a free display itself and writes its number to the descriptor. It never resets: a server
# that resets when its last client leaves (setxkbmap, between two steps) refuses the next one meanwhile.
exec 5> "$work/display"
Xvfb -displayfd 5 -noreset -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 5>&-
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.05; done
[[ -s "$work/display" ]] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
setxkbmap -layout us || { echo "FAIL: no US layout"; exit 1; }

# The window is 1024 x 768; the game draws 800 x 600 pixels over it, and lays its menus out in a
# 1280 x 1024 space: pointer positions are given in the game's pixels (px) or that space (virtual).
px() { echo $(( $1 * 128 / 100 )) $(( $2 * 128 / 100 )); }
virtual() { echo $(( $1 * 8 / 10 )) $(( $2 * 3 / 4 )); }
click() { xdotool mousemove $1 $2; sleep 0.3; xdotool mousedown 1; sleep 0.2; xdotool mouseup 1; sleep 0.3; }
key() { xdotool key --delay 150 "$@"; sleep 0.3; }
type_text() { xdotool type --delay 150 "$1"; sleep 0.3; }
# Until a file exists (and is not empty), or 60 seconds.
wait_file() {
  for _ in $(seq 600); do [[ -s "$1" ]] && return 0; sleep 0.1; done
  fail "no file $1"; return 1
}
# Until the menu item under the pointer is drawn yellow: the menus are up and took the pointer's move.
wait_yellow() {
  "$bin/xwin" colour "$title" $(( $1 - 22 )) $(( $2 - 8 )) 44 16 255 255 0 60 0.02 "${3:-120}"
}

start_game() {
  (cd "$runtime" && exec "$bin/$program") > "$work/$program.log" 2>&1 6>&- &
  game_pid=$!
  "$bin/xwin" wait "$title" 30 || { fail "no window"; return 1; }
}

# Until the program ends; its exit status, or 124 after 60 seconds.
wait_exit() {
  for _ in $(seq 600); do
    if ! kill -0 "$game_pid" 2>/dev/null; then
      wait "$game_pid"; local status=$?; game_pid=; return $status
    fi
    sleep 0.1
  done
  return 124
}

# Squares in window pixels as the camera shows the board to the side to move: from White's side, and
# from Black's, which sees the board turned round.
square() {
  local file=$(( $(printf '%d' "'${1:0:1}") - 96 )) rank=${1:1:1}
  if [[ $2 == black ]]; then file=$(( 9 - file )); rank=$(( 9 - rank )); fi
  local -a y=(0 680 585 494 422 356 296 235 180)
  # Rank 1 is widest: file centres spread out towards the viewer.
  local -a spread=(0 88 84 76 72 66 62 58 55)
  echo $(( 512 + (2 * file - 9) * ${spread[$rank]} / 2 )) ${y[$rank]}
}
move() {  # move FROM TO SIDE
  click $(square "$1" "$3"); sleep 0.5
  click $(square "$2" "$3"); sleep 3
}

step "$program: first run"
start_game || exit 1
# The first pointer move right after start-up must be the one the menus see.
xdotool mousemove $(virtual 640 512)
wait_yellow $(virtual 640 512) || { fail "the menus never showed Play under the pointer"; shot menus; exit 1; }
shot menus
click $(virtual 640 512)
sleep 1
click $(virtual 640 542)  # White's player
sleep 1.5
type_text "Anna"
shot anna-typed
click $(px 320 440)  # Select
wait_file "$user/Players/Anna.dat"
click $(virtual 640 572)  # Black's player
sleep 1.5
# Black names himself on a German layout, where Z and Y trade places: the letters are the layout's.
setxkbmap -layout de
type_text "Zoey"
setxkbmap -layout us
click $(px 320 440)
wait_file "$user/Players/Zoey.dat"
sleep 1
click $(virtual 640 512)  # on to the colours
sleep 1.5
click $(virtual 640 512)  # the start panel
sleep 3
shot game
move f2 f3 white
shot moved
key F9
sleep 1
type_text "zq"  # no field is open: the letters go nowhere, not into the save dialog's name
click $(virtual 100 250)  # the side menu's save item
sleep 1.5
type_text "g1"
key Return
wait_file "$user/Saves/g1.sav"
shot saved
click $(virtual 640 512)  # closes the confirmation
sleep 1
key F12
wait_exit; status=$?
[[ $status -eq 0 ]] || fail "F12 ended the first run with status $status"

step "$program: second run"
start_game || exit 1
xdotool mousemove $(virtual 640 530)
xdotool mousemove $(virtual 640 512)
wait_yellow $(virtual 640 512) || { fail "no menus in the second run"; shot menus2; exit 1; }
click $(virtual 640 512)
sleep 1
click $(virtual 640 662)  # load
sleep 1.5
shot load-dialog
click $(px 380 229)  # the first saved game
sleep 1.5
click $(virtual 640 512)  # the loaded game's panel
sleep 3
shot loaded
# A loaded game is seen from White's side; after a move the camera turns to the side to move.
move e7 e5 white
move g2 g4 white
move d8 h4 black
sleep 2
shot mate
"$bin/xwin" destroy "$title" || fail "no window to destroy"
wait_exit; status=$?
[[ $status -eq 0 ]] || { fail "a window destroyed from outside ended the program with status $status"; cat "$work/$program.log"; }

step "$program: a lobby login"
# lobby-server stands in for the game's lobby while its standard input stays open, on a port the system
# picks; the game is pointed at it as a player would point it at a server elsewhere.
mkfifo "$work/lobby-in"
"$bin/lobby-server" --bind 127.0.0.1 --port 0 --rooms echecs,lobby --log < "$work/lobby-in" > "$work/lobby.txt" 2>&1 &
lobby_pid=$!
exec 6> "$work/lobby-in"
for _ in $(seq 100); do grep -q '^listening' "$work/lobby.txt" 2>/dev/null && break; sleep 0.05; done
if grep -q '^listening' "$work/lobby.txt"; then
  export ORBIT_LOBBY_SERVER=$(sed -n 's/^listening //p' "$work/lobby.txt" | head -n1)
  start_game || exit 1
  xdotool mousemove $(virtual 640 530)
  xdotool mousemove $(virtual 640 632)
  wait_yellow $(virtual 640 632) || { fail "no menus in the third run"; shot menus3; exit 1; }
  click $(virtual 640 632)  # network play
  sleep 1
  click $(virtual 640 512)  # the lobby
  sleep 2
  xdotool mousemove 102 599; sleep 0.3
  type_text "alice"
  xdotool mousemove 102 676; sleep 0.3
  type_text "secret1"
  shot lobby
  click 102 730  # log in
  wait_file "$user/Saves/LOGINS.TXT" && [[ $(cat "$user/Saves/LOGINS.TXT") == alice* ]] ||
    fail "LOGINS.TXT does not hold alice"
  shot logged-in
  # A chat line typed on the German layout: AltGr+Q types "@", which the chat refuses, and the dead
  # keys compose e acute and a grave, which it takes; never the keys' own letters ("qBob", "Bobea").
  xdotool mousemove 512 300; sleep 0.3
  setxkbmap -layout de
  key ISO_Level3_Shift+q
  type_text "Bob"
  key dead_acute e dead_grave a
  shot chat-typed
  key Return
  setxkbmap -layout us
  chat=$'/msg\\tBob\xe9\xe0'  # as the log shows it: the tab written out, the letters in Windows-1252
  for _ in $(seq 50); do LC_ALL=C grep -qF "$chat" "$work/lobby.txt" && break; sleep 0.1; done
  LC_ALL=C grep -qF "$chat" "$work/lobby.txt" ||
    fail "the chat line sent is not Bob with e acute and a grave: $(LC_ALL=C sed -n 's/.*\(\/msg\)/\1/p' "$work/lobby.txt" | cat -v)"
  key F12
  wait_exit; status=$?
  [[ $status -eq 0 ]] || fail "F12 ended the third run with status $status"
else
  fail "no lobby server: $(cat "$work/lobby.txt")"
fi
exec 6>&-
wait "$lobby_pid"; lobby_pid=

step "$program: the data folder"
field() { od -An -t d$2 -j $3 -N $2 "$1" | tr -d ' '; }
check_profile() {  # FILE NAME RATING GAMES
  [[ -f "$1" ]] || { fail "no profile $1"; return; }
  [[ $(stat -c %s "$1") -eq 1052 ]] || { fail "$1 is not a profile"; return; }
  [[ $(head -c 1024 "$1" | tr -d '\0') == "$2" ]] || fail "$1 names $(head -c 1024 "$1" | tr -d '\0')"
  [[ $(field "$1" 2 1024) -eq $3 ]] || fail "$1 has rating $(field "$1" 2 1024), not $3"
  [[ $(field "$1" 4 1032) -eq $4 ]] || fail "$1 counts $(field "$1" 4 1032) games, not $4"
}
check_profile "$user/Players/Anna.dat" Anna 1500 1
check_profile "$user/Players/Zoey.dat" Zoey 1500 1
[[ $(field "$user/Players/Zoey.dat" 4 1040) -eq 1 ]] || fail "Zoey's win is not counted"
[[ -s "$user/Saves/g1.sav" ]] || fail "no saved game"
shot_file="$user/Captures/screenshot0000.tga"
if [[ -s "$shot_file" ]]; then
  # A 24-bit TGA of the game's 800 x 600 pixels.
  [[ $(field "$shot_file" 2 12) -eq 800 && $(field "$shot_file" 2 14) -eq 600 ]] || fail "the screenshot is not 800 x 600"
else
  fail "F9 wrote no $shot_file"
fi
find "$XDG_DATA_HOME" -type f | sort
if (( failures )); then echo "$failures failures; pictures in $out"; exit 1; fi
echo "ok"
