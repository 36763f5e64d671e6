# introshot OUT_PREFIX MS_PER_FRAME FRAME...: frames of the intro at fixed virtual times, as PNG files
# (run in the runtime folder).
add_executable(introshot ${CMAKE_CURRENT_SOURCE_DIR}/introshot.cpp ${CMAKE_CURRENT_SOURCE_DIR}/gl_backend_holder.cpp)
target_link_libraries(introshot PRIVATE game_ui png_writer platform_gl)
