# The engine's DEFLATE decoder against zlib on the same inputs: build/bin/bench-engine.
find_package(ZLIB REQUIRED)
orbit_bench(engine ${CMAKE_CURRENT_SOURCE_DIR}/engine_bench.cpp LIBS engine ZLIB::ZLIB)
