# The sound output's mixer, and the music mixer on the shipped modules against libxmp and libopenmpt
# (references only): build/bin/bench-audio. Arg 0 is the MOD, 1 the XM.
orbit_bench(audio ${CMAKE_CURRENT_SOURCE_DIR}/audio_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/command_runs.cpp LIBS platform_dsound audio xmp openmpt)
target_compile_definitions(bench-audio PRIVATE ORBIT_RUNTIME_DIR="${ORBIT_RUNTIME_DIR}")
add_dependencies(bench-audio music_data modrender)
