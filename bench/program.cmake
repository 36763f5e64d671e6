# bench-program: the first program's start-up to the main menu and its main-menu frame at 1280 x 1024.
add_executable(bench-program ${CMAKE_CURRENT_SOURCE_DIR}/program_bench.cpp)
target_link_libraries(bench-program PRIVATE benchmark::benchmark game_main platform_gl)
target_compile_definitions(bench-program PRIVATE ORBIT_RUNTIME_DIR="${ORBIT_RUNTIME_DIR}")
