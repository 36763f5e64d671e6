# introshot [--streaks] OUT_PREFIX MS_PER_FRAME FRAME...: frames of the intro at fixed virtual times, as PNG
# files; --streaks draws the light streaks alone
# (run in the runtime folder).
add_executable(introshot ${CMAKE_CURRENT_SOURCE_DIR}/introshot.cpp ${CMAKE_CURRENT_SOURCE_DIR}/gl_backend_holder.cpp)
target_link_libraries(introshot PRIVATE game_ui png_writer platform_gl)

add_test(NAME introshot-writes-frames WORKING_DIRECTORY ${ORBIT_RUNTIME_DIR} COMMAND sh -c
  "d=$(mktemp -d) && $<TARGET_FILE:introshot> $d/f 170 2 && test -s $d/f2.png; r=$?; rm -rf $d; exit $r")
add_test(NAME introshot-reports-bad-usage COMMAND introshot only-a-prefix)
set_tests_properties(introshot-reports-bad-usage PROPERTIES WILL_FAIL TRUE)
# An option or a word where the prefix or a frame goes gets the usage, never a frame written under it.
add_test(NAME introshot-refuses-an-option WORKING_DIRECTORY ${ORBIT_RUNTIME_DIR} COMMAND sh -c
  "d=$(mktemp -d) && cd $d && $<TARGET_FILE:introshot> --help 170 1 2>/dev/null; a=$?; \
   $<TARGET_FILE:introshot> f 170 1 --help 2>/dev/null; b=$?; $<TARGET_FILE:introshot> f 170x 1 2>/dev/null; c=$?; \
   ls -A | grep -q . && a=9; rm -rf $d; test $a -eq 2 && test $b -eq 2 && test $c -eq 2")
set_tests_properties(introshot-writes-frames introshot-reports-bad-usage introshot-refuses-an-option PROPERTIES
  LABELS tools ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
