# The computer's move as the game screen makes it at the strongest level, against the bare search at
# depth 7 on the same position: build/bin/bench-game_screen (goal: no slower than the bare search).
orbit_bench(game_screen ${CMAKE_CURRENT_SOURCE_DIR}/game_screen_bench.cpp LIBS game_ui)
