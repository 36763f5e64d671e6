# introshot [--streaks] OUT_PREFIX MS_PER_FRAME FRAME...: frames of the intro at fixed virtual times, as PNG
# files; --streaks draws the light streaks alone
# (run in the runtime folder).
add_executable(introshot ${CMAKE_CURRENT_SOURCE_DIR}/introshot.cpp ${CMAKE_CURRENT_SOURCE_DIR}/gl_backend_holder.cpp)
target_link_libraries(introshot PRIVATE game_ui png_writer platform_gl)

add_test(NAME introshot-writes-frames WORKING_DIRECTORY ${ORBIT_RUNTIME_DIR} COMMAND sh -c
  "d=$(mktemp -d) && $<TARGET_FILE:introshot> $d/f 170 2 && test -s $d/f2.png; r=$?; rm -rf $d; exit $r")
add_test(NAME introshot-reports-bad-usage COMMAND introshot only-a-prefix)
set_tests_properties(introshot-reports-bad-usage PROPERTIES WILL_FAIL TRUE)
set_tests_properties(introshot-writes-frames introshot-reports-bad-usage PROPERTIES
  LABELS tools ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
