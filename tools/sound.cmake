# The two sound effects, synthesised into build/runtime/data/sound, and wavinfo FILE...: what the game
# makes of a WAV file.
add_executable(wavgen ${CMAKE_CURRENT_SOURCE_DIR}/wavgen.cpp)
add_executable(wavinfo ${CMAKE_CURRENT_SOURCE_DIR}/wavinfo.cpp)
target_link_libraries(wavinfo PRIVATE audio)

set(ORBIT_SOUND_DIR ${ORBIT_RUNTIME_DIR}/data/sound)
add_custom_command(
  OUTPUT ${ORBIT_SOUND_DIR}/son1.wav ${ORBIT_SOUND_DIR}/son2.wav
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORBIT_SOUND_DIR}
  COMMAND wavgen ${ORBIT_SOUND_DIR}
  DEPENDS wavgen
  COMMENT "Synthesising the sound effects")
add_custom_target(sound_effects ALL DEPENDS ${ORBIT_SOUND_DIR}/son1.wav ${ORBIT_SOUND_DIR}/son2.wav)
add_dependencies(test-audio sound_effects)

add_test(NAME audio.WavinfoTool COMMAND wavinfo ${ORBIT_SOUND_DIR}/son1.wav ${ORBIT_SOUND_DIR}/son2.wav)
set_tests_properties(audio.WavinfoTool PROPERTIES LABELS audio PASS_REGULAR_EXPRESSION
  "son1.wav: block-align 2 -> 16-bit, channels 1, rate 44100, data 5292 -> effect 5292 bytes \\(2646 samples, 60.0 ms\\)")
add_test(NAME audio.WavinfoRefusesMissingFile COMMAND sh -c
  "$<TARGET_FILE:wavinfo> ${ORBIT_SOUND_DIR}/none.wav 2>&1; test $? -eq 1")
set_tests_properties(audio.WavinfoRefusesMissingFile PROPERTIES LABELS audio PASS_REGULAR_EXPRESSION
  "^wavinfo: .*none.wav: cannot open the file\n$")
