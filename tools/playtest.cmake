# playtest [--runtime DIR] [--out DIR] [--null-backend] [--max-frames N] [--user DIR] SCRIPT: the whole
# game in this process, driven from a script of input, waits and expectations, with a user data folder
# of its own (DIR, else a temporary one) where the game's user paths land as on a desktop.
add_executable(playtest ${CMAKE_CURRENT_SOURCE_DIR}/playtest.cpp ${CMAKE_CURRENT_SOURCE_DIR}/gl_backend_holder.cpp)
target_link_libraries(playtest PRIVATE game_main platform_gl)
target_compile_definitions(playtest PRIVATE ORBIT_RUNTIME_DIR="${ORBIT_RUNTIME_DIR}")

# The end-to-end scenarios of game/tests/e2e on the null backend, so that the sanitizer build runs
# them too; the first run also on the GL backend, where its pixel checks run.
set(ORBIT_E2E ${PROJECT_SOURCE_DIR}/game/tests/e2e)
set(e2e_tests)
foreach(scenario first_run main_loop quit_at_start escape_on_start_pictures player_dialog load_dialog load_network_game ranking result_once
                fools_mate versus_computer save_pgn_reload clock promotion undo_redo remote_moves help
                profile_name_case escape_at_game_over open_at_game_over escape_from_dialogs long_session)
  add_test(NAME e2e-${scenario} COMMAND playtest --null-backend --out ${CMAKE_BINARY_DIR}/e2e ${ORBIT_E2E}/${scenario}.playtest)
  list(APPEND e2e_tests e2e-${scenario})
endforeach()
add_test(NAME e2e-options-persist COMMAND sh -c
  "d=$(mktemp -d) && $<TARGET_FILE:playtest> --null-backend --user $d/user ${ORBIT_E2E}/options_persist_1.playtest \
   && $<TARGET_FILE:playtest> --null-backend --user $d/user ${ORBIT_E2E}/options_persist_2.playtest; r=$?; rm -rf $d; exit $r")
list(APPEND e2e_tests e2e-options-persist)
# A player with no games saves, and a fresh start loads the game and plays it to mate: both profiles
# keep their own name, avatar, counters and rating.
add_test(NAME e2e-profile-kept COMMAND sh -c
  "d=$(mktemp -d) && $<TARGET_FILE:playtest> --null-backend --user $d/user ${ORBIT_E2E}/profile_kept_1.playtest \
   && $<TARGET_FILE:playtest> --null-backend --user $d/user ${ORBIT_E2E}/profile_kept_2.playtest; r=$?; rm -rf $d; exit $r")
list(APPEND e2e_tests e2e-profile-kept)
add_test(NAME e2e-intro_escape_at_start COMMAND playtest --null-backend --max-frames 300 ${ORBIT_E2E}/intro_escape_at_start.playtest)
list(APPEND e2e_tests e2e-intro_escape_at_start)
if(NOT CMAKE_BUILD_TYPE STREQUAL "Sanitize")
  add_test(NAME e2e-first_run-gl COMMAND playtest --out ${CMAKE_BINARY_DIR}/e2e ${ORBIT_E2E}/first_run.playtest)
  list(APPEND e2e_tests e2e-first_run-gl)
endif()
set_tests_properties(${e2e_tests} PROPERTIES LABELS game TIMEOUT 300
  ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")

# Bad usage, a folder for a script, a bad command and a screen or overlay of no name exit 2, a failed
# expectation 1; a screen and an overlay are named by their name or their number.
add_test(NAME playtest-exit-codes COMMAND sh -c
  "d=$(mktemp -d) && printf 'jump 3\\n' > $d/bad && printf 'no-pictures\\noptions sound=0\\ntick 340\\nwait menus\\nexpect screen 4\\n' > $d/fail; \
   printf 'no-pictures\\noptions sound=0\\ntick 340\\nwait menus\\nexpect screen main-menu\\nexpect screen 0\\nexpect screen nowhere\\n' > $d/name; \
   printf 'no-pictures\\noptions sound=0\\ntick 340\\nwait menus\\nexpect overlay none\\nexpect overlay 0\\nexpect overlay nowhere\\n' > $d/overlay; \
   $<TARGET_FILE:playtest>; a=$?; $<TARGET_FILE:playtest> --null-backend $d/bad; b=$?; \
   $<TARGET_FILE:playtest> --null-backend $d/fail; c=$?; $<TARGET_FILE:playtest> --null-backend $d; e=$?; \
   $<TARGET_FILE:playtest> --null-backend $d/name > $d/name.txt; f=$?; cat $d/name.txt; grep -q '^ok 6 ' $d/name.txt; g=$?; \
   $<TARGET_FILE:playtest> --null-backend $d/overlay > $d/overlay.txt; h=$?; cat $d/overlay.txt; grep -q '^ok 5 ' $d/overlay.txt && grep -q '^ok 6 ' $d/overlay.txt; i=$?; rm -rf $d; \
   test $a -eq 2 && test $b -eq 2 && test $c -eq 1 && test $e -eq 2 && test $f -eq 2 && test $g -eq 0 && test $h -eq 2 && test $i -eq 0")
set_tests_properties(playtest-exit-codes PROPERTIES LABELS game TIMEOUT 60
  ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")

# A LAN game between two game processes on loopback: one hosts on a free port and writes it to a file,
# the other joins by the typed address; fool's mate, and both PGN records are the same but for their date.
target_link_libraries(playtest PRIVATE winsock_test_peer)
function(orbit_lan_game_test name host joiner)
  add_test(NAME ${name} COMMAND sh -c
    "d=$(mktemp -d); export LAN_DIR=$d; \
     timeout 150 ${host} --null-backend --max-frames 2000000 ${ORBIT_E2E}/lan_host.playtest > $d/host.txt 2>&1 & h=$!; \
     timeout 150 ${joiner} --null-backend --max-frames 2000000 ${ORBIT_E2E}/lan_join.playtest > $d/join.txt 2>&1; j=$?; \
     wait $h; hr=$?; cat $d/host.txt $d/join.txt; \
     test $hr -eq 0 && test $j -eq 0 && grep -v '^\\[Date' $d/host.pgn > $d/host.moves && grep -v '^\\[Date' $d/join.pgn > $d/join.moves && \
     grep -q 'f3 e5 2. g4 Qh4' $d/host.moves && cmp $d/host.moves $d/join.moves; r=$?; \
     echo 'host record:'; cat $d/host.pgn; echo 'joiner record:'; cat $d/join.pgn; rm -rf $d; exit $r")
  set_tests_properties(${name} PROPERTIES LABELS game TIMEOUT 200
    ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
endfunction()
orbit_lan_game_test(e2e-lan-game $<TARGET_FILE:playtest> $<TARGET_FILE:playtest>)
if(ORBIT_SECOND_FRONT_END)
  # The two programs play each other: the first hosts, the second joins.
  orbit_lan_game_test(e2e-lan-game-d3d9-d3d8 $<TARGET_FILE:playtest> $<TARGET_FILE:playtest-d3d8>)
endif()
# The lobby screen against lobby-server: the scenario logs in, chats and opens a party; lobby-probe
# joins the party as bob and netpeer connects to the game port the lobby handed out, so the game starts.
add_test(NAME e2e-lobby_host COMMAND sh -c
  "d=$(mktemp -d); mkfifo $d/in $d/peer; exec 3<>$d/in 4<>$d/peer; \
   timeout 100 $<TARGET_FILE:lobby-server> --port 0 --rooms echecs,lobby --log < $d/in 3>&- 4>&- > $d/server.txt & srv=$!; \
   i=0; until grep -q '^listening' $d/server.txt 2>/dev/null || [ $i -gt 100 ]; do sleep 0.05; i=$((i+1)); done; \
   port=$(sed -n 's/^listening .*:\\([0-9]*\\)$/\\1/p' $d/server.txt); \
   ( i=0; until grep -q 'partynew' $d/server.txt 2>/dev/null || [ $i -gt 1200 ]; do sleep 0.05; i=$((i+1)); done; \
     timeout 30 $<TARGET_FILE:lobby-probe> --server 127.0.0.1:$port bob hunter2 --create --party-join > $d/bob.txt; \
     p=$(sed -n 's/^party [^ ]* \\([0-9]*\\)$/\\1/p' $d/bob.txt); \
     test -n \"$p\" && timeout 90 $<TARGET_FILE:netpeer> join 127.0.0.1 --port $p --name bob < $d/peer > $d/peer.txt ) 3>&- 4>&- & helper=$!; \
   LOBBY_PORT=$port timeout 90 $<TARGET_FILE:playtest> --null-backend --out ${CMAKE_BINARY_DIR}/e2e ${ORBIT_E2E}/lobby_host.playtest 3>&- 4>&-; r=$?; \
   echo quit >&4; exec 4>&- 3>&-; wait $helper; wait $srv; cat $d/server.txt $d/bob.txt $d/peer.txt; \
   ! grep -q 'secret1\\|hunter2' $d/server.txt || r=1; rm -rf $d; exit $r")
set_tests_properties(e2e-lobby_host PROPERTIES LABELS game TIMEOUT 150
  ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
# The other way round: lobby-probe opens a party as bob on a game port where netpeer hosts; the
# scenario joins it from the lobby screen and the game starts with the host's colour and clock.
add_test(NAME e2e-lobby_join COMMAND sh -c
  "d=$(mktemp -d); mkfifo $d/in $d/peer; exec 3<>$d/in 4<>$d/peer; \
   timeout 100 $<TARGET_FILE:lobby-server> --port 0 --rooms echecs,lobby --log < $d/in 3>&- 4>&- > $d/server.txt & srv=$!; \
   i=0; until grep -q '^listening' $d/server.txt 2>/dev/null || [ $i -gt 100 ]; do sleep 0.05; i=$((i+1)); done; \
   port=$(sed -n 's/^listening .*:\\([0-9]*\\)$/\\1/p' $d/server.txt); \
   timeout 90 $<TARGET_FILE:netpeer> host --port free --name bob --side 0 --time 3 < $d/peer 3>&- 4>&- > $d/peer.txt & \
   i=0; until grep -q '^port' $d/peer.txt 2>/dev/null || [ $i -gt 100 ]; do sleep 0.05; i=$((i+1)); done; \
   gp=$(sed -n 's/^port //p' $d/peer.txt); \
   timeout 90 $<TARGET_FILE:lobby-probe> --server 127.0.0.1:$port bob hunter2 --create --game-port $gp --party-new 0 \
     --limit 80000 3>&- 4>&- > $d/bob.txt & probe=$!; \
   i=0; until grep -q 'partynew' $d/server.txt 2>/dev/null || [ $i -gt 400 ]; do sleep 0.05; i=$((i+1)); done; \
   LOBBY_PORT=$port timeout 90 $<TARGET_FILE:playtest> --null-backend --out ${CMAKE_BINARY_DIR}/e2e ${ORBIT_E2E}/lobby_join.playtest 3>&- 4>&-; r=$?; \
   wait $probe || r=1; echo quit >&4; exec 4>&- 3>&-; wait $srv; cat $d/server.txt $d/bob.txt $d/peer.txt; \
   grep -q 'reply partybegin 0' $d/bob.txt || r=1; rm -rf $d; exit $r")
set_tests_properties(e2e-lobby_join PROPERTIES LABELS game TIMEOUT 150
  ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
if(ORBIT_SECOND_FRONT_END)
  # playtest-d3d8: the same tool over the second program's front end; the first run passes there too.
  add_executable(playtest-d3d8 ${CMAKE_CURRENT_SOURCE_DIR}/playtest.cpp ${CMAKE_CURRENT_SOURCE_DIR}/gl_backend_holder.cpp)
  target_link_libraries(playtest-d3d8 PRIVATE game_main_d3d8 platform_gl winsock_test_peer)
  target_compile_definitions(playtest-d3d8 PRIVATE ORBIT_RUNTIME_DIR="${ORBIT_RUNTIME_DIR}")
  set(e2e_d3d8_tests e2e-first_run-d3d8)
  add_test(NAME e2e-first_run-d3d8 COMMAND playtest-d3d8 --null-backend --out ${CMAKE_BINARY_DIR}/e2e-d3d8 ${ORBIT_E2E}/first_run.playtest)
  add_test(NAME e2e-first_run-d3d8-gl COMMAND playtest-d3d8 --out ${CMAKE_BINARY_DIR}/e2e-d3d8 ${ORBIT_E2E}/first_run.playtest)
  list(APPEND e2e_d3d8_tests e2e-first_run-d3d8-gl)
  set_tests_properties(${e2e_d3d8_tests} PROPERTIES LABELS game TIMEOUT 300
    ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
endif()
