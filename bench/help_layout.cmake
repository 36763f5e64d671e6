# Laying out and drawing the largest help page, with its FreeType glyph loads: build/bin/bench-help-layout.
orbit_bench(help-layout ${CMAKE_CURRENT_SOURCE_DIR}/help_layout_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/command_runs.cpp LIBS helpviewer_page)
target_compile_definitions(bench-help-layout PRIVATE ORBIT_RUNTIME_DIR="${ORBIT_RUNTIME_DIR}")
add_dependencies(bench-help-layout help_pages runtime_fonts)
