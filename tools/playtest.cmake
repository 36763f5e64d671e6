# playtest [--runtime DIR] [--out DIR] [--null-backend] [--max-frames N] SCRIPT: the whole game in this
# process, driven from a script of input, waits and expectations.
add_executable(playtest ${CMAKE_CURRENT_SOURCE_DIR}/playtest.cpp ${CMAKE_CURRENT_SOURCE_DIR}/gl_backend_holder.cpp)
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

# playtest-d3d8: the same tool over the second program's front end; the first run passes there too.
add_executable(playtest-d3d8 ${CMAKE_CURRENT_SOURCE_DIR}/playtest.cpp ${CMAKE_CURRENT_SOURCE_DIR}/gl_backend_holder.cpp)
target_link_libraries(playtest-d3d8 PRIVATE game_main_d3d8 platform_gl)
target_compile_definitions(playtest-d3d8 PRIVATE ORBIT_RUNTIME_DIR="${ORBIT_RUNTIME_DIR}")
set(e2e_d3d8_tests e2e-first_run-d3d8)
add_test(NAME e2e-first_run-d3d8 COMMAND playtest-d3d8 --null-backend --out ${CMAKE_BINARY_DIR}/e2e-d3d8 ${ORBIT_E2E}/first_run.playtest)
if(NOT CMAKE_BUILD_TYPE STREQUAL "Sanitize")
  add_test(NAME e2e-first_run-d3d8-gl COMMAND playtest-d3d8 --out ${CMAKE_BINARY_DIR}/e2e-d3d8 ${ORBIT_E2E}/first_run.playtest)
  list(APPEND e2e_d3d8_tests e2e-first_run-d3d8-gl)
endif()
set_tests_properties(${e2e_d3d8_tests} PROPERTIES LABELS game TIMEOUT 300
  ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
