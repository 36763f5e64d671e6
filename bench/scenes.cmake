# Loading a HIGH piece set with the game's reader, and the share its DEFLATE decoding takes next to
# zlib on the same blocks: build/bin/bench-scenes.
find_package(ZLIB REQUIRED)
orbit_bench(scenes ${CMAKE_CURRENT_SOURCE_DIR}/scene_bench.cpp LIBS engine piece_sets ZLIB::ZLIB)
