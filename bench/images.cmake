# The engine's PNG reader against libpng on the same files, in one run: build/bin/bench-images.
find_package(PNG REQUIRED)
orbit_bench(images ${CMAKE_CURRENT_SOURCE_DIR}/images_bench.cpp LIBS engine PNG::PNG)
