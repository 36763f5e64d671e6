# bench-program: the first program's start-up to the main menu and its main-menu frame at 1280 x 1024.
add_executable(bench-program ${CMAKE_CURRENT_SOURCE_DIR}/program_bench.cpp)
target_link_libraries(bench-program PRIVATE benchmark::benchmark game_main platform_gl)
target_compile_definitions(bench-program PRIVATE ORBIT_RUNTIME_DIR="${ORBIT_RUNTIME_DIR}")

# Listing or filtering the benchmarks starts no game: with no video driver the game could not start.
add_test(NAME bench-program-lists-without-starting-the-game COMMAND sh -c
  "SDL_VIDEODRIVER=none $<TARGET_FILE:bench-program> --benchmark_list_tests 2>&1; test $? -eq 0")
set_tests_properties(bench-program-lists-without-starting-the-game PROPERTIES LABELS tools
  PASS_REGULAR_EXPRESSION "^StartUpToMainMenu/[^\n]*\nMainMenuFrame/1280x1024/all-effects/[^\n]*\n$")
