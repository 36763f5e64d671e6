# The sound output's mixer (and the music mixer against the reference players): build/bin/bench-audio.
orbit_bench(audio ${CMAKE_CURRENT_SOURCE_DIR}/audio_bench.cpp LIBS platform_dsound)
