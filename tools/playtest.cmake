# playtest [--runtime DIR] [--out DIR] [--null-backend] [--max-frames N] SCRIPT: the whole game in this
# process, driven from a script of input, waits and expectations.
add_executable(playtest ${CMAKE_CURRENT_SOURCE_DIR}/playtest.cpp)
target_link_libraries(playtest PRIVATE game_main platform_gl)
target_compile_definitions(playtest PRIVATE ORBIT_RUNTIME_DIR="${ORBIT_RUNTIME_DIR}")
