# The renderer's planar shadows: one rebuild of a chess set's 32 piece shadows for one light,
# build/bin/bench-render_d3d9 (goal: 20 ms or less on one core).
orbit_bench(render_d3d9 ${CMAKE_CURRENT_SOURCE_DIR}/render_d3d9_bench.cpp LIBS render_d3d9)
