# htmlrender [--width W] [--height H] [--blur] [--crop] PAGE OUT.png: a help page rendered by the viewer.
add_executable(htmlrender ${CMAKE_CURRENT_SOURCE_DIR}/htmlrender.cpp)
target_link_libraries(htmlrender PRIVATE helpviewer_page png_writer)
