# The intro skipped with Escape at several moments, on the null device: build/bin/bench-intro.
add_executable(bench-intro ${CMAKE_CURRENT_SOURCE_DIR}/intro_bench.cpp)
target_link_libraries(bench-intro PRIVATE benchmark::benchmark game_ui)
target_compile_definitions(bench-intro PRIVATE ORBIT_RUNTIME_DIR="${ORBIT_RUNTIME_DIR}")
