# playtest [--runtime DIR] [--out DIR] [--null-backend] [--max-frames N] SCRIPT: the whole game in this
# process, driven from a script of input, waits and expectations.
add_executable(playtest ${CMAKE_CURRENT_SOURCE_DIR}/playtest.cpp)
target_link_libraries(playtest PRIVATE game_main platform_gl)
target_compile_definitions(playtest PRIVATE ORBIT_RUNTIME_DIR="${ORBIT_RUNTIME_DIR}")

# The end-to-end scenarios of game/tests/e2e on the null backend, so that the sanitizer build runs
# them too; the first run also on the GL backend, where its pixel checks run.
set(ORBIT_E2E ${PROJECT_SOURCE_DIR}/game/tests/e2e)
set(e2e_tests)
foreach(scenario first_run main_loop quit_at_start player_dialog load_dialog load_network_game ranking
                fools_mate versus_computer save_pgn_reload clock promotion undo_redo remote_moves help)
  add_test(NAME e2e-${scenario} COMMAND playtest --null-backend --out ${CMAKE_BINARY_DIR}/e2e ${ORBIT_E2E}/${scenario}.playtest)
  list(APPEND e2e_tests e2e-${scenario})
endforeach()
add_test(NAME e2e-options-persist COMMAND sh -c
  "d=$(mktemp -d) && $<TARGET_FILE:playtest> --null-backend --user $d/user ${ORBIT_E2E}/options_persist_1.playtest \
   && $<TARGET_FILE:playtest> --null-backend --user $d/user ${ORBIT_E2E}/options_persist_2.playtest; r=$?; rm -rf $d; exit $r")
list(APPEND e2e_tests e2e-options-persist)
if(NOT CMAKE_BUILD_TYPE STREQUAL "Sanitize")
  add_test(NAME e2e-first_run-gl COMMAND playtest --out ${CMAKE_BINARY_DIR}/e2e ${ORBIT_E2E}/first_run.playtest)
  list(APPEND e2e_tests e2e-first_run-gl)
endif()
set_tests_properties(${e2e_tests} PROPERTIES LABELS game TIMEOUT 300
  ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")

# Bad usage and a bad command exit 2, a failed expectation 1.
add_test(NAME playtest-exit-codes COMMAND sh -c
  "d=$(mktemp -d) && printf 'jump 3\\n' > $d/bad && printf 'no-pictures\\noptions sound=0\\ntick 340\\nwait menus\\nexpect screen 4\\n' > $d/fail; \
   $<TARGET_FILE:playtest>; a=$?; $<TARGET_FILE:playtest> --null-backend $d/bad; b=$?; \
   $<TARGET_FILE:playtest> --null-backend $d/fail; c=$?; rm -rf $d; test $a -eq 2 && test $b -eq 2 && test $c -eq 1")
set_tests_properties(playtest-exit-codes PROPERTIES LABELS game TIMEOUT 60
  ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")

# A LAN game between two game processes on loopback: one hosts on a free port and writes it to a file,
# the other joins by the typed address; fool's mate, and both PGN records are the same but for their date.
target_link_libraries(playtest PRIVATE winsock_test_peer)
add_test(NAME e2e-lan-game COMMAND sh -c
  "d=$(mktemp -d); export LAN_DIR=$d; \
   timeout 150 $<TARGET_FILE:playtest> --null-backend --max-frames 2000000 ${ORBIT_E2E}/lan_host.playtest > $d/host.txt 2>&1 & h=$!; \
   timeout 150 $<TARGET_FILE:playtest> --null-backend --max-frames 2000000 ${ORBIT_E2E}/lan_join.playtest > $d/join.txt 2>&1; j=$?; \
   wait $h; hr=$?; cat $d/host.txt $d/join.txt; \
   test $hr -eq 0 && test $j -eq 0 && grep -v '^\\[Date' $d/host.pgn > $d/host.moves && grep -v '^\\[Date' $d/join.pgn > $d/join.moves && \
   grep -q 'f3 e5 2. g4 Qh4' $d/host.moves && cmp $d/host.moves $d/join.moves; r=$?; \
   echo 'host record:'; cat $d/host.pgn; echo 'joiner record:'; cat $d/join.pgn; rm -rf $d; exit $r")
set_tests_properties(e2e-lan-game PROPERTIES LABELS game TIMEOUT 200
  ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
