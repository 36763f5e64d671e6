# The board scene's frame and its passes on the headless GL driver: build/bin/bench-scene-frame.
orbit_bench(scene-frame ${CMAKE_CURRENT_SOURCE_DIR}/scene_frame.cpp LIBS board_scene scene_call_log game_front chess platform_gl)
target_compile_definitions(bench-scene-frame PRIVATE ORBIT_RUNTIME_DIR="${ORBIT_RUNTIME_DIR}")
